#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/IconSelector.h"

// An icon selector bound to an integer choice parameter: the shown icon follows the parameter,
// a pick writes it back. The icons come from the owner's IconChoiceModel. GUI thread only.
class ParamCtrlIconSel : public ParamCtrlWinT<Controls::IconSelector>
{
public:
    ParamCtrlIconSel();

    void notifyParent() override;
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;
};
