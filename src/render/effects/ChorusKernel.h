#pragma once

#include "render/effects/FxRecords.h"

#include <cstdint>

// The chorus's records and its step kernel, one entry per build. Kernel sources include this
// header, so the records hold data only.

namespace Synth {

// The chorus's running state. Lane vectors are stored 8 floats apart whatever the build; the
// 4-lane build uses the first half of each.
struct alignas(32) ChorusState
{
    enum Transition : std::int32_t
    {
        Steady = 0,
        WarmUp = 1,  // the lines fill, the output is untouched
        Fade = 2,    // the wet signal fades in after a warm-up, or out after switching off
        CrossFade = 3,
    };

    // Lane j: the LFO phase advance after j + 1 frames; the sweep in samples.
    alignas(32) float phaseIncrement[8];
    alignas(32) float sweep[8];
    // Left and right line, each holding the last 30 ms.
    RingLine lines[2];
    // Radians, kept in double so the phase does not drift by the rounding of its many steps (the
    // builds, stepping 4 or 8 frames at a time, would drift apart).
    double phase;
    std::int32_t fixedTap;  // the fixed tap lies length + fixedTap samples back
    float centre;           // the modulated tap's centre, relative to the line's length
    float maxSweep;         // samples
    float inverseMaxSweep;
    ParamSmoother depth;
    ParamSmoother mix;
    std::int32_t currentMode;
    std::int32_t previousMode;
    std::int32_t transition;
    std::int32_t counter;  // -1 outside transitions
    std::int32_t transitionLength;
    float transitionGain;
    float transitionStep;
};

// What one step takes from the parameters and the matrix (the kernel touches no parameter).
struct ChorusControls
{
    // The sweep vector follows the depth this step.
    std::uint8_t bRecomputeSweep;
    // The sums of "Chrs Dp" and "ChrsMix" per lane, or null when nothing is routed there.
    const float* pDepthModulation;
    const float* pMixModulation;
};

// Warm-up steps only fill the lines; the others render the taps and mix.
namespace sse {
void renderChorus(ChorusState& state, const ChorusControls& controls, float* const* ppChannels);
}
namespace avx {
void renderChorus(ChorusState& state, const ChorusControls& controls, float* const* ppChannels);
}
namespace avx2 {
void renderChorus(ChorusState& state, const ChorusControls& controls, float* const* ppChannels);
}

}  // namespace Synth
