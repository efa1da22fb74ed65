#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterFloatPos.h"

namespace Synth {

// A modulator's "Delay": 0 to 10 s while its group's "Rate Mode" is free, a tempo division (or
// "0") while it is "Sync". Also the base of the envelope stage times, which differ in range, skew
// and free text.
class TimeSyncParam : public ControlledParameterT<ParameterFloatPos>
{
public:
    TimeSyncParam(GroupParamT* pOwner, const char* name, ControllingParam& rateMode,
                  ParameterFloatPos* pTempo, float init);

    float getSeconds() const;

    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;
    // A squared folded draw in a window of the amount times the next amount: small times are
    // favoured, and an envelope's shaping of the amount narrows the window further.
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;
    // Synced positions of texts up to version 5 lie on the older grid of 22 divisions.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

protected:
    TimeSyncParam(GroupParamT* pOwner, const char* name, ControllingParam& mode, ParameterFloatPos* pTempo,
                  const FloatParamSpec& spec);

    virtual std::string freeText(int style) const;
};

}  // namespace Synth
