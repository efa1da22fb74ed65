#pragma once

#include "render/effects/FxRecords.h"

#include <cstdint>

// The plain records that the reverb's set-up lays down and its block kernels run on. Kernel
// sources include this header, so it holds data only: no inline code.

namespace Synth {

// One ring buffer of the network and a value that follows a parameter: the effect units' records.
using ReverbLine = RingLine;
using ReverbSmoother = ParamSmoother;

// The parameter values and change flags of one render call, taken by the reverb before it calls
// its kernel (the kernel touches no parameter object).
struct ReverbControls
{
    float time;   // 0..1
    float tone;   // -1..1
    float level;  // 0..1
    // Gains and damping coefficients must be recomputed this call.
    std::uint8_t bUpdateCoefficients;
};

// Everything the block kernels read and write. Vectors are stored 8 floats apart whatever the
// build; the 4-lane build uses the first half of each.
struct alignas(32) ReverbKernelState
{
    static constexpr int s_channels = 9;
    static constexpr int s_dampingGroups = 6;
    static constexpr int s_inputAllPasses = 4;
    static constexpr int s_loopAllPasses = 3;
    // Each channel's gain per pass is base^(k / 2), k its decay exponent, with
    //   base = s_decayTimeScale time stretch + s_decayBaseFloor, stretch = 2^(s_toneStretch |tone|):
    // filters that take energy out lengthen the decay a little (at most 5 %) to make up for it.
    static constexpr float s_decayTimeScale = 0.9323f;
    static constexpr float s_toneStretch = 0.070389f;
    static constexpr float s_decayBaseFloor = 0.02f;

    // Phase advance of the three modulating sines (0.382 Hz, 0.618 Hz, 1 Hz) after lane + 1 frames.
    alignas(32) float increments[3][8];
    // Per damping group: {0.9999, high-pass pole at the low corner, at the high corner}, and
    // {low-pass coefficient at the low corner, at the high corner, 1.0}.
    float highPassTable[s_dampingGroups][3];
    float lowPassTable[s_dampingGroups][3];
    // Per channel and frame of the call: decay gain, high-pass pole, low-pass coefficient. Zero
    // until the first render computes them.
    alignas(32) float gains[s_channels][8];
    alignas(32) float highPass[s_channels][8];
    alignas(32) float lowPass[s_channels][8];
    // Damping filter states per channel: high-pass output, low-pass output, previous input.
    float highPassOut[s_channels];
    float lowPassOut[s_channels];
    float previousIn[s_channels];
    float phases[3];
    // The output fade after "On" is switched off.
    std::uint8_t bFading;
    float fadeGain;
    float fadeStep;
    ReverbSmoother time;
    ReverbSmoother tone;
    ReverbSmoother level;
    ReverbLine inputLines[s_channels * s_inputAllPasses];
    ReverbLine longLines[s_channels];
    ReverbLine loopLines[s_channels * s_loopAllPasses];
};

}  // namespace Synth
