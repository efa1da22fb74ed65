#include "render/effects/DelayUnit.h"

#include "Effects/FxDelayParams.h"
#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Synth {

namespace {

// A glide that starts within a few hundred frames of the longest delay would otherwise creep at
// a speed too small to arrive.
constexpr float s_minStartSpeed = 1.0f / 65536.0f;
// Closer than this the glide creeps on at its start speed instead of accelerating again.
constexpr float s_minGlideDistance = 2.0f;

// The distance from x to the next float farther from zero.
float spacingAt(float x)
{
    const float magnitude = std::fabs(x);
    return std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
}

}  // namespace

DelayUnit::DelayUnit(FxDelayParams& group, const ModDestContext* pModDest)
    : _group(group), _pModDest(pModDest)
{
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(&_state) % 32 == 0);
    const float level = _group.level.getValue();
    const float feedback = _group.feedback.getValue();
    _state.level = ParamSmoother{level, level, 1};
    _state.feedback = ParamSmoother{feedback, feedback, 1};
    _state.counter = -1;
}

void DelayUnit::setup(std::int32_t, std::int32_t sampleRate, std::int32_t)
{
    // A new line comes zeroed; an old one is cleared, so no echo of the last run survives.
    const bool bNewLine = sampleRate != _sampleRate || _line.samples() == nullptr;
    if (bNewLine) {
        const auto frames =
            static_cast<std::int32_t>(static_cast<float>(std::max(sampleRate, 0)) * s_maxSeconds + 0.5f);
        const std::int32_t capacity = std::max((frames + 7) / 8 * 8, 8);
        _line.allocate(2 * static_cast<std::uint32_t>(capacity));
        _bLineSilent = true;
        _sampleRate = sampleRate;
        _state.capacity = capacity;
        _state.line = RingLine{_line.samples(), _line.length(), 0, 0};
    }
    _state.delayFrames = 0;
    _state.bGliding = 0;
    _bRunning = 0;
    updateDelayTime(CpuFeatures::get(0).laneCount);
    if (!bNewLine)
        clearLine();
}

bool DelayUnit::isActive() const
{
    return _group.on.getValue() != 0 || _group.on.isDirty() || _state.onOff != DelayState::Idle;
}

void DelayUnit::clearLine()
{
    if (_line.samples() != nullptr && !_bLineSilent)
        std::memset(_line.samples(), 0, sizeof(float) * _line.length());
    _bLineSilent = true;
}

void DelayUnit::updateDelayTime(int lanes)
{
    const float seconds = _group.time.getDelaySeconds();
    _group.time.testAndClearDirty();
    _group.timeMode.testAndClearDirty();
    _timeTempo = _group.time.getTempo();
    _lanes = lanes;

    const std::int32_t capacity = _state.capacity;
    const float frames = static_cast<float>(_sampleRate) * seconds + 0.5f;
    std::int32_t n =
        frames < static_cast<float>(capacity) ? static_cast<std::int32_t>(std::max(frames, 0.0f)) : capacity;
    // Whole steps, to the nearer one (half a step down); never shorter than one step.
    const std::int32_t rest = n % lanes;
    if (rest > lanes / 2)
        n += lanes - rest;
    else if (rest > 0)
        n -= rest;
    n = std::max(n, lanes);
    if (n == _state.delayFrames)
        return;
    _state.delayFrames = n;
    const std::int32_t offset = n - capacity;
    _targetOffset = static_cast<float>(offset);

    if (_bRunning == 0) {
        // Nothing sounds yet: the read point jumps.
        _state.bGliding = 0;
        std::fill(std::begin(_state.laneOffsets), std::end(_state.laneOffsets), _targetOffset);
        return;
    }
    const double start =
        _state.bGliding != 0 ? _glidePosition : static_cast<double>(_state.laneOffsets[lanes - 1]);
    const float distance = _targetOffset - static_cast<float>(start);
    _remaining = distance;
    if (distance == 0.0f) {
        _state.bGliding = 0;
        std::fill(std::begin(_state.laneOffsets), std::end(_state.laneOffsets), _targetOffset);
        return;
    }
    _direction = static_cast<double>(offset) > start ? 1.0f : -1.0f;
    if (_state.bGliding == 0) {
        _state.bGliding = 1;
        _glidePosition = start;
        _startSpeed = std::max(spacingAt(static_cast<float>(start)), s_minStartSpeed);
        _speed = _startSpeed;
        beginAcceleration(distance, _startSpeed);
    } else if (_acceleration < 0.0f) {
        // Already slowing down: slow down toward the new target instead. (While still speeding
        // up, the new target counts when the top speed is reached.)
        beginDeceleration(distance);
    }
}

void DelayUnit::beginAcceleration(float remaining, float speed)
{
    _topSpeed = s_topGlideSpeed;
    const float gap = s_topGlideSpeed - speed;
    _risingAcceleration = gap / ((std::fabs(remaining) * 0.5f) / (gap * 0.5f + speed));
    _acceleration = _risingAcceleration;
}

void DelayUnit::beginDeceleration(float remaining)
{
    const float gap = _topSpeed - _startSpeed;
    _fallingAcceleration = -(gap / (std::fabs(remaining) / (gap * 0.5f + _startSpeed)));
    _acceleration = _fallingAcceleration;
}

