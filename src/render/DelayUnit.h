#pragma once

#include "SIMD/AlignedFloatBuffer.h"
#include "render/FxUnit.h"

#include <cstdint>

class FxDelayParams;

namespace Synth {

// The part's delay: one ring line of up to five seconds holding both channels. Rendered while its
// "On" switch is on, while a change of "On" is pending, or while its own fill or fade runs.
class DelayUnit final : public FxUnit
{
public:
    static constexpr float s_maxSeconds = 5.0f;

    explicit DelayUnit(FxDelayParams& group);

    // Sizes the line for the longest delay at `sampleRate`: a whole number of 8-frame blocks per
    // channel, both channels in one line. The line starts silent.
    void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) override;
    bool isActive() const override;

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);
    // The line falls silent (processing resumes).
    void clearLine();

    FxDelayParams& getGroup() const { return _group; }
    const AlignedFloatBuffer& getLine() const { return _line; }
    AlignedFloatBuffer& getLine() { return _line; }
    std::int32_t getSampleRate() const { return _sampleRate; }
    // Frames per channel the line holds.
    std::int32_t getCapacity() const { return _capacity; }

private:
    AlignedFloatBuffer _line;
    FxDelayParams& _group;
    std::int32_t _sampleRate = 0;
    std::int32_t _capacity = 0;
    std::int32_t _onOffState = 0;
};

}  // namespace Synth
