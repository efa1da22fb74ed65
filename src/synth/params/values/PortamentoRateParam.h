#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterFloatPos.h"

namespace Synth {

// The part's "Portamento Rate": a glide time of 0.001 to 1 s (skew 2) while "Portamento Time
// Mode" is 0 or 1, a tempo division while it is 2 (synced). Divisions run the other way round: a
// higher normalised value is a shorter division.
class PortamentoRateParam : public ControlledParameterT<BoundFloatPos>
{
public:
    static constexpr std::uint8_t s_syncedMode = 2;

    PortamentoRateParam(GroupParamT* pOwner, ControllingParam& timeMode, ParameterFloatPos* pTempo,
                        BoundValueT<float>::Arg storage);

    bool isTempoSynced() const { return getControllingChoice() == s_syncedMode; }
    float getSeconds() const;
    static int divisionOf(float n);

    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;
    // Texts up to version 5 stored the position differently (up to version 2 reversed and without
    // skew) and the synced divisions on the older grid.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;
};

}  // namespace Synth