void DelayUnit::glideStep(int lanes)
{
    float* const pOffsets = _state.laneOffsets;
    if (std::all_of(pOffsets, pOffsets + lanes, [&](float x) { return x == _targetOffset; })) {
        _state.bGliding = 0;
        return;
    }
    for (int j = 0; j < lanes; ++j) {
        if (_acceleration == _risingAcceleration && _speed >= _topSpeed) {
            const float remaining = _targetOffset - static_cast<float>(_glidePosition);
            if (remaining != 0.0f)
                beginDeceleration(remaining);
        }
        _speed += _acceleration;
        if (_acceleration < 0.0f && _speed <= _startSpeed) {
            const float remaining = _targetOffset - static_cast<float>(_glidePosition);
            if (std::fabs(remaining) < s_minGlideDistance)
                _speed = _startSpeed;
            else
                beginAcceleration(remaining, _speed);
        }
        _glidePosition += static_cast<double>(_direction * _speed);
        pOffsets[j] = static_cast<float>(_glidePosition);
    }
    for (int j = 0; j < lanes; ++j)
        pOffsets[j] =
            _direction > 0.0f ? std::min(pOffsets[j], _targetOffset) : std::max(pOffsets[j], _targetOffset);
}

void DelayUnit::takeOnOff()
{
    if (!_group.on.testAndClearDirty())
        return;
    _state.counter = 0;
    if (_group.on.getValue() != 0) {
        _state.fadeLength = _state.delayFrames;
        if (_state.onOff == DelayState::Fading) {
            // Back on during a fade: the line still holds what it echoes, so the delayed signal
            // rises from the gain it has now instead of dropping out for a refill.
            _state.fadeStep = (1.0f - _state.fadeGain) / static_cast<float>(_state.fadeLength);
            return;
        }
        if (_bLineSilent || (_state.onOff == DelayState::Idle && _bRunning != 0)) {
            // A silent line already holds what a refill would bring (the silence before the
            // start), and a delay that runs at full gain goes on: the echoes sound at once.
            _state.onOff = DelayState::Idle;
            _state.counter = -1;
            _state.fadeGain = 1.0f;
            return;
        }
        _state.onOff = DelayState::Filling;
        _state.fadeGain = 0.0f;
        _state.fadeStep = 1.0f / static_cast<float>(_state.fadeLength);
        return;
    }
    // The fade-out starts from the gain the delayed signal has now (none while the line refills),
    // so switching off in the middle of a fade-in does not jump.
    const float gain = _state.onOff == DelayState::Filling  ? 0.0f
                       : _state.onOff == DelayState::Fading ? _state.fadeGain
                                                            : 1.0f;
    _state.fadeLength = std::max(_sampleRate, 1);
    _state.onOff = DelayState::Fading;
    _state.fadeGain = gain;
    _state.fadeStep = -gain / static_cast<float>(_state.fadeLength);
}

template <int Level> void DelayUnit::render(float* const* ppChannels, int frameCount)
{
    constexpr int lanes = Level == 1 ? 4 : 8;
    SOLVANE_ASSERT(frameCount == lanes);
    if (_line.samples() == nullptr)
        return;
    if (_lanes != lanes) {
        // Blocks of another width: the line's contents no longer fit the new steps.
        clearLine();
        _state.line.readPos = 0;
        _state.line.writePos = 0;
        _state.delayFrames = 0;
        _state.bGliding = 0;
        _bRunning = 0;
        updateDelayTime(lanes);
    }
    const bool bTimeChanged = _group.time.isDirty() || _group.timeMode.isDirty() ||
                              (_group.time.isSynced() && _group.time.getTempo() != _timeTempo);
    if (bTimeChanged)
        updateDelayTime(lanes);
    takeOnOff();
    _bRunning = 1;
    if (_state.bGliding != 0)
        glideStep(lanes);

    DelayControls controls{};
    controls.mode = _group.mode.getValue();
    _state.level.target = _group.level.getValue();
    _state.feedback.target = _group.feedback.getValue();
    alignas(32) float levelModulation[8];
    alignas(32) float feedbackModulation[8];
    if (_pModDest != nullptr) {
        if (_pModDest->isRouted(ModDestContext::s_delayLevel)) {
            _pModDest->sum(Level, ModDestContext::s_delayLevel, levelModulation);
            controls.pLevelModulation = levelModulation;
        }
        if (_pModDest->isRouted(ModDestContext::s_delayFeedback)) {
            _pModDest->sum(Level, ModDestContext::s_delayFeedback, feedbackModulation);
            controls.pFeedbackModulation = feedbackModulation;
        }
    }

    const bool bFading = _state.onOff == DelayState::Fading;
    _bLineSilent = false;
    if constexpr (Level == 1)
        sse::renderDelay(_state, controls, ppChannels);
    else if constexpr (Level == 2)
        avx::renderDelay(_state, controls, ppChannels);
    else
        avx2::renderDelay(_state, controls, ppChannels);
    // A fade-out that has ended stops the delay: the next time change jumps.
    if (bFading && _state.onOff == DelayState::Idle && _group.on.getValue() == 0)
        _bRunning = 0;
}

void DelayUnit::renderSSE(float* const* ppChannels, int frameCount)
{
    render<1>(ppChannels, frameCount);
}

void DelayUnit::renderAVX(float* const* ppChannels, int frameCount)
{
    render<2>(ppChannels, frameCount);
}

void DelayUnit::renderAVX2(float* const* ppChannels, int frameCount)
{
    render<3>(ppChannels, frameCount);
}

}  // namespace Synth
