#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "Parameters/ParamGroupListener.h"

// A bound control that also watches other parameters of a group. The listener side (what it
// registers with and when it calls onGroupParamChange directly or posts WM_GROUP_PARAM_CHANGE) is
// the instance's: this layer only gathers the changes posted from other threads into one message
// at a time and delivers them on the GUI thread, once for each reason among them.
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
    // Posts the change to the control's own window unless one is on its way; callable from any
    // thread. A control without a window drops it (it re-reads everything on creation).
    void postGroupParamChange(ParameterBase*, const ParamChangeContext* pContext)
    {
        const auto reason = static_cast<unsigned>(pContext->reason);
        postPending(_pendingChanges, PendingBits::bitOf(reason), W::hwnd(), WM_GROUP_PARAM_CHANGE, 0,
                    static_cast<LPARAM>(reason));
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CREATE)
            _pendingChanges.forget();
        if (msg == WM_GROUP_PARAM_CHANGE) {
            const std::uint32_t reasons = _pendingChanges.take() | PendingBits::bitOf(static_cast<unsigned>(lParam));
            PendingBits::forEachBit(reasons, [&](unsigned reason) { onGroupParamChange(wParam, reason); });
            return TRUE;
        }
        return ParamCtrlWinT<W>::windowProc(msg, wParam, lParam);
    }

private:
    // The reasons (one bit per ParamChangeContext::Reason) of changes gathered from other threads.
    PendingBits _pendingChanges;
};
