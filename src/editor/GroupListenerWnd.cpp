#include "editor/GroupListenerWnd.h"

#include "ParameterControls/ParamMessages.h"
#include "ParameterControls/PendingPost.h"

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
    postPending(_pendingChanges, PendingBits::bitOf(reason), hwnd(), WM_GROUP_PARAM_CHANGE, 0,
                static_cast<LPARAM>(reason));
}

LRESULT GroupListenerWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE)
        _pendingChanges.forget();
    if (msg == WM_GROUP_PARAM_CHANGE) {
        const std::uint32_t reasons = _pendingChanges.take() | PendingBits::bitOf(static_cast<unsigned>(lParam));
        PendingBits::forEachBit(reasons, [&](unsigned reason) {
            onGroupParamChange(reinterpret_cast<ParameterBase*>(wParam), static_cast<std::uint8_t>(reason));
        });
        return 1;
    }
    return Controls::CustomWnd::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
