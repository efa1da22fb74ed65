#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "Parameters/ParamGroupListener.h"

// A bound control that also watches other parameters of a group. The listener side (what it
// registers with and when it calls onGroupParamChange directly or posts WM_GROUP_PARAM_CHANGE) is
// the instance's: this layer only delivers the posted change on the GUI thread.
template <typename W> class ParamCtrlGroupWinT : public ParamCtrlWinT<W>, public ParamGroupListener
{
public:
    using ParamCtrlWinT<W>::ParamCtrlWinT;

    // A change of a watched parameter, on the GUI thread: wParam the parameter, lParam the
    // change context's reason byte.
    virtual void onGroupParamChange(WPARAM parameter, LPARAM detail) = 0;

    Kind getKind() const override { return Kind::EditorWindow; }

protected:
    // Posts the change to the control's own window; callable from any thread. A control without
    // a window drops it (it re-reads everything on creation).
    void postGroupParamChange(ParameterBase* pParam, const ParamChangeContext* pContext)
    {
        if (const HWND h = W::hwnd())
            PostMessageA(h, WM_GROUP_PARAM_CHANGE, reinterpret_cast<WPARAM>(pParam),
                         static_cast<LPARAM>(pContext->reason));
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_GROUP_PARAM_CHANGE) {
            onGroupParamChange(wParam, lParam);
            return TRUE;
        }
        return ParamCtrlWinT<W>::windowProc(msg, wParam, lParam);
    }
};
