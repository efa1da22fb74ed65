#pragma once

#include "render/FxUnit.h"
#include "render/ModDestContext.h"
#include "render/OverdriveKernel.h"

class FxOverdriveParams;

namespace Synth {

// The part's overdrive: the first effect after decimation, rendered in every step. "Mode" 0 adds a
// low-passed, DC-blocked distortion product x|x| + |x| scaled by the drive; "Mode" 1 is a
// logarithmic soft clipper, stronger on the positive side, whose curve follows the drive. The drive
// is "Overdrive" gliding at 0.001 per frame plus the matrix destination "OD", within 0..1.
//
// Threads: built and set up by the part during configuration; rendered by the part render under
// the part mutex. It reads its parameters without locks and takes their change flags.
class OverdriveUnit final : public FxUnit
{
public:
    // The unit must lie on a 32-byte boundary (its owner allocates it so); a misaligned unit stops
    // the program.
    explicit OverdriveUnit(FxOverdriveParams& group, const ModDestContext* pModDest = nullptr);

    void setup(std::int32_t, std::int32_t, std::int32_t = 0) override {}
    bool isActive() const override { return true; }

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);

    FxOverdriveParams& getGroup() const { return _group; }
    const OverdriveState& getState() const { return _state; }

private:
    template <int Level> void render(float* const* ppChannels, int frameCount);
    OverdriveControls takeControls();

    OverdriveState _state{};
    FxOverdriveParams& _group;
    const ModDestContext* const _pModDest;
};

}  // namespace Synth
