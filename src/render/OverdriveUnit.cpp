/*
 * Prepares each overdrive step: mode, drive and matrix modulation are gathered into a controls
 * record, which goes with the lasting state to the kernel of the chosen build. The public render
 * methods differ only in the level they give the shared template.
 */
#include "render/OverdriveUnit.h"

#include "Effects/FxOverdriveParams.h"
#include "common/Assert.h"

#include <bit>
#include <cstdint>

namespace Synth {

OverdriveUnit::OverdriveUnit(FxOverdriveParams& group, const ModDestContext* pModDest)
    : _group(group), _pModDest(pModDest)
{
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(&_state) % 32 == 0);
    // 0.999, as its bits say: the DC blocker's pole.
    _state.dcCoefficient = std::bit_cast<float>(0x3F7FBE77u);
    _state.lowPassCoefficient = 0.5f;
    const float drive = _group.overdrive.getValue();
    // Starts settled on the parameter's present value, so no glide precedes the first sound.
    _state.drive = ParamSmoother{drive, drive, 1};
}

// Call it once per step: it clears change flags, so a second call would miss the change.
OverdriveControls OverdriveUnit::takeControls()
{
    OverdriveControls controls{};
    controls.mode = _group.mode.getValue() == 1 ? 1 : 0;
    ParamSmoother& drive = _state.drive;
    drive.target = _group.overdrive.getValue();
    // Mode 0 leaves the flags alone, so a change made meanwhile still triggers the recompute once
    // mode 1 begins.
    if (controls.mode == 1) {
        // Both flags are taken whatever the other terms say, so no stale change waits behind them.
        const bool bModeChanged = _group.mode.testAndClearDirty();
        const bool bDriveChanged = _group.overdrive.testAndClearDirty();
        // Being flagged settled is not enough: current 0.2 with a new target of 0.5 clears the
        // flag and requests new curves.
        const bool bSettled = drive.bSettled != 0 && drive.current == drive.target;
        drive.bSettled = bSettled ? 1 : 0;
        controls.bRecompute = !bSettled || bDriveChanged || bModeChanged;
    }
    return controls;
}

// Level 1 is SSE with 4 frames; 2 is AVX and 3 is AVX2, with 8 each.
template <int Level> void OverdriveUnit::render(float* const* ppChannels, int frameCount)
{
    SOLVANE_ASSERT(frameCount == (Level == 1 ? 4 : 8));
    OverdriveControls controls = takeControls();
    // Must outlive the kernel call, since the controls may point to it.
    alignas(32) float modulation[8];
    if (_pModDest != nullptr) {
        if (_pModDest->isRouted(ModDestContext::s_overdrive)) {
            _state.bModulationWasOn = 1;
            _pModDest->sum(Level, ModDestContext::s_overdrive, modulation);
            controls.pModulation = modulation;
        } else if (_state.bModulationWasOn != 0) {
            // The routing went away: the curves return to the unmodulated drive once.
            _state.bModulationWasOn = 0;
            controls.bRecompute = 1;
        }
    }
    if constexpr (Level == 1)
        sse::renderOverdrive(_state, controls, ppChannels);
    else if constexpr (Level == 2)
        avx::renderOverdrive(_state, controls, ppChannels);
    else
        avx2::renderOverdrive(_state, controls, ppChannels);
}

void OverdriveUnit::renderSSE(float* const* ppChannels, int frameCount)
{
    render<1>(ppChannels, frameCount);
}

void OverdriveUnit::renderAVX(float* const* ppChannels, int frameCount)
{
    render<2>(ppChannels, frameCount);
}

void OverdriveUnit::renderAVX2(float* const* ppChannels, int frameCount)
{
    render<3>(ppChannels, frameCount);
}

}  // namespace Synth
