#pragma once

#include "controls/values/NumericText.h"
#include "platform/ui/Wnd.h"

#include <windows.h>

namespace Controls {

// The one-line box a control opens over itself to let the user type a value. The box ends
// itself: Enter, Tab or a loss of the keyboard focus commit, Escape cancels; either way it
// destroys its own window. Its owner creates it as a child without WS_EX_NOPARENTNOTIFY, sets
// text, font and selection, gives it the focus and, when the parent notification tells of the
// box's destruction, reads the text and isCancelled. The object survives its window and is
// created again for the next edit, under any parent. GUI thread only.
class InPlaceEdit : public ui::Wnd
{
public:
    // A child window of the system's edit class.
    bool create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Marks the edit as cancelled, then destroys the window.
    void cancel();
    // Every end of the box goes through here; the focus loss its own destruction causes then
    // does not end it a second time.
    bool destroyWindow() override;

    bool isCancelled() const { return _bCancelled; }
    bool isClosing() const { return _bClosing; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Enter or Tab commit, Escape cancels; the key has had its default processing.
    void afterKeyDown(WPARAM key);

private:
    bool _bClosing = false;
    bool _bCancelled = false;
};

// Whether the numeric box lets a key through: editing and navigation keys, the digits of both
// rows, the keypad decimal point, and C and V only with Ctrl (copy and paste).
constexpr bool isNumericEditKey(unsigned virtualKey, bool bCtrlDown)
{
    switch (virtualKey) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_CONTROL:
    case VK_ESCAPE:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_DELETE:
    case VK_DECIMAL:
        return true;
    case 'C':
    case 'V':
        return bCtrlDown;
    default:
        return (virtualKey >= '0' && virtualKey <= '9') ||
               (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9);
    }
}

// The characters the numeric box takes: the number's, backspace, and the control characters of
// Ctrl+C and Ctrl+V, with which the edit control copies and pastes.
constexpr bool isNumericEditChar(unsigned ch)
{
    constexpr unsigned ctrlC = 0x03, ctrlV = 0x16;
    return isNumberChar(ch) || ch == '\b' || ch == ctrlC || ch == ctrlV;
}

// The in-place edit that accepts only a positive decimal number. A paste inserts the number's
// characters of the clipboard's text and drops the others.
class NumericEdit : public InPlaceEdit
{
protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void pasteNumber();
};

// The process's one numeric box; its window is created on demand by whoever needs it.
extern NumericEdit s_numericEdit;

}  // namespace Controls
