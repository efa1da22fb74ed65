#include "ParameterControls/ParamCtrlIconSel.h"

ParamCtrlIconSel::ParamCtrlIconSel()
{
    _lockColour = 0;
    _bRightClickToWidget = true;
    _bUpdateOnCreate = true;
}

void ParamCtrlIconSel::notifyParent()
{
    onUserEdit(ParamChangeContext::Gesture::Single);
    IconSelector::notifyParent();
}

void ParamCtrlIconSel::update(UpdateContext uc)
{
    if (_pParam != nullptr)
        setSelection(_pParam->getInt(), uc.bInval ? 0 : 2);
}

void ParamCtrlIconSel::showLock(UpdateContext uc, ParameterBase*)
{
    if (_pParam == nullptr)
        return;
    const bool bLocked = _pParam->isLocked();
    _bBackgroundOverridden = bLocked;
    const COLORREF colour = bLocked ? _lockColour : _background;
    const bool bChanged = colour != _currentBackground;
    _currentBackground = colour;
    if (bChanged && uc.bInval && hwnd() != nullptr)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

void ParamCtrlIconSel::onUserEdit(ParamChangeContext::Gesture)
{
    if (_pParam == nullptr)
        return;
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    context.updateContext = {UpdateContext::Type::ValueChange, true};
    _pParam->setInt(getSelection(), &context);
}
