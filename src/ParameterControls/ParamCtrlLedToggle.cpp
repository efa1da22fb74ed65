/*
 * Lights the lamp for any nonzero integer of the parameter, and sends a change of the lamp back as
 * 1 or 0.
 */
#include "ParameterControls/ParamCtrlLedToggle.h"

void ParamCtrlLedToggle::update(UpdateContext uc)
{
    if (_pParam != nullptr)
        setOn(_pParam->getInt() != 0, uc.bInval);
}

void ParamCtrlLedToggle::showLock(UpdateContext uc, ParameterBase* pParam)
{
    if (pParam != nullptr)
        setLockedLook(pParam->isLocked(), _lockColour, uc.bInval);
}

void ParamCtrlLedToggle::onUserEdit(ParamChangeContext::Gesture)
{
    editParam(isOn() ? 1.0f : 0.0f, ParamChangeContext::Gesture::Single);
}

void ParamCtrlLedToggle::notifyParent()
{
    // The edit goes out ahead of the widget's own notification.
    onUserEdit(ParamChangeContext::Gesture::Single);
    LedToggle::notifyParent();
}
