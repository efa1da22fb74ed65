#include "editor/GroupListenerWnd.h"

#include "ParameterControls/ParamMessages.h"

namespace Editor {

GroupListenerWnd::~GroupListenerWnd()
{
    // Before the derived window's members go: a change on another thread must not find this
    // listener on a parameter once the object is half destroyed.
    _watch.clear();
}

void GroupListenerWnd::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    const std::uint8_t reason = static_cast<std::uint8_t>(pContext->reason);
    if (!pContext->bAsync) {
        onGroupParamChange(pParam, reason);
        return;
    }
    _pendingChanges.post(hwnd(), PendingBits::bitOf(reason), WM_GROUP_PARAM_CHANGE, 0,
                         static_cast<LPARAM>(reason));
}

void GroupListenerWnd::deliverChanges(ParameterBase* pParam, std::uint32_t reasons)
{
    PendingBits::forEachBit(
        reasons, [&](unsigned reason) { onGroupParamChange(pParam, static_cast<std::uint8_t>(reason)); });
}

LRESULT GroupListenerWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        _pendingChanges.windowCreated();
        break;
    case WM_GROUP_PARAM_CHANGE:
        _pendingChanges.onPosted(hwnd(), PendingBits::bitOf(static_cast<unsigned>(lParam)),
                                 [&](std::uint32_t reasons) {
                                     deliverChanges(reinterpret_cast<ParameterBase*>(wParam), reasons);
                                 });
        return 1;
    case WM_TIMER:
        if (_pendingChanges.onTimer(hwnd(), wParam,
                                    [this](std::uint32_t reasons) { deliverChanges(nullptr, reasons); }))
            return 0;
        break;
    default:
        break;
    }
    return Controls::CustomWnd::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
