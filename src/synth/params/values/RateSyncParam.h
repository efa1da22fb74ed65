#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterFloatPos.h"

namespace Synth {

// A modulator's "Rate": 0 to 60 Hz while its "Rate Mode" is free, a tempo division while it is
// "Sync". Synced positions read over 23 entries from "stopped" up to the shortest division.
class RateSyncParam : public ControlledParameterT<ParameterFloatPos>
{
public:
    static constexpr float s_maxHz = 60.0f;

    RateSyncParam(GroupParamT* pOwner, ControllingParam& rateMode, ParameterFloatPos* pTempo, float initHz);

    // The rate with a modulation offset on the normalised position.
    float getModulatedHz(float offset) const;
    // The synced entry of a normalised position: 0 stopped, i for the division i - 1.
    static int syncIndex(float n);

    float getSliderCurve() const override { return isSynced() ? 1.0f : 2.5f; }
    std::pair<int, int> getSteps() const override { return isSynced() ? std::pair{1, 1} : std::pair{10, 1}; }
    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;
    // Texts up to version 5 stored free rates from 0.1 Hz and synced divisions on the older grid.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

protected:
    // A randomise that turns the rate free keeps the frequency the division had at the tempo.
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override;
};

}  // namespace Synth
