#pragma once

#include "Effects/ParameterFXDelayTime.h"
#include "Parameters/ControllingParamT.h"
#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"

// "FX Dly", a part's delay: "Mode" ("2Ch", "M", "P-P 2", "P-P M"), "Time Mode", "Time",
// "Feedback" and "Level". Every listed parameter is in block 0, the whole group.
class FxDelayParams : public GroupParamT
{
public:
    FxDelayParams(GroupParamT* pParent, ParameterFloatPos* pTempo);

    // Texts below version 6 named the time "Delay Time" and had a switch "Ping-pong" in place of
    // "Mode".
    void applyValues(LoadContext& lc) override;

    GroupedParamT<Choice4Param> mode;
    GroupedParamT<ControllingParamT<Choice2Param>> timeMode;
    GroupedParamT<ParameterFXDelayTime> time;
    GroupedParamT<ParameterFloatPos> feedback;
    GroupedParamT<ParameterFloatPos> level;
    // Whether the delay runs at all: outside the list, so neither stored in text blocks nor seen
    // by the host nor touched by the group's lock, reset and randomise. The part's first
    // preparation switches it on.
    SwitchParam on;
};
