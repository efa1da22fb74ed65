/*
 * Holds the chorus's format and tells the part whether to render it; a still-dirty mode keeps it
 * active even at mode 0.
 */
#include "render/ChorusUnit.h"

#include "Effects/FxChorusParams.h"

namespace Synth {

ChorusUnit::ChorusUnit(FxChorusParams& group) : _group(group) {}

void ChorusUnit::setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t)
{
    _channelCount = channelCount;
    _sampleRate = sampleRate;
}

bool ChorusUnit::isActive() const
{
    return _group.mode.getValue() != 0 || _group.mode.isDirty() || _transitionState != 0;
}

}  // namespace Synth
