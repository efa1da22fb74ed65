#pragma once

#include "render/FxUnit.h"

class FxOverdriveParams;

namespace Synth {

// The part's overdrive: the first effect after decimation, always rendered. It reads "FX OD" at
// every step and needs nothing from its set-up.
class OverdriveUnit final : public FxUnit
{
public:
    explicit OverdriveUnit(FxOverdriveParams& group) : _group(group) {}

    void setup(std::int32_t, std::int32_t, std::int32_t = 0) override {}
    bool isActive() const override { return true; }

    // One step of the part's two host-rate channels, in place, in the build named by the suffix
    // (`frameCount` is the build's lane count).
    void renderSSE(float* const* ppChannels, int frameCount);
    void renderAVX(float* const* ppChannels, int frameCount);
    void renderAVX2(float* const* ppChannels, int frameCount);

    FxOverdriveParams& getGroup() const { return _group; }

private:
    FxOverdriveParams& _group;
};

}  // namespace Synth
