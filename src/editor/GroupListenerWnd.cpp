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
    _pendingChanges.post(PendingBits::bitOf(reason));
}

void GroupListenerWnd::onGatheredChanges(std::uint32_t reasons)
{
    PendingBits::forEachBit(
        reasons, [&](unsigned reason) { onGroupParamChange(nullptr, static_cast<std::uint8_t>(reason)); });
}

LRESULT GroupListenerWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_GROUP_PARAM_CHANGE)
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    // A change sent to the window directly.
    onGroupParamChange(reinterpret_cast<ParameterBase*>(wParam), static_cast<std::uint8_t>(lParam));
    return 1;
}

}  // namespace Editor
