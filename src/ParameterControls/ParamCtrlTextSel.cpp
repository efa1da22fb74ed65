#include "ParameterControls/ParamCtrlTextSel.h"

#include "common/LabelEscapes.h"

ParamCtrlTextSel::ParamCtrlTextSel()
{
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
    // A choice name keeps a label's escape ("S&&H"); the selector and its list draw it literally.
    return _pParam != nullptr ? Solvane::withoutLabelEscapes(_pParam->getChoiceText(index)) : std::string();
}

bool ParamCtrlTextSel::isItemEnabled(int index)
{
    return _pParam != nullptr && _pParam->isChoiceEnabled(index);
}

void ParamCtrlTextSel::update(UpdateContext uc)
{
    if (_pParam == nullptr)
        return;
    const int repaintMode = !uc.bInval ? 2 : _pParam->isControlled() ? 1 : 0;
    setSelection(_pParam->getInt(), repaintMode);
    // A controlling change (the algorithm, for a feedback source) may change the choices under an
    // unchanged selection: their text, their count, or whether the selection is one of them.
    using Type = UpdateContext::Type;
    if (uc.bInval && hwnd() != nullptr &&
        (uc.type == Type::ControllingParamChange || uc.type == Type::Refresh || uc.type == Type::Init))
        InvalidateRect(hwnd(), nullptr, FALSE);
}
