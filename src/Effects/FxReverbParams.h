#pragma once

#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterFloatPosNeg.h"

// "FX Reverb", the engine's reverb behind all parts: "Time", "Tone", "Level" and "On". Every
// parameter is in block 0, the whole group.
class FxReverbParams : public GroupParamT
{
public:
    explicit FxReverbParams(GroupParamT* pParent);

    // Only a reverb that is on is randomised ("Level", "Time", "Tone"); "On" itself never is.
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    // Texts below version 3 named the parameters with a 7-character prefix.
    void applyValues(LoadContext& lc) override;

    GroupedParamT<ParameterFloatPos> time;
    GroupedParamT<ParameterFloatPosNeg> tone;
    GroupedParamT<ParameterFloatPos> level;
    GroupedParamT<SwitchParam> on;
};
