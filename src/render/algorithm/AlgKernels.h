#pragma once

#include "records/AlgTopology.h"
#include "render/algorithm/AlgBlocks.h"

// The algorithm kernels: one per algorithm and build, generated from the topology tables when
// they are compiled (render/algorithm/AlgKernels.simd.cpp). A kernel renders the six-operator network of its
// algorithm for one step of frames, one voice per lane, and returns the carriers' sum per frame.
// Every signature holds plain records only, so code of any build can call the kernel of a build
// the processor runs.

namespace Synth {

class AlgRenderer;
struct OperatorStepSettings;

// Bit n of `feedbackOperators` is clear only where operator n's feedback amount is 0 in every
// lane and frame of the call: that operator then reads no memory (s_allFeedback for any input).
constexpr std::uint8_t s_allFeedback = 0x3F;
// 4 frames of 4 lanes, the output returned by value.
using AlgKernelSSE = sse::AlgOutputBlock(const AlgRenderer& renderer, const sse::AlgInputBlock& input,
                                         sse::FeedbackMemory& memory, std::uint8_t feedbackOperators);
// 8 frames of 8 lanes into the caller's output block, which is returned.
using AlgKernelAVX = avx::AlgOutputBlock&(const AlgRenderer& renderer, avx::AlgOutputBlock& output,
                                          const avx::AlgInputBlock& input, avx::FeedbackMemory& memory,
                                          std::uint8_t feedbackOperators);
using AlgKernelAVX2 = avx2::AlgOutputBlock&(const AlgRenderer& renderer, avx2::AlgOutputBlock& output,
                                            const avx2::AlgInputBlock& input, avx2::FeedbackMemory& memory,
                                            std::uint8_t feedbackOperators);

// The kernels of each build, indexed by the algorithm (0 to 38).
extern AlgKernelSSE* const s_algKernelsSSE[AlgTopology::s_algorithmCount];
extern AlgKernelAVX* const s_algKernelsAVX[AlgTopology::s_algorithmCount];
extern AlgKernelAVX2* const s_algKernelsAVX2[AlgTopology::s_algorithmCount];

// The per-voice kernels (render/AlgVoiceKernels.simd.cpp): for batches of one or two voices,
// where the voices-in-lanes kernel would fill a lane or two, each voice's step with its frames in
// the lanes. They give each voice exactly the outputs and memories that the voices-in-lanes kernel
// gives it in such a batch. Voice v's output, one float per frame, goes to pOut + v x 4 in the SSE
// build, pOut + v x 8 in the others; the caller reads the settings.
constexpr int s_algVoiceKernelVoices = 2;
using AlgVoiceKernel = void(const OperatorStepSettings& settings, const AlgVoiceFrames* pVoices, int count,
                            float* pOut);
// An algorithm without one (null) leaves every batch to the voices-in-lanes kernel.
extern AlgVoiceKernel* const s_algVoiceKernelsSSE[AlgTopology::s_algorithmCount];
extern AlgVoiceKernel* const s_algVoiceKernelsAVX[AlgTopology::s_algorithmCount];
extern AlgVoiceKernel* const s_algVoiceKernelsAVX2[AlgTopology::s_algorithmCount];

}  // namespace Synth
