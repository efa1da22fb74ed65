#pragma once

#include "SIMD/AlignedFloatBuffer.h"
#include "render/effects/ChorusKernel.h"
#include "render/effects/FxUnit.h"
#include "render/smoothing/ModDestContext.h"

#include <cstdint>

class FxChorusParams;

namespace Synth {

// The part's chorus: per channel a line of 30 ms with a fixed tap 18 ms back and a tap swept
// around it by a sine (left) or cosine (right) at "Rate"; the four modes differ in what goes back
// into the line and what is mixed out. A change of "Mode" fills the lines for 30 ms before a fade-in,
// cross-fades two modes over 30 ms, or fades out over 30 ms. Rendered while "Mode" is not "Off",
// while a change of "Mode" is pending, or while such a transition runs.
//
// Threads: built and set up by the part during configuration; rendered by the part render under
// the part mutex. It reads its parameters without locks and takes their change flags.
class ChorusUnit final : public FxUnit
{
public:
    // The unit must lie on a 32-byte boundary (its owner allocates it so); a misaligned unit stops
    // the program.
    explicit ChorusUnit(FxChorusParams& group, const ModDestContext* pModDest = nullptr);

    // A new rate gets new empty lines and tap positions; any call takes "Mode" as it stands without
    // a transition and has the rate and sweep recomputed at the next render. When the lines cannot
    // be allocated it throws std::bad_alloc.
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
    const ChorusState& getState() const { return _state; }
    // Samples per line.
    std::uint32_t getLineLength() const { return _lines[0].length(); }

private:
    template <int Level> void render(float* const* ppChannels, int frameCount);
    // The mode control of a step: takes a change of "Mode" and starts its transition. Answers
    // false when there is nothing to render.
    bool takeMode(int lanes);
    void updateRate(int level);
    ChorusControls takeSweep(int level, float* pDepthModulation, float* pMixModulation);

    ChorusState _state{};
    FxChorusParams& _group;
    const ModDestContext* const _pModDest;
    std::int32_t _channelCount = 0;
    std::int32_t _sampleRate = 0;
    float _twoPiOverRate = 0.0f;
    // The tempo the rate was last computed at, so that a tempo change made while the chorus was
    // not rendered still counts.
    float _rateTempo = 0.0f;
    std::uint8_t _bRateModWasOn = 0;
    std::uint8_t _bDepthModWasOn = 0;
    AlignedFloatBuffer _lines[2];
};

}  // namespace Synth
