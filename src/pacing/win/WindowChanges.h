#pragma once

#include "pacing/win/PostedChanges.h"
#include "platform/ui/Wnd.h"

#include <windows.h>

#include <cstdint>
#include <utility>

// The one way a window joins the editor's tick: its changes from other threads gathered as
// PostedChanges says, with every step of the joining done here, where the window's own layers
// cannot skip one. As a tap on the window's messages (ui::MessageTap) it joins the tick of the
// editor the window is in (or its own) at each new window's first message, before any layer of
// the window sees it, and answers its own tick's wake and timer; the window's layers see
// ownMessage only when something sends it directly, with the meaning the window gives it.
//
// Threads: post on any thread; the rest on the window's thread. Made and destroyed with its
// window object, as a member of it.
class WindowChanges final : private ui::MessageTap
{
public:
    WindowChanges(ui::Wnd& window, UINT ownMessage, PostedChanges::Deliver deliver)
        : _window(window), _changes(ownMessage, std::move(deliver)), _ownMessage(ownMessage)
    {
        _window.addTap(*this);
    }
    ~WindowChanges() { _window.removeTap(*this); }
    WindowChanges(const WindowChanges&) = delete;
    WindowChanges& operator=(const WindowChanges&) = delete;

    // Gathers bits for the window (a snapshot of its handle: without a window nothing is gathered,
    // as a window re-reads everything when it is made).
    void post(std::uint32_t bits) { _changes.post(_window.hwnd(), bits); }
    // The same for the poster's own snapshot of the window's handle.
    void post(HWND h, std::uint32_t bits) { _changes.post(h, bits); }
    void catchUp() { _changes.catchUp(); }
    // From the window's delivery, which did only a step of its work (PostedChanges::owe).
    void owe(std::uint32_t bits) { _changes.owe(bits); }

private:
    bool tapMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (hWnd != _joined) {
            _changes.windowCreated(hWnd);
            _joined = hWnd;
        }
        if (msg == WM_NCDESTROY)
            _joined = nullptr;  // a later window may come with the same handle
        if ((msg != _ownMessage && msg != WM_TIMER) || !_changes.onMessage(msg, wParam, lParam))
            return false;
        result = msg == WM_TIMER ? 0 : TRUE;
        return true;
    }

    ui::Wnd& _window;
    PostedChanges _changes;
    UINT _ownMessage;
    HWND _joined = nullptr;  // the window whose tick the changes go to
};
