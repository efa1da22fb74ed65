// The destination sums of the modulation matrix in one build.

#include "synth/modulation/ModRoutingSum.h"
#include "records/ModProvider.h"
#include "records/ModValueLanes.h"
#include "synth/params/groups/ModMatrixGroup.h"

namespace Synth {

using SIMD_NS::Floats;

void SIMD_NAME(sumRoutingTerms)(const ModRoutingTerm* pTerms, int count, bool bStepLevel,
                                ModProvider& provider, float* pOut)
{
    alignas(32) float value[8];
    Floats sum = Floats::zero();
    for (int i = 0; i < count; ++i) {
        provider.SIMD_NAME(getSourceValue)(pTerms[i].source, pTerms[i].polarity, bStepLevel, value);
        // One fused multiply-add per term in the AVX2 build; a product and a sum elsewhere.
        sum = SIMD_NS::mulAdd(Floats::load(value), Floats::broadcast(pTerms[i].amount), sum);
    }
    sum.storeUnaligned(pOut);
}

void SIMD_NAME(sumRouting)(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut)
{
    // Most destinations have no routing: their 0 is written without gathering.
    if (matrix.getRouting(destination).getCount() == 0) {
        Floats::zero().storeUnaligned(pOut);
        return;
    }
    ModRoutingTerm terms[ModRouting::s_capacity];
    const int count = gatherRoutingTerms(matrix, destination, terms);
    SIMD_NAME(sumRoutingTerms)
    (terms, count, destination >= ModMatrixGroup::s_firstStepDestination, provider, pOut);
}

}  // namespace Synth
