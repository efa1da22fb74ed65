#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "Parameters/ParamGroupListener.h"

// A bound control that also watches other parameters of a group. The listener side (what it
// registers with and when it calls onGroupParamChange directly or gathers the change) is the
// instance's: this layer only gathers the changes from other threads (WindowChanges: delivered by
// the editor's tick) and delivers them on the GUI thread, once for each reason among them.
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
    // Gathers the change for the control's window; callable from any thread. A control without a window drops
    // it (it re-reads everything on creation).
    void postGroupParamChange(ParameterBase*, const ParamChangeContext* pContext)
    {
        const auto reason = static_cast<unsigned>(pContext->reason);
        _pendingChanges.post(W::hwnd(), PendingBits::bitOf(reason));
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_GROUP_PARAM_CHANGE)
            return ParamCtrlWinT<W>::windowProc(msg, wParam, lParam);
        // A change sent to the window directly.
        onGroupParamChange(wParam, lParam);
        return TRUE;
    }

private:
    void deliverChanges(WPARAM parameter, std::uint32_t reasons)
    {
        PendingBits::forEachBit(reasons, [&](unsigned reason) { onGroupParamChange(parameter, reason); });
    }

    // The reasons (one bit per ParamChangeContext::Reason) of changes gathered from other threads.
    WindowChanges _pendingChanges{*this, WM_GROUP_PARAM_CHANGE,
                                  [this](std::uint32_t reasons) { deliverChanges(0, reasons); }};
};
