#pragma once

#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"

// "FX OD", a part's overdrive: "Mode" (shown "1" or "2") and "Overdrive". Both are in block 0,
// the whole group.
class FxOverdriveParams : public GroupParamT
{
public:
    explicit FxOverdriveParams(GroupParamT* pParent);

    // Texts up to version 5 knew only the second mode: "Mode" becomes "2" unless the text names it.
    void applyValues(LoadContext& lc) override;

    GroupedParamT<Choice2Param> mode;
    GroupedParamT<ParameterFloatPos> overdrive;
};
