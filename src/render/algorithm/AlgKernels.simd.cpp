// The 39 algorithm kernels of one build, generated from the topology tables: one kernel template,
// instantiated per algorithm. Everything that tells one algorithm from another (the order of the
// steps, which operators take a modulation input and from whom, which outputs are summed) is read
// from the tables while compiling, so the kernels look nothing up at run time.

#include "render/algorithm/AlgKernels.h"

#include "render/algorithm/AlgNetworkLanes.h"

namespace Synth {

namespace SIMD_NS {

namespace {

// Steps the operators of algorithm `alg` from position `position` of its evaluation order on.
template <int alg, int position, bool bReduce>
SIMD_INLINE void stepFrom(const OperatorStepSettings& settings, Floats phaseMask, const OperatorLanes* pFrame,
                          FeedbackMemory& memory, FrameValues& values, unsigned feeding)
{
    if constexpr (position < s_ops) {
        constexpr int op = Topology::s_evaluationOrders[alg][position];
        constexpr unsigned modulators = Topology::s_modulatorMasks[alg][op];
        const bool bFeeds = ((feeding >> op) & 1) != 0;
        if constexpr (modulators != 0) {
            const Floats input = pairwiseSum<modulators>(values.modulation);
            values.output[op] =
                operatorStep<op, true, bReduce>(settings, phaseMask, pFrame[op], memory, input, bFeeds);
        } else {
            values.output[op] = operatorStep<op, false, bReduce>(settings, phaseMask, pFrame[op], memory,
                                                                 Floats::zero(), bFeeds);
        }
        if constexpr (Topology::s_depths[alg][op] != 0)
            values.modulation[op] = modulationIndex() * values.output[op];
        stepFrom<alg, position + 1, bReduce>(settings, phaseMask, pFrame, memory, values, feeding);
    }
}

template <int alg, bool bReduce>
void renderFrames(const OperatorStepSettings& settings, const AlgInputBlock& __restrict input,
                  FeedbackMemory& __restrict memory, float* __restrict pOut, unsigned feeding)
{
    const Floats phaseMask = Floats::fromBits(settings.phaseMask);
    for (int frame = 0; frame < AlgInputBlock::s_frameCount; ++frame) {
        FrameValues values;
        stepFrom<alg, 0, bReduce>(settings, phaseMask, input.frames[frame], memory, values, feeding);
        storeVector(pOut, frame, pairwiseSum<carrierMask(alg)>(values.output));
    }
}

// The settings are read once per call: a change on the parameter side lands at the next call, and
// every frame of a call renders with the same settings.
template <int alg>
void renderKernel(const AlgRenderer& renderer, const AlgInputBlock& input, FeedbackMemory& memory,
                  float* pOut, unsigned feeding)
{
    OperatorStepSettings settings;
    renderer.readStepSettings(settings);
    if (settings.bReducePhase != 0)
        renderFrames<alg, true>(settings, input, memory, pOut, feeding);
    else
        renderFrames<alg, false>(settings, input, memory, pOut, feeding);
}

#if SIMD_LEVEL == 1
template <int alg>
AlgOutputBlock algKernel(const AlgRenderer& renderer, const AlgInputBlock& input, FeedbackMemory& memory,
                         std::uint8_t feedbackOperators)
{
    AlgOutputBlock output;
    renderKernel<alg>(renderer, input, memory, &output.frames[0][0], feedbackOperators);
    return output;
}
#else
template <int alg>
AlgOutputBlock& algKernel(const AlgRenderer& renderer, AlgOutputBlock& output, const AlgInputBlock& input,
                          FeedbackMemory& memory, std::uint8_t feedbackOperators)
{
    renderKernel<alg>(renderer, input, memory, &output.frames[0][0], feedbackOperators);
    return output;
}
#endif

}  // namespace

}  // namespace SIMD_NS

using SIMD_NS::algKernel;

SIMD_NAME(AlgKernel) * const SIMD_NAME(s_algKernels)[AlgTopology::s_algorithmCount] = {
    &algKernel<0>,  &algKernel<1>,  &algKernel<2>,  &algKernel<3>,  &algKernel<4>,  &algKernel<5>,
    &algKernel<6>,  &algKernel<7>,  &algKernel<8>,  &algKernel<9>,  &algKernel<10>, &algKernel<11>,
    &algKernel<12>, &algKernel<13>, &algKernel<14>, &algKernel<15>, &algKernel<16>, &algKernel<17>,
    &algKernel<18>, &algKernel<19>, &algKernel<20>, &algKernel<21>, &algKernel<22>, &algKernel<23>,
    &algKernel<24>, &algKernel<25>, &algKernel<26>, &algKernel<27>, &algKernel<28>, &algKernel<29>,
    &algKernel<30>, &algKernel<31>, &algKernel<32>, &algKernel<33>, &algKernel<34>, &algKernel<35>,
    &algKernel<36>, &algKernel<37>, &algKernel<38>,
};

}  // namespace Synth
