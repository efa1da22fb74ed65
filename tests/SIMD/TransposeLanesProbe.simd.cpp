// The lane transposes of one build behind plain-pointer entries, for TransposeLanesTest.

#include "SIMD/TransposeLanes.h"

namespace Synth::SIMD_NS {

// Plain pointers keep vector types out of the signature, so one test can call every build. Level 1
// transposes a 4x4 block, the others 8x8.
void probeTransposeBlock(float* pBlock)
{
#if SIMD_LEVEL == 1
    transposeBlock(pBlock);
#else
    transpose8x8AVX(pBlock);
#endif
}

// The unaligned load means pVector needs no particular alignment, but it must hold a whole vector.
float probeExtractLane(const float* pVector, int i)
{
#if SIMD_LEVEL == 1
    return extractLane(Floats::loadUnaligned(pVector), i);
#else
    return extractLaneAVX(Floats::loadUnaligned(pVector), i);
#endif
}

void probeGatherTranspose(const float* const* ppOperators, const float* const* ppStates, float* pOperatorOut,
                          float* pStateOut)
{
#if SIMD_LEVEL == 1
    transposeVoicesSSE(ppOperators, ppStates, pOperatorOut, pStateOut);
#else
    gatherTransposeAVX(ppOperators, ppStates, pOperatorOut, pStateOut);
#endif
}

// Uses the state half of the gather on its own.
void probeTransposeStates(const float* const* ppStates, float* pStateOut)
{
#if SIMD_LEVEL == 1
    transposeStateRows(ppStates, pStateOut);
#else
    transposeStatesAVX(ppStates, pStateOut);
#endif
}

}  // namespace Synth::SIMD_NS
