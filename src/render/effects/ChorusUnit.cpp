/*
 * Runs a two-line chorus one step at a time, turning parameters and matrix sums into the state and
 * controls from which a per-build kernel renders. While the lines are empty render returns at once
 * and the signal passes unchanged, so setup has to come first. A render settles the mode and any
 * transition, then outside a warm-up refreshes the LFO increments and sweep controls, and last
 * calls the kernel, which shares the state record.
 */
#include "render/effects/ChorusUnit.h"

#include "Effects/FxChorusParams.h"
#include "common/Assert.h"

#include <bit>
#include <cstdint>

namespace Synth {

namespace {

constexpr float s_twoPi = 6.2831855f;
// Shorter lines (rates below about 530 Hz) leave the chorus without lines: it passes the signal.
constexpr std::int32_t s_minLineLength = 16;

// The transition length: 30 ms in whole steps.
std::int32_t transitionLength(std::int32_t sampleRate, int lanes)
{
    const auto frames = static_cast<std::int32_t>(static_cast<float>(sampleRate) * 0.03f);
    // Rounded up to a multiple of the step so that a transition ends on a step boundary: 1323
    // frames at 44.1 kHz become 1324 with 4 lanes and 1328 with 8.
    return (frames + lanes - 1) / lanes * lanes;
}

RingLine lineOf(AlignedFloatBuffer& buffer)
{
    return RingLine{buffer.samples(), buffer.length(), buffer.position(0), buffer.position(1)};
}

}  // namespace

ChorusUnit::ChorusUnit(FxChorusParams& group, const ModDestContext* pModDest)
    : _group(group), _pModDest(pModDest)
{
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(&_state) % 32 == 0);
    const float depth = _group.depth.getValue();
    const float mix = _group.mix.getValue();
    _state.depth = ParamSmoother{depth, depth, 1};
    _state.mix = ParamSmoother{mix, mix, 1};
    _state.counter = -1;
}

void ChorusUnit::setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t)
{
    if (sampleRate != _sampleRate) {
        auto length = static_cast<std::int32_t>(static_cast<float>(sampleRate) * 0.03f);
        if (length < s_minLineLength)
            length = 0;
        // Both buffers are allocated before a member is replaced, so a throwing allocation leaves
        // the old lines and rate in place.
        AlignedFloatBuffer lines[2];
        for (AlignedFloatBuffer& line : lines)
            line.allocate(static_cast<std::uint32_t>(length));
        for (int c = 0; c < 2; ++c) {
            _lines[c] = std::move(lines[c]);
            _state.lines[c] = lineOf(_lines[c]);
        }
        _sampleRate = sampleRate;
        const auto rate = static_cast<float>(sampleRate);
        // 0.018000001 as its bits say: the taps' centre 18 ms back.
        _state.centre = rate * std::bit_cast<float>(0x3C9374BDu) - static_cast<float>(length);
        // The centre is negative, so subtracting 0.5 before truncation rounds to nearest: at 48
        // kHz 864 - 1440 is about -576, and -576.5 truncates to -576.
        _state.fixedTap = static_cast<std::int32_t>(_state.centre - 0.5f);
        // 12 ms, which with the 18 ms centre comes to the 30 ms a line holds: 864 + 576 = 1440
        // samples at 48 kHz.
        _state.maxSweep = rate * 0.03f * 0.4f;
        _state.inverseMaxSweep = _state.maxSweep > 0.0f ? 1.0f / _state.maxSweep : 0.0f;
        _twoPiOverRate = sampleRate > 0 ? s_twoPi / rate : 0.0f;
    }
    _channelCount = channelCount;
    _state.currentMode = _group.mode.getValue();
    _state.previousMode = _state.currentMode;
    // The rate and the sweep follow the new rate at the next render.
    _rateTempo = -1.0f;
    _state.depth.bSettled = 0;
}

bool ChorusUnit::isActive() const
{
    // A pending mode change counts as activity, and so does a running transition; otherwise
    // switching off would stop the unit before its fade-out.
    return _group.mode.getValue() != 0 || _group.mode.isDirty() || _state.transition != ChorusState::Steady;
}

bool ChorusUnit::takeMode(int lanes)
{
    // A change during a transition waits until it ends; only the value at that time counts.
    if (_state.transition != ChorusState::Steady)
        return true;
    if (!_group.mode.testAndClearDirty())
        return _state.currentMode != 0;
    _state.previousMode = _state.currentMode;
    _state.currentMode = _group.mode.getValue();
    if (_state.currentMode == _state.previousMode)
        return _state.currentMode != 0;
    const std::int32_t length = transitionLength(_sampleRate, lanes);
    _state.transitionLength = length;
    _state.counter = 0;
    _state.transitionStep = 1.0f / static_cast<float>(length);
    if (_state.currentMode == 0) {
        _state.transition = ChorusState::Fade;
        _state.transitionGain = 1.0f;
        _state.transitionStep = -_state.transitionStep;
    } else {
        // While the mode is off render leaves the lines unwritten, so switching on has to refill
        // them first; between two running modes they are current.
        _state.transition = _state.previousMode == 0 ? ChorusState::WarmUp : ChorusState::CrossFade;
        _state.transitionGain = 0.0f;
    }
    return true;
}

