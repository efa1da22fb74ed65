#pragma once

#include <windows.h>

// Dialog keys for windows inside a host's process. A host's message loop never calls
// IsDialogMessage for a plug-in's windows, so without help Escape, Enter and Tab would reach a
// modeless dialog's controls as plain keys. While any window is registered here, a message hook of
// the GUI thread hands every key message meant for a window inside a registered one to
// IsDialogMessage first, and drops it when that took it.
//
// Modeless dialogs register every key; other windows that hold tab stops (the editor's window with
// WS_EX_CONTROLPARENT) register for Tab and Shift+Tab only, so that no other key of theirs turns
// into a dialog command. The outermost registered window that holds the key's target handles it.
// GUI thread only; each thread has its own registrations and hook.
namespace ui {

class KeyboardNavigation
{
public:
    static void addDialog(HWND hDialog);
    static void addTabRoot(HWND hWnd);
    static void remove(HWND hWnd);
    // Whether the hook of this thread is installed (while anything is registered).
    static bool isHooked();
    // What the hook does with one message: true when it was taken (and is to be dropped).
    static bool handle(MSG& msg);
};

}  // namespace ui
