#pragma once

#include "ParameterControls/ParamCtrlSlider.h"
#include "ParameterControls/ParamCtrlWinT.h"
#include "ParameterControls/ParamMessages.h"
#include "Parameters/ParamGroupListener.h"
#include "controls/buttons/Button.h"
#include "pacing/win/WindowChanges.h"

namespace Editor {

// The part rows' pan and level slider. It leaves its parameter's one bound-control slot to the
// editor's own controls of the current part and hears of changes as a group listener instead; its
// own edits go to the host as single steps (reason "part list row action", which it does not
// refresh itself from), a right click resets (Ctrl+Shift to zero, Shift to the initial value,
// otherwise to the default). The listener is removed again whenever the slider is bound elsewhere
// or destroyed, so no parameter of a live part calls a slider that is gone.
//
// Threads: onParamChanged runs on the thread that changed the parameter and only gathers the change
// when that thread may not touch windows (WindowChanges: delivered by the editor's tick);
// everything else runs on the GUI thread.
class PartRowSlider : public ParamCtrlSlider, public ParamGroupListener
{
public:
    PartRowSlider() = default;
    ~PartRowSlider() override { bind(nullptr); }

    // Binds to p (null unbinds), listening to it in place of taking its bound-control slot.
    void bind(ParameterBase* p);

    void getValueText(std::string& out) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;

    Kind getKind() const override { return Kind::PartListRow; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;
    void onLockChanged(ParameterBase* pParam, UpdateContext uc) override;

    // What the rows' own changes carry.
    static ParamChangeContext rowContext();

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void onGroupParamChange(int reason);
    void deliverChanges(std::uint32_t reasons);

    WindowChanges _pendingChanges{*this, WM_GROUP_PARAM_CHANGE,
                                  [this](std::uint32_t reasons) { deliverChanges(reasons); }};
};

// The part rows' mute toggle: a toggle button bound to the part's "Mute".
class PartRowToggle : public ParamCtrlWinT<Controls::Button>
{
public:
    PartRowToggle() : ParamCtrlWinT(Controls::Button::toggle, 0, true) {}

    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;

    // The background while not locked.
    COLORREF normalBackground = 0;

protected:
    void onToggled() override { onUserEdit(ParamChangeContext::Gesture::Single); }
};

}  // namespace Editor
