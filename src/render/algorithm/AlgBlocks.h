#pragma once

#include <cstdint>

// The lane-major blocks that pass between the algorithm step and the algorithm kernels. One lane
// is one voice; a step holds as many frames as there are lanes (4 in the SSE build, 8 in the AVX
// builds). Plain records, so code of any build can fill and read them.

namespace Synth {

// What one operator receives for one frame: four lane vectors.
template <int laneCountT> struct OperatorLanesT
{
    float feedbackAmount[laneCountT];  // 0 to 1: "Feedback" plus its modulation
    float phase[laneCountT];           // radians, before feedback and modulation
    float depth[laneCountT];           // waveform depth 0 to 1
    float amplitude[laneCountT];       // envelope, level and amplitude modulation, at most 1
};

// The kernel's input for one call: for each frame the six operators in operator order. The float
// of frame i, operator index n, field j and lane v lies at ((i x 6 + n) x 4 + j) x lanes + v.
template <int laneCountT> struct alignas(4 * laneCountT) AlgInputBlockT
{
    static constexpr int s_laneCount = laneCountT;
    static constexpr int s_frameCount = laneCountT;
    OperatorLanesT<laneCountT> frames[s_frameCount][6];
};

// The feedback memories of the voices in the lanes, operator 1 first: a running average of each
// operator's outputs, read and updated in place by the kernel.
template <int laneCountT> struct alignas(4 * laneCountT) FeedbackMemoryT
{
    float operators[6][laneCountT];
};

// The kernel's output: per frame, frame 0 first, the sum of the carriers' outputs in each lane.
template <int laneCountT> struct alignas(4 * laneCountT) AlgOutputBlockT
{
    float frames[laneCountT][laneCountT];
};

// One voice for the kernels that run across its frames, one frame per lane (batches of fewer
// voices than lanes). Operator n's field j (the order of OperatorLanesT) is `fields[n][j]`: the
// step's frames, 8 floats of which the SSE build reads 4, from the voice's own record or from
// the part where the batch shares the field.
struct AlgVoiceFrames
{
    const float* fields[6][4];
    // The voice's 8 feedback floats: the six memories are read and written back, and the 8-lane
    // builds clear floats 6 and 7, as the voices-in-lanes step does.
    float* pFeedback;
    // Bit n: operator n's feedback amount is not 0 in some frame. Only these read a memory.
    std::uint8_t feedbackOperators;
    // Bit n: operator n's depth is shared by the batch, so it fills every lane of the
    // voices-in-lanes kernel, the empty ones too.
    std::uint8_t sharedDepths;
};

static_assert(sizeof(AlgInputBlockT<4>) == 384 * sizeof(float) &&
              sizeof(AlgInputBlockT<8>) == 1536 * sizeof(float));

// The blocks by the name each build uses.
namespace sse {
using OperatorLanes = OperatorLanesT<4>;
using AlgInputBlock = AlgInputBlockT<4>;
using FeedbackMemory = FeedbackMemoryT<4>;
using AlgOutputBlock = AlgOutputBlockT<4>;
}  // namespace sse
namespace avx {
using OperatorLanes = OperatorLanesT<8>;
using AlgInputBlock = AlgInputBlockT<8>;
using FeedbackMemory = FeedbackMemoryT<8>;
using AlgOutputBlock = AlgOutputBlockT<8>;
}  // namespace avx
namespace avx2 {
using OperatorLanes = OperatorLanesT<8>;
using AlgInputBlock = AlgInputBlockT<8>;
using FeedbackMemory = FeedbackMemoryT<8>;
using AlgOutputBlock = AlgOutputBlockT<8>;
}  // namespace avx2

}  // namespace Synth
