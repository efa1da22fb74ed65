#pragma once

#include <windows.h>

// The private messages of the parameter-bound controls.
constexpr UINT WM_PARAM_UPDATE = WM_APP + 2;        // wParam: UpdateContext::toMessageParam; lParam 0
constexpr UINT WM_GROUP_PARAM_CHANGE = WM_APP + 3;  // wParam: the parameter; lParam: the change's reason
// The wake of an editor's change tick (ChangeTick): wParam the tick; lParam 0.
constexpr UINT WM_CHANGES_WAITING = WM_APP + 8;
