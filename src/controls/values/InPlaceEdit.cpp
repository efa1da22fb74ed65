/*
 * Runs a small edit window that ends itself on Enter, Tab, Escape or loss of focus, and a numeric
 * variant that filters keys, characters and pastes before the edit control sees them. Two flags
 * carry the state: one tells the owner whether the edit was cancelled, the other keeps the window
 * from being destroyed twice. Both are cleared when a window is created.
 */
#include "controls/values/InPlaceEdit.h"

#include "platform/ui/Env.h"

#include <string>

namespace Controls {

NumericEdit s_numericEdit;

bool InPlaceEdit::create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return createEx(0, "EDIT", "", style, rect, parent, id);
}

void InPlaceEdit::cancel()
{
    // Must be set before the window goes, because the owner reads it when it is told of the
    // destruction.
    _bCancelled = true;
    destroyWindow();
}

bool InPlaceEdit::destroyWindow()
{
    // Destroying a focused window sends WM_KILLFOCUS before the call returns, so the flag has to
    // be up first.
    _bClosing = true;
    return ui::Wnd::destroyWindow();
}

void InPlaceEdit::afterKeyDown(WPARAM key)
{
    if (key == VK_TAB || key == VK_RETURN) {
        destroyWindow();
    } else if (key == VK_ESCAPE) {
        _bCancelled = true;
        destroyWindow();
    }
}

LRESULT InPlaceEdit::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        _bClosing = false;
        _bCancelled = false;
        return defaultProc();
    case WM_GETDLGCODE:
        // Keeps a dialog's keyboard handling from taking Tab, Enter and Escape before they arrive
        // here.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
        // The default processing needs the window, which afterKeyDown may destroy.
        const LRESULT result = defaultProc();
        afterKeyDown(wParam);
        return result;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = defaultProc();
        if (!_bClosing)
            destroyWindow();
        return result;
    }
    case WM_DESTROY:
        // Destroyed with its parent, the box must not try to end itself again on the focus loss
        // that follows.
        _bClosing = true;
        return defaultProc();
    default:
        return ui::Wnd::windowProc(msg, wParam, lParam);
    }
}

LRESULT NumericEdit::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAR:
        return isNumericEditChar(static_cast<unsigned>(wParam)) ? defaultProc() : 0;
    case WM_KEYDOWN:
        // Enter, Tab and Escape pass this filter, so the base class can still end the edit.
        if (!isNumericEditKey(static_cast<unsigned>(wParam), ui::env::keyDown(VK_CONTROL)))
            return 0;
        return InPlaceEdit::windowProc(msg, wParam, lParam);
    case WM_KEYUP:
        return isNumericEditKey(static_cast<unsigned>(wParam), ui::env::keyDown(VK_CONTROL)) ? defaultProc()
                                                                                             : 0;
    case WM_PASTE:
        pasteNumber();
        return 0;
    default:
        return InPlaceEdit::windowProc(msg, wParam, lParam);
    }
}

void NumericEdit::pasteNumber()
{
    // Another program may hold the clipboard: then nothing is pasted.
    if (!OpenClipboard(hwnd()))
        return;
    std::string number;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* text = static_cast<const char*>(GlobalLock(data))) {
            // The block's size bounds the read even if the text has no terminating zero. The
            // result is a copy, so it outlives the unlock.
            number = pastedNumberText(std::string_view(text, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    // With no usable character the selection stays as it is; TRUE makes the insertion undoable.
    if (!number.empty())
        sendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(number.c_str()));
}

}  // namespace Controls
