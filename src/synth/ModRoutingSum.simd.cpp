// The destination sums of the modulation matrix in one build.

#include "synth/ModRoutingSum.h"
#include "synth/ModProvider.h"
#include "synth/ModValueLanes.h"
#include "synth/params/ModMatrixGroup.h"

namespace Synth {

using SIMD_NS::Floats;

void ModRouting::SIMD_NAME(sum)(const ModMatrixGroup& matrix, int destination, ModProvider& provider,
                                float* pOut)
{
    ModRoutingTerm terms[s_capacity];
    const int count = gatherRoutingTerms(matrix, destination, terms);
    const bool bStepLevel = destination >= ModMatrixGroup::s_firstStepDestination;
    alignas(32) float value[8];
    Floats sum = Floats::zero();
    for (int i = 0; i < count; ++i) {
        provider.SIMD_NAME(getSourceValue)(terms[i].source, terms[i].polarity, bStepLevel, value);
        // One fused multiply-add per term in the AVX2 build; a product and a sum elsewhere.
        sum = SIMD_NS::mulAdd(Floats::load(value), Floats::broadcast(terms[i].amount), sum);
    }
    sum.storeUnaligned(pOut);
}

}  // namespace Synth
