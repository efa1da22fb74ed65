/*
 * Answers whether a modulation destination has routings and fetches its sum from the part, in a
 * named build or one picked by level. The sums need pPart set.
 */
#include "render/ModDestContext.h"

#include "SIMD/BuildDispatch.h"
#include "synth/modulation/ModProvider.h"
#include "synth/params/ModMatrixGroup.h"

namespace Synth {

bool ModDestContext::isRouted(int destination) const
{
    // A missing matrix counts as nothing routed, so callers need no check of their own.
    return pMatrix != nullptr && pMatrix->getRouting(destination).getCount() != 0;
}

// The part's sums count from its first destination ("LF1 Rt").
void ModDestContext::sumSSE(int destination, float* pOut) const
{
    pPart->getDestinationSumSSE(destination - ModMatrixGroup::s_firstPartDestination, pOut);
}

void ModDestContext::sumAVX(int destination, float* pOut) const
{
    pPart->getDestinationSumAVX(destination - ModMatrixGroup::s_firstPartDestination, pOut);
}

void ModDestContext::sumAVX2(int destination, float* pOut) const
{
    pPart->getDestinationSumAVX2(destination - ModMatrixGroup::s_firstPartDestination, pOut);
}

// The destination is passed on unshifted, because the chosen method subtracts the first part
// destination itself.
void ModDestContext::sum(int level, int destination, float* pOut) const
{
    using SumFn = void (ModDestContext::*)(int, float*) const;
    (this->*pickBuild<SumFn>(level, &ModDestContext::sumSSE, &ModDestContext::sumAVX,
                             &ModDestContext::sumAVX2))(destination, pOut);
}

}  // namespace Synth
