#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/buttons/LedToggle.h"

// An on/off lamp bound to a switch parameter: it lights while the parameter is on, a click flips
// the parameter as one single-step edit, and the lock look follows the parameter's lock. The
// right click always resets (it is never passed to the lamp). GUI thread only.
class ParamCtrlLedToggle : public ParamCtrlWinT<Controls::LedToggle>
{
public:
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    // The lamp's state as one step, whatever the gesture: a switch has no drag.
    void onUserEdit(ParamChangeContext::Gesture) override;
    void notifyParent() override;
};
