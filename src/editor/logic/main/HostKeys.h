#pragma once

#include "platform/vst/VstAbi.h"

#include <cstdint>

// The keys a host forwards to the editor: which of the interface's key numbers reach the control
// with the keyboard focus, as which system virtual key, and which are left to the host. Free of
// Windows, so it is tested natively.
namespace Editor {

// The system's virtual key for a forwarded key number; 0 for a key the editor leaves to the host
// (the arrows, backspace, tab, the function keys but F2, and every number outside the table).
std::uint8_t windowsKeyOfVstKey(std::uint8_t vstKey);

// What the editor does with one key from the host.
struct HostKeyRoute
{
    enum class Action
    {
        leaveToHost,
        // The virtual key goes to the focused control, as WM_KEYDOWN or WM_KEYUP.
        sendToFocus,
        // Ctrl+V: WM_PASTE goes to whichever window has the focus, and the host still gets the
        // key (the editor answers that it did not take it).
        pasteToFocus,
    };
    Action action = Action::leaveToHost;
    std::uint8_t windowsKey = 0;
};

HostKeyRoute routeHostKey(const VstKeyCode& key, bool bKeyDown);

// Whether the focused window takes a forwarded key: it must be one of the editor's children, and
// the shared in-place edit keeps its spaces to itself (the host's space starts and stops playback).
bool focusTakesKey(std::uint8_t windowsKey, bool bFocusIsEditorChild, bool bFocusIsSharedEdit);

}  // namespace Editor
