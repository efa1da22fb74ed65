#pragma once

#include "render/effects/FxUnit.h"
#include "render/effects/OverdriveKernel.h"
#include "render/smoothing/ModDestContext.h"

class FxOverdriveParams;

namespace Synth {

// The part's overdrive: the first effect after decimation, rendered in every step. "Mode" 0 adds a
// low-passed, DC-blocked distortion product x|x| + |x| scaled by the drive; "Mode" 1 is a
// logarithmic soft clipper, stronger on the positive side, whose curve follows the drive. The drive
// is "Overdrive" gliding at 0.001 per frame plus the matrix destination "OD", within 0..1. A
// change of "Mode" cross-fades from the old curve to the new one over about 5 ms, so that it does
// not click at a non-zero drive.
//
// Threads: built and set up by the part during configuration; rendered by the part render under
// the part mutex. It reads its parameters without locks and takes their change flags.
class OverdriveUnit final : public FxUnit
{
public:
    // The unit must lie on a 32-byte boundary (its owner allocates it so); a misaligned unit stops
    // the program.
    explicit OverdriveUnit(FxOverdriveParams& group, const ModDestContext* pModDest = nullptr);

    // Sets the length of a mode change's cross-fade for `sampleRate`.
    void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) override;
    bool isActive() const override { return true; }

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);

    FxOverdriveParams& getGroup() const { return _group; }
    const OverdriveState& getState() const { return _state; }
    // Frames a change of "Mode" takes to cross-fade; whether one is under way.
    std::int32_t getCrossfadeFrames() const { return _crossfadeFrames; }
    bool isCrossfading() const { return _crossfadeDone < _crossfadeFrames; }

private:
    template <int Level> void render(float* const* ppChannels, int frameCount);
    OverdriveControls takeControls();
    // Starts or turns round the cross-fade when "Mode" differs from the mode last rendered.
    void takeMode(std::uint8_t mode);

    OverdriveState _state{};
    FxOverdriveParams& _group;
    const ModDestContext* const _pModDest;
    std::int32_t _crossfadeFrames = 256;
    // The frames of the cross-fade into the mode last rendered that have passed (all of them
    // outside a cross-fade): its weight in the mix is their share of the whole.
    std::int32_t _crossfadeDone = 256;
    std::uint8_t _mode = 0;
    // The clipper's curves have never been computed: a unit made after its settings were taken
    // finds no change flag that would ask for them.
    std::uint8_t _bCurvesUnset = 1;
};

}  // namespace Synth
