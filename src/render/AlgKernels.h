#pragma once

#include "records/AlgTopology.h"
#include "render/AlgBlocks.h"

// The algorithm kernels: one per algorithm and build, generated from the topology tables when
// they are compiled (render/AlgKernels.simd.cpp). A kernel renders the six-operator network of its
// algorithm for one step of frames, one voice per lane, and returns the carriers' sum per frame.
// Every signature holds plain records only, so code of any build can call the kernel of a build
// the processor runs.

namespace Synth {

class AlgRenderer;

// 4 frames of 4 lanes, the output returned by value.
using AlgKernelSSE = sse::AlgOutputBlock(const AlgRenderer& renderer, const sse::AlgInputBlock& input,
                                         sse::FeedbackMemory& memory);
// 8 frames of 8 lanes into the caller's output block, which is returned.
using AlgKernelAVX = avx::AlgOutputBlock&(const AlgRenderer& renderer, avx::AlgOutputBlock& output,
                                          const avx::AlgInputBlock& input, avx::FeedbackMemory& memory);
using AlgKernelAVX2 = avx2::AlgOutputBlock&(const AlgRenderer& renderer, avx2::AlgOutputBlock& output,
                                            const avx2::AlgInputBlock& input, avx2::FeedbackMemory& memory);

// The kernels of each build, indexed by the algorithm (0 to 38).
extern AlgKernelSSE* const s_algKernelsSSE[AlgTopology::s_algorithmCount];
extern AlgKernelAVX* const s_algKernelsAVX[AlgTopology::s_algorithmCount];
extern AlgKernelAVX2* const s_algKernelsAVX2[AlgTopology::s_algorithmCount];

}  // namespace Synth