void ChorusUnit::updateRate(int level)
{
    // Both flags are taken; a stale tempo is noticed by its value, not by a flag that the block
    // driver clears whether or not the chorus ran.
    const bool bModeChanged = _group.rateMode.testAndClearDirty();
    const bool bRateChanged = _group.rate.testAndClearDirty();
    const float tempo = _group.rate.getTempo();
    // The -1 from setup forces a recompute, as the increments depend on the sample rate; a tempo
    // change matters only to a synced rate.
    bool bRecompute =
        bModeChanged || bRateChanged || _rateTempo < 0.0f || (_group.rate.isSynced() && tempo != _rateTempo);
    float offset = 0.0f;
    if (_pModDest != nullptr && _pModDest->isRouted(ModDestContext::s_chorusRate)) {
        alignas(32) float sum[8];
        _pModDest->sum(level, ModDestContext::s_chorusRate, sum);
        offset = sum[0];
        _bRateModWasOn = 1;
        bRecompute = true;
    } else if (_bRateModWasOn != 0) {
        // One more recompute after the route is gone, or the last offset would remain in the
        // increments.
        _bRateModWasOn = 0;
        bRecompute = true;
    }
    if (!bRecompute)
        return;
    const float omega = _group.rate.getEffectiveRate(offset) * _twoPiOverRate;
    for (int j = 0; j < 8; ++j)
        _state.phaseIncrement[j] = static_cast<float>(j + 1) * omega;
    _rateTempo = tempo;
}

ChorusControls ChorusUnit::takeSweep(int level, float* pDepthModulation, float* pMixModulation)
{
    ChorusControls controls{};
    ParamSmoother& depth = _state.depth;
    bool bDepthChanged = _group.depth.testAndClearDirty();
    depth.target = _group.depth.getValue();
    if (!bDepthChanged) {
        // The flag can only drop here, never rise, so once cleared it keeps the sweep recomputed
        // each step until it is set elsewhere.
        const bool bSettled = depth.bSettled != 0 && depth.current == depth.target;
        depth.bSettled = bSettled ? 1 : 0;
        bDepthChanged = !bSettled;
    }
    controls.bRecomputeSweep = bDepthChanged ? 1 : 0;
    if (_pModDest != nullptr && _pModDest->isRouted(ModDestContext::s_chorusDepth)) {
        _pModDest->sum(level, ModDestContext::s_chorusDepth, pDepthModulation);
        // Points into the caller's array, which must outlive the kernel call; without a route the
        // pointer stays null from the initialisation above.
        controls.pDepthModulation = pDepthModulation;
        _bDepthModWasOn = 1;
        controls.bRecomputeSweep = 1;
    } else if (_bDepthModWasOn != 0) {
        _bDepthModWasOn = 0;
        controls.bRecomputeSweep = 1;
    }
    _state.mix.target = _group.mix.getValue();
    if (_pModDest != nullptr && _pModDest->isRouted(ModDestContext::s_chorusMix)) {
        _pModDest->sum(level, ModDestContext::s_chorusMix, pMixModulation);
        controls.pMixModulation = pMixModulation;
    }
    return controls;
}

template <int Level> void ChorusUnit::render(float* const* ppChannels, int frameCount)
{
    constexpr int lanes = Level == 1 ? 4 : 8;
    SOLVANE_ASSERT(frameCount == lanes);
    // The line test comes first, so without lines a mode change stays flagged and no transition
    // starts.
    if (_lines[0].length() == 0 || !takeMode(lanes))
        return;
    alignas(32) float depthModulation[8];
    alignas(32) float mixModulation[8];
    ChorusControls controls{};
    // Rate and depth changes made during the warm-up keep their dirty flags until the first step
    // that renders the taps.
    if (_state.transition != ChorusState::WarmUp) {
        updateRate(Level);
        controls = takeSweep(Level, depthModulation, mixModulation);
    }
    if constexpr (Level == 1)
        sse::renderChorus(_state, controls, ppChannels);
    else if constexpr (Level == 2)
        avx::renderChorus(_state, controls, ppChannels);
    else
        avx2::renderChorus(_state, controls, ppChannels);
}

void ChorusUnit::renderSSE(float* const* ppChannels, int frameCount)
{
    render<1>(ppChannels, frameCount);
}

void ChorusUnit::renderAVX(float* const* ppChannels, int frameCount)
{
    render<2>(ppChannels, frameCount);
}

void ChorusUnit::renderAVX2(float* const* ppChannels, int frameCount)
{
    render<3>(ppChannels, frameCount);
}

}  // namespace Synth
