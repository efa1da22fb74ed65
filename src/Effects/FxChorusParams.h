#pragma once

#include "Effects/ParameterFXChorusRate.h"
#include "Parameters/ControllingParamT.h"
#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"

// "FX Chorus", a part's chorus: "Mode" ("Off", "1" .. "4"), "Rate Mode", "Rate", "Depth" and
// "Mix D:W". Every parameter is in block 0, the whole group.
class FxChorusParams : public GroupParamT
{
public:
    FxChorusParams(GroupParamT* pParent, ParameterFloatPos* pTempo);

    // "Mode" first; the rest only when the chorus comes out on, so a chorus that comes out off
    // keeps its other settings.
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    // Version 0 had an on/off switch "On" where "Mode" is now, and no "Mix D:W".
    void applyValues(LoadContext& lc) override;

    GroupedParamT<Choice5Param> mode;
    GroupedParamT<ControllingParamT<Choice2Param>> rateMode;
    GroupedParamT<ParameterFXChorusRate> rate;
    GroupedParamT<ParameterFloatPos> depth;
    GroupedParamT<ParameterFloatPos> mix;
};
