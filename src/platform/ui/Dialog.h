#pragma once

#include "platform/ui/Wnd.h"

// A dialog made from a DIALOGEX template of the module's resources, as our class layer's window
// object: modeless (create) or modal (doModal); top-level, or a child where the template says
// DS_CONTROL | WS_CHILD. The dialog's window is of the system's dialog class, so what the object
// does not handle gets the system's dialog processing: WM_CLOSE becomes IDCANCEL, Enter the
// default button (DM_GETDEFID), Tab moves between the tab stops.
//
// WM_INITDIALOG runs onInitDialog, whose base runs doDataExchange, where a dialog binds its
// template's items to its member objects with ddxControl (the item's window is subclassed into
// the object, which then behaves as its class; its preSubclassWindow runs). IDOK and IDCANCEL
// run onOK and onCancel, which end the dialog by default.
//
// A modeless dialog gets its keys (Escape, Enter, Tab) through KeyboardNavigation while it lives,
// since a host's message loop does not ask it. GUI thread only.
namespace ui {

class Dialog : public Wnd
{
public:
    // Modeless: false when the template is missing or the dialog refused to be made.
    bool create(UINT templateId, HWND parent);
    // Modal: runs until endDialog and answers its result; -1 when the dialog cannot be made.
    INT_PTR doModal(UINT templateId, HWND parent);
    // A modal dialog's loop ends with result; a modeless one is hidden (as the system does).
    void endDialog(INT_PTR result);
    bool isModal() const { return _bModal; }

    // The template item with that id, or null.
    HWND getDlgItem(int id) const { return GetDlgItem(hwnd(), id); }

protected:
    // Answers whether the system should give the focus to the first tab stop.
    virtual BOOL onInitDialog();
    virtual void doDataExchange() {}
    // Binds template item id to the object: false when there is no such item or the object
    // already has a window.
    bool ddxControl(int id, Wnd& control);
    virtual void onOK() { endDialog(IDOK); }
    virtual void onCancel() { endDialog(IDCANCEL); }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    static INT_PTR CALLBACK s_dialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    bool _bModal = false;
};

}  // namespace ui
