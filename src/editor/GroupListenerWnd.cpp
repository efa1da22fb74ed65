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
    _pendingChanges.post(hwnd(), PendingBits::bitOf(reason));
}

void GroupListenerWnd::onGatheredChanges(std::uint32_t reasons)
{
    PendingBits::forEachBit(
        reasons, [&](unsigned reason) { onGroupParamChange(nullptr, static_cast<std::uint8_t>(reason)); });
}

LRESULT GroupListenerWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        _pendingChanges.windowCreated(hwnd());
        break;
    case WM_GROUP_PARAM_CHANGE:
        // The wake of the window's own tick, or a change sent to it directly.
        if (!_pendingChanges.onMessage(msg, wParam, lParam))
            onGroupParamChange(reinterpret_cast<ParameterBase*>(wParam), static_cast<std::uint8_t>(lParam));
        return 1;
    case WM_TIMER:
        if (_pendingChanges.onMessage(msg, wParam, lParam))
            return 0;
        break;
    default:
        break;
    }
    return Controls::CustomWnd::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
