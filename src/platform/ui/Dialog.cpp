/*
 * Makes dialogs from templates and routes their first and last messages. Both create and doModal
 * run the system call inside makeAttached, so that the object can take the new window's messages
 * from the start, WM_INITDIALOG among them. Modeless dialogs are also entered in
 * KeyboardNavigation, and leave it on WM_NCDESTROY.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Module.h"

namespace ui {

namespace {

// The system's dialog class, by the name its windows report.
constexpr const char* s_dialogClass = "#32770";

}  // namespace

bool Dialog::create(UINT templateId, HWND parent)
{
    if (hwnd() != nullptr)
        return false;
    _bModal = false;
    HWND hDialog = nullptr;
    makeAttached(s_dialogClass, [&] {
        hDialog =
            CreateDialogParamA(moduleInstance(), MAKEINTRESOURCEA(templateId), parent, &s_dialogProc, 0);
    });
    if (hDialog == nullptr)
        return false;
    // A dialog that was made but is not attached to this object would live on with nobody handling
    // its messages, so it is destroyed.
    if (hwnd() != hDialog) {
        DestroyWindow(hDialog);
        return false;
    }
    KeyboardNavigation::addDialog(hDialog);
    return true;
}

INT_PTR Dialog::doModal(UINT templateId, HWND parent)
{
    if (hwnd() != nullptr)
        return -1;
    // Set before the call because onInitDialog runs inside it and may ask isModal.
    _bModal = true;
    INT_PTR result = -1;
    makeAttached(s_dialogClass, [&] {
        result = DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(templateId), parent, &s_dialogProc, 0);
    });
    _bModal = false;
    return result;
}

void Dialog::endDialog(INT_PTR result)
{
    EndDialog(hwnd(), result);
}

BOOL Dialog::onInitDialog()
{
    doDataExchange();
    return TRUE;
}

bool Dialog::ddxControl(int id, Wnd& control)
{
    if (control.hwnd() != nullptr)
        return false;
    return control.subclassWindow(getDlgItem(id));
}

LRESULT Dialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Returned directly, so the system sees onInitDialog's answer about the focus and not the
        // FALSE of s_dialogProc.
        return onInitDialog();
    case WM_COMMAND:
        // A button click, a menu, or the keys the dialog turns into IDOK and IDCANCEL.
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                onOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                onCancel();
                return 0;
            }
        }
        break;
    case WM_NCDESTROY:
        KeyboardNavigation::remove(hwnd());
        break;
    default:
        break;
    }
    return Wnd::windowProc(msg, wParam, lParam);
}

}  // namespace ui
