#pragma once

#include "render/effects/FxRecords.h"

#include <cstdint>

// The overdrive's records and its step kernel, one entry per build. Kernel sources include this
// header, so the records hold data only.

namespace Synth {

// The overdrive's running state. Lane vectors are stored 8 floats apart whatever the build; the
// 4-lane build uses the first half of each.
struct alignas(32) OverdriveState
{
    // The second mode's curves per lane (recomputed when the drive moves) and the drive they
    // were computed from.
    alignas(32) float k[8];
    alignas(32) float n[8];
    alignas(32) float a[8];
    alignas(32) float b[8];
    alignas(32) float r[8];
    alignas(32) float previousDrive[8];
    // The first mode's filter, per channel: three one-pole low-passes and a DC blocker.
    float dcCoefficient;
    float dcIn[2];
    float dcOut[2];
    float lowPassCoefficient;
    float lowPass[3][2];
    ParamSmoother drive;
    std::uint8_t bModulationWasOn;
};

// What one step takes from the parameters and the matrix (the kernel touches no parameter).
struct OverdriveControls
{
    std::uint8_t mode;  // 0 added distortion, 1 soft clipper
    // The second mode's curves must be recomputed this step (before the modulation is known).
    std::uint8_t bRecompute;
    // The sum of destination "OD" per lane, or null when nothing is routed there.
    const float* pModulation;
    // While "Mode" changes, both curves run and their outputs are mixed: the weight of `mode`
    // before the step's first frame, and its rise per frame (0: no change under way).
    float crossfade;
    float crossfadeStep;
};

namespace sse {
void renderOverdrive(OverdriveState& state, const OverdriveControls& controls, float* const* ppChannels);
}
namespace avx {
void renderOverdrive(OverdriveState& state, const OverdriveControls& controls, float* const* ppChannels);
}
namespace avx2 {
void renderOverdrive(OverdriveState& state, const OverdriveControls& controls, float* const* ppChannels);
}

}  // namespace Synth
