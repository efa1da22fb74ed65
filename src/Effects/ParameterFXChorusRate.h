#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"

// The chorus "Rate": free 0.1 to 5 Hz, or synced to the tempo as a division while its controlling
// "Rate Mode" is "Sync".
class ParameterFXChorusRate : public ControlledParameterT<ParameterFloatPos> {
public:
    static constexpr float s_minHz = 0.1f;
    static constexpr float s_maxHz = 5.0f;

    ParameterFXChorusRate(GroupParamT* pOwner, ControllingParam& rateMode, ParameterFloatPos* pTempo, float init);

    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;

    // The rate the chorus runs at with a modulation offset m: free 0.1 + 4.9 n', synced the
    // division's frequency at the current tempo clamped to 0.1..5 Hz; n' = n + m within 0..1.
    float getEffectiveRate(float modOffset = 0.0f) const;
    // The division index of a synced normalised value.
    static int divisionOf(float n);
};
