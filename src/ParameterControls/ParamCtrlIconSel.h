#pragma once

#include "ParameterControls/ParamCtrlSelectorT.h"
#include "controls/buttons/IconSelector.h"

// An icon selector bound to an integer choice parameter: the shown icon follows the parameter,
// a pick writes it back. The icons come from the owner's IconChoiceModel. GUI thread only.
class ParamCtrlIconSel : public ParamCtrlSelectorT<Controls::IconSelector>
{
public:
    void update(UpdateContext uc) override;
};
