#include "render/effects/OverdriveUnit.h"

#include "Effects/FxOverdriveParams.h"
#include "common/Assert.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Synth {

namespace {

// A mode change's cross-fade: short enough to sound like a switch, long enough not to click.
constexpr float s_crossfadeSeconds = 0.005f;

}  // namespace

OverdriveUnit::OverdriveUnit(FxOverdriveParams& group, const ModDestContext* pModDest)
    : _group(group), _pModDest(pModDest)
{
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(&_state) % 32 == 0);
    // 0.999, as its bits say: the DC blocker's pole.
    _state.dcCoefficient = std::bit_cast<float>(0x3F7FBE77u);
    _state.lowPassCoefficient = 0.5f;
    const float drive = _group.overdrive.getValue();
    _state.drive = ParamSmoother{drive, drive, 1};
    _mode = _group.mode.getValue() == 1 ? 1 : 0;
}

void OverdriveUnit::setup(std::int32_t, std::int32_t sampleRate, std::int32_t)
{
    // Whole 8-frame steps, so that every build ends the fade in the same frame.
    const auto frames = static_cast<std::int32_t>(static_cast<float>(sampleRate) * s_crossfadeSeconds + 4.0f);
    _crossfadeFrames = std::max(frames / 8 * 8, 8);
    _crossfadeDone = _crossfadeFrames;
}

void OverdriveUnit::takeMode(std::uint8_t mode)
{
    if (mode == _mode)
        return;
    // Two modes only: the new mode's weight is what the old one's leaves, so a change back in
    // the middle of a fade turns it round without a jump.
    _crossfadeDone = _crossfadeFrames - _crossfadeDone;
    _mode = mode;
}

OverdriveControls OverdriveUnit::takeControls()
{
    OverdriveControls controls{};
    controls.mode = _group.mode.getValue() == 1 ? 1 : 0;
    ParamSmoother& drive = _state.drive;
    drive.target = _group.overdrive.getValue();
    if (controls.mode == 1) {
        // Both flags are taken whatever the other terms say, so no stale change waits behind them.
        const bool bModeChanged = _group.mode.testAndClearDirty();
        const bool bDriveChanged = _group.overdrive.testAndClearDirty();
        const bool bSettled = drive.bSettled != 0 && drive.current == drive.target;
        drive.bSettled = bSettled ? 1 : 0;
        controls.bRecompute = !bSettled || bDriveChanged || bModeChanged || _bCurvesUnset != 0;
        _bCurvesUnset = 0;
    }
    return controls;
}

template <int Level> void OverdriveUnit::render(float* const* ppChannels, int frameCount)
{
    SOLVANE_ASSERT(frameCount == (Level == 1 ? 4 : 8));
    constexpr int lanes = Level == 1 ? 4 : 8;
    OverdriveControls controls = takeControls();
    takeMode(controls.mode);
    if (_crossfadeDone < _crossfadeFrames) {
        const float step = 1.0f / static_cast<float>(_crossfadeFrames);
        controls.crossfade = static_cast<float>(_crossfadeDone) * step;
        controls.crossfadeStep = step;
        _crossfadeDone = std::min(_crossfadeDone + lanes, _crossfadeFrames);
    }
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
