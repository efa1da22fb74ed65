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

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);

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
