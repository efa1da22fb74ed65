/*
 * Sizes and silences the delay's ring line, and tells from the switch and the unit's own state
 * whether a step must be rendered.
 */
#include "render/DelayUnit.h"

#include "Effects/FxDelayParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Synth {

DelayUnit::DelayUnit(FxDelayParams& group) : _group(group) {}

void DelayUnit::setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t)
{
    const auto frames = static_cast<std::int32_t>(std::ceil(static_cast<double>(s_maxSeconds) * sampleRate));
    // Rounds up to whole 8-frame blocks, at least one: 44100 Hz gives 220500 frames, then 220504.
    const std::int32_t capacity = std::max((frames + 7) / 8 * 8, 8);
    const auto length = static_cast<std::uint32_t>(capacity) * static_cast<std::uint32_t>(std::max(channelCount, 2));
    // An unchanged length keeps the storage, so the old echoes in it must be zeroed.
    if (length != _line.length())
        _line.allocate(length);
    else
        clearLine();
    _sampleRate = sampleRate;
    _capacity = capacity;
    _onOffState = 0;
}

bool DelayUnit::isActive() const
{
    return _group.on.getValue() != 0 || _group.on.getPrevValue() != 0 || _group.on.isDirty() || _onOffState != 0;
}

void DelayUnit::clearLine()
{
    if (_line.samples() != nullptr)
        std::memset(_line.samples(), 0, sizeof(float) * _line.length());
}

}  // namespace Synth
