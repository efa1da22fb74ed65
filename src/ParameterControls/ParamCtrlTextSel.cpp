#include "ParameterControls/ParamCtrlTextSel.h"

ParamCtrlTextSel::ParamCtrlTextSel()
{
    _lockColour = 0;
    _bRightClickToWidget = true;
    _bUpdateOnCreate = true;
    setModel(0, this);
}

// An unbound selector (painted before its owner bound it, or after it unbound it) has no items:
// it shows "-- none --" and ignores the user, rather than ending the host's process.
int ParamCtrlTextSel::itemCount(std::uint64_t)
{
    return _pParam != nullptr ? _pParam->getNumChoices() : 0;
}

bool ParamCtrlTextSel::isItemEnabled(std::uint64_t, int index)
{
    return _pParam != nullptr && _pParam->isChoiceEnabled(index);
}

std::string ParamCtrlTextSel::item(std::uint64_t, int index)
{
    return _pParam != nullptr ? _pParam->getChoiceText(index) : std::string();
}

bool ParamCtrlTextSel::isItemEnabled(int index)
{
    return _pParam != nullptr && _pParam->isChoiceEnabled(index);
}

void ParamCtrlTextSel::notifyParent()
{
    onUserEdit(ParamChangeContext::Gesture::Single);
    TextSelector::notifyParent();
}

void ParamCtrlTextSel::update(UpdateContext uc)
{
    if (_pParam == nullptr)
        return;
    const int repaintMode = !uc.bInval ? 2 : _pParam->isControlled() ? 1 : 0;
    setSelection(_pParam->getInt(), repaintMode);
}

void ParamCtrlTextSel::showLock(UpdateContext uc, ParameterBase*)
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

void ParamCtrlTextSel::onUserEdit(ParamChangeContext::Gesture)
{
    if (_pParam == nullptr)
        return;
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    context.updateContext = {UpdateContext::Type::ValueChange, true};
    _pParam->setInt(getSelection(), &context);
}
