/*
 * Answers whether a modulation destination is routed, from the routing table, and what its sum is,
 * from the part. The sums use pPart without a null check, so it must be set before they are
 * called.
 */
#include "render/smoothing/ModDestContext.h"

#include "SIMD/BuildDispatch.h"
#include "records/ModProvider.h"
#include "records/ModRouting.h"

namespace Synth {

bool ModDestContext::isRouted(int destination) const
{
    // Without a routing table no destination counts as routed, so a default-made context answers
    // false.
    return pRoutings != nullptr && pRoutings->byDestination[destination].getCount() != 0;
}

// The part's sums count from its first destination ("LF1 Rt").
void ModDestContext::sumSSE(int destination, float* pOut) const
{
    pPart->getDestinationSumSSE(destination - ModRoutingTable::s_firstPartDestination, pOut);
}

void ModDestContext::sumAVX(int destination, float* pOut) const
{
    pPart->getDestinationSumAVX(destination - ModRoutingTable::s_firstPartDestination, pOut);
}

void ModDestContext::sumAVX2(int destination, float* pOut) const
{
    pPart->getDestinationSumAVX2(destination - ModRoutingTable::s_firstPartDestination, pOut);
}

void ModDestContext::sum(int level, int destination, float* pOut) const
{
    using SumFn = void (ModDestContext::*)(int, float*) const;
    (this->*pickBuild<SumFn>(level, &ModDestContext::sumSSE, &ModDestContext::sumAVX,
                             &ModDestContext::sumAVX2))(destination, pOut);
}

}  // namespace Synth
