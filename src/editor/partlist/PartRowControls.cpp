/*
 * Connects the row's sliders and mute toggle to synth parameters in both directions. A slider edit
 * is written with rowContext, whose reason marks it as the rows' own; when the parameter reports
 * the change back, onGroupParamChange drops that reason and refreshes the slider for others.
 * Changes flagged bAsync take a detour through _pendingChanges and reach the same method later.
 * The toggle always reads the parameter back after writing to it.
 */
#include "editor/partlist/PartRowControls.h"

#include "ParameterControls/ParamMessages.h"
#include "Parameters/ListenerGuard.h"

namespace Editor {

ParamChangeContext PartRowSlider::rowContext()
{
    return {ParamChangeContext::Origin::Editor,  false, ParamChangeContext::Reason::PartListRowAction,
            ParamChangeContext::Scope::Single,   true,  true,
            ParamChangeContext::Gesture::Single, false, {UpdateContext::Type::ValueChange, true}};
}

void PartRowSlider::bind(ParameterBase* p)
{
    // Binding the same parameter again must not add the slider as a listener twice.
    if (p == _pParam)
        return;
    if (_pParam != nullptr) {
        // removeListener waits for walks in flight, so the slider may go right after.
        _pParam->removeListener(this);
    }
    _pParam = p;
    if (p != nullptr)
        p->addListener(this);
}

void PartRowSlider::getValueText(std::string& out)
{
    if (_pParam != nullptr)
        out = _pParam->getValueText(2);
    else
        ParamCtrlSlider::getValueText(out);
}

void PartRowSlider::onUserEdit(ParamChangeContext::Gesture)
{
    // With equal ends the slider has no position that could be turned into a value, so nothing is
    // written.
    if (_pParam == nullptr || slider().minimum() == slider().maximum())
        return;
    const ParamChangeContext context = rowContext();
    _pParam->setNormalised(getNormValue(), &context);
}

void PartRowSlider::onGroupParamChange(int reason)
{
    if (reason != static_cast<int>(ParamChangeContext::Reason::PartListRowAction))
        update({UpdateContext::Type::ValueChange, true});
}

// An asynchronous change leaves only its reason, as one bit in a mask. The new value is not
// carried along; the slider refreshes from its parameter when deliverChanges unpacks the mask.
void PartRowSlider::onParamChanged(ParameterBase*, const ParamChangeContext* pContext)
{
    const int reason = static_cast<int>(pContext->reason);
    if (!pContext->bAsync)
        onGroupParamChange(reason);
    else
        _pendingChanges.post(PendingBits::bitOf(static_cast<unsigned>(reason)));
}

void PartRowSlider::onLockChanged(ParameterBase* pParam, UpdateContext uc)
{
    if (_pParam != nullptr)
        setLocked(_pParam->isLocked(), _lockColour, uc.bInval);
}

void PartRowSlider::deliverChanges(std::uint32_t reasons)
{
    PendingBits::forEachBit(reasons,
                            [this](unsigned reason) { onGroupParamChange(static_cast<int>(reason)); });
}

LRESULT PartRowSlider::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GROUP_PARAM_CHANGE:
        // A change sent to the slider directly.
        onGroupParamChange(static_cast<int>(lParam));
        return TRUE;
    case WM_RBUTTONDOWN: {
        SetFocus(nullptr);
        const bool ctrl = (wParam & MK_CONTROL) != 0;
        const bool shift = (wParam & MK_SHIFT) != 0;
        if (_pParam == nullptr)
            return 0;
        const ParameterBase::ResetKind kind = ctrl && shift ? ParameterBase::ResetKind::Zero
                                              : shift       ? ParameterBase::ResetKind::Initial
                                                            : ParameterBase::ResetKind::Default;
        const ParamChangeContext context = rowContext();
        _pParam->reset(kind, &context);
        // The reset carries the rows' own reason, which onGroupParamChange ignores, so the slider
        // has to refresh itself here.
        update({UpdateContext::Type::ValueChange, true});
        return 0;
    }
    default:
        return ParamCtrlSlider::windowProc(msg, wParam, lParam);
    }
}

void PartRowToggle::update(UpdateContext uc)
{
    if (_pParam != nullptr)
        setChecked(_pParam->getInt() != 0, uc.bInval);
}

void PartRowToggle::showLock(UpdateContext uc, ParameterBase*)
{
    if (_pParam == nullptr)
        return;
    // The lock colour replaces the background the parent lends: the button paints it plain.
    const bool bLocked = _pParam->isLocked();
    // The override is off while the colours are set and comes on again only for a locked
    // parameter. Unlocked, the toggle gets normalBackground back; keepColour leaves the other six
    // colours as applyColours set them.
    setBackgroundOverridden(false);
    setColours(bLocked ? _lockColour : normalBackground, keepColour, keepColour, keepColour, keepColour,
               keepColour, keepColour);
    setBackgroundOverridden(bLocked);
    if (uc.bInval && hwnd() != nullptr)
        invalidate(true);
}

void PartRowToggle::onUserEdit(ParamChangeContext::Gesture)
{
    if (_pParam == nullptr)
        return;
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    // The edit must respect the lock, or a click would change a locked parameter.
    context.bIgnoreLock = false;
    context.updateContext = {UpdateContext::Type::ValueChange, true};
    _pParam->setInt(isChecked() ? 1 : 0, &context);
    // A locked parameter refused the change: the toggle shows the parameter's state again.
    update({UpdateContext::Type::ValueChange, true});
}

}  // namespace Editor
