#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "Parameters/ParamGroupListener.h"

// A bound control that also watches other parameters of a group. The listener side (what it
// registers with and when it calls onGroupParamChange directly or posts WM_GROUP_PARAM_CHANGE) is
// the instance's: this layer only gathers the changes posted from other threads (PostedChanges: at
// most one delivery a tick) and delivers them on the GUI thread, once for each reason among them.
template <typename W> class ParamCtrlGroupWinT : public ParamCtrlWinT<W>, public ParamGroupListener
{
public:
    using ParamCtrlWinT<W>::ParamCtrlWinT;

    // A change of a watched parameter, on the GUI thread: wParam the parameter (0 for changes
    // gathered from other threads: one or more of the watched), lParam the change context's reason
    // byte.
    virtual void onGroupParamChange(WPARAM parameter, LPARAM detail) = 0;

    Kind getKind() const override { return Kind::EditorWindow; }

protected:
    // Posts the change to the control's own window unless the window has it coming already;
    // callable from any thread. A control without a window drops it (it re-reads everything on
    // creation).
    void postGroupParamChange(ParameterBase*, const ParamChangeContext* pContext)
    {
        const auto reason = static_cast<unsigned>(pContext->reason);
        _pendingChanges.post(W::hwnd(), PendingBits::bitOf(reason), WM_GROUP_PARAM_CHANGE, 0,
                             static_cast<LPARAM>(reason));
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE:
            _pendingChanges.windowCreated();
            break;
        case WM_GROUP_PARAM_CHANGE:
            _pendingChanges.onPosted(W::hwnd(), PendingBits::bitOf(static_cast<unsigned>(lParam)),
                                     [&](std::uint32_t reasons) { deliverChanges(wParam, reasons); });
            return TRUE;
        case WM_TIMER:
            if (_pendingChanges.onTimer(W::hwnd(), wParam,
                                        [this](std::uint32_t reasons) { deliverChanges(0, reasons); }))
                return 0;
            break;
        default:
            break;
        }
        return ParamCtrlWinT<W>::windowProc(msg, wParam, lParam);
    }

private:
    void deliverChanges(WPARAM parameter, std::uint32_t reasons)
    {
        PendingBits::forEachBit(reasons, [&](unsigned reason) { onGroupParamChange(parameter, reason); });
    }

    // The reasons (one bit per ParamChangeContext::Reason) of changes gathered from other threads.
    PostedChanges _pendingChanges;
};
