#pragma once

#include "render/effects/FxRecords.h"

#include <cstdint>

// The delay's records and its step kernel, one entry per build. Kernel sources include this
// header, so the records hold data only.

namespace Synth {

// The delay's running state as its kernel sees it. The line holds both channels in blocks of one
// step: the build's lane count of left samples, then as many right ones; its read and write
// positions (in floats) advance together by one block per step, so the block at the read position
// is the oldest one.
struct alignas(32) DelayState
{
    enum OnOff : std::int32_t
    {
        Idle = 0,     // the delayed signal at full gain
        Filling = 1,  // the line refills with the dry input; no delayed signal
        Fading = 2,   // the delayed signal fades in after a fill, or out after switching off
    };

    // Lane j reads the frame j - laneOffsets[j] frames after the block at the read position; all
    // lanes hold delayFrames - capacity except while the delay length glides.
    alignas(32) float laneOffsets[8];
    RingLine line;
    std::int32_t capacity;     // frames per channel
    std::int32_t delayFrames;  // a whole number of steps, at most the capacity
    std::uint8_t bGliding;
    ParamSmoother level;
    ParamSmoother feedback;
    std::int32_t onOff;
    std::int32_t counter;  // -1 outside a fill or fade
    std::int32_t fadeLength;
    float fadeStep;
    float fadeGain;
};

// What one step takes from the parameters and the matrix (the kernel touches no parameter).
struct DelayControls
{
    std::int32_t mode;  // 0 "2Ch", 1 "M", 2 "P-P 2", 3 "P-P M"
    // The sums of "Dly Lvl" and "Dly FB" per lane, or null when the delay has no matrix.
    const float* pLevelModulation;
    const float* pFeedbackModulation;
};

namespace sse {
void renderDelay(DelayState& state, const DelayControls& controls, float* const* ppChannels);
}
namespace avx {
void renderDelay(DelayState& state, const DelayControls& controls, float* const* ppChannels);
}
namespace avx2 {
void renderDelay(DelayState& state, const DelayControls& controls, float* const* ppChannels);
}

}  // namespace Synth
