#include "ParameterControls/ParamCtrlTextSel.h"

#include "common/Assert.h"

ParamCtrlTextSel::ParamCtrlTextSel()
{
    _lockColour = 0;
    _bRightClickToWidget = true;
    _bUpdateOnCreate = true;
    setModel(0, this);
}

int ParamCtrlTextSel::itemCount(std::uint64_t)
{
    SOLVANE_ASSERT(_pParam);
    return _pParam->getNumChoices();
}

bool ParamCtrlTextSel::isItemEnabled(std::uint64_t, int index)
{
    SOLVANE_ASSERT(_pParam);
    return _pParam->isChoiceEnabled(index);
}

std::string ParamCtrlTextSel::item(std::uint64_t, int index)
{
    SOLVANE_ASSERT(_pParam);
    return _pParam->getChoiceText(index);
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
    SOLVANE_ASSERT(_pParam);
    if (_pParam == nullptr)
        return;
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    context.updateContext = {UpdateContext::Type::ValueChange, true};
    _pParam->setInt(getSelection(), &context);
}
