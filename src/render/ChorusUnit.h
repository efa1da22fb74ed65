#pragma once

#include "render/FxUnit.h"

#include <cstdint>

class FxChorusParams;

namespace Synth {

// The part's chorus. Rendered while "Mode" is not "Off", while a change of "Mode" is pending, or
// while its own transition between modes runs.
class ChorusUnit final : public FxUnit
{
public:
    explicit ChorusUnit(FxChorusParams& group);

    // Keeps the channel count and rate that the delay taps follow.
    void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) override;
    bool isActive() const override;

    FxChorusParams& getGroup() const { return _group; }
    std::int32_t getChannelCount() const { return _channelCount; }
    std::int32_t getSampleRate() const { return _sampleRate; }

private:
    FxChorusParams& _group;
    std::int32_t _channelCount = 0;
    std::int32_t _sampleRate = 0;
    std::int32_t _transitionState = 0;
};

}  // namespace Synth
