#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"

// The delay "Time": free 0.02 to 5 s (skew 3), or synced to the tempo as a division while its
// controlling "Time Mode" is "Sync". Divisions run the other way round: a higher normalised value
// is a shorter division.
class ParameterFXDelayTime : public ControlledParameterT<ParameterFloatPos> {
public:
    static constexpr float s_minSeconds = 0.02f;
    static constexpr float s_maxSeconds = 5.0f;

    ParameterFXDelayTime(GroupParamT* pOwner, ControllingParam& timeMode, ParameterFloatPos* pTempo, float init);

    std::pair<int, int> getDisplayRange() const override;
    // Synced: the division name, or "Invalid" for a division longer than 5 s. Free: style 1 the
    // frequency ("5.0Hz"), else the time with its leading zero dropped (".200s", "2.50s").
    std::string getValueText(int style) const override;
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;
    // Texts up to version 5 stored the time with skew 2 (up to version 2) and the synced index in
    // the old reading; both are converted here.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    // The delay in seconds: free the value, synced the division's length at the current tempo
    // (not limited to 5 s).
    float getDelaySeconds() const;
    static int divisionOf(float n);
};
