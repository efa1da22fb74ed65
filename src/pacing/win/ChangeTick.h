#pragma once

#include "pacing/WaitingWindows.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

// The one tick that serves every window of an editor waiting for changes made on other threads
// (WaitingWindows): one posted message wakes it, one timer of its host window paces it, so that
// however many windows a host's automation reaches, the editor's thread takes a wake and a timer
// message, and the host's own timer and messages keep their turn. The host window routes its
// messages here first (onMessage); while it has no window, changes only gather, and the window's
// creation (setHost) delivers them.
//
// Threads: arrive on any thread; the rest on the host window's thread.
class ChangeTick
{
public:
    // wakeMessage: the message posted to the host window to wake the tick (its wParam the tick's
    // address, so that a window hosting more than one tells them apart).
    explicit ChangeTick(UINT wakeMessage);
    ~ChangeTick();
    ChangeTick(const ChangeTick&) = delete;
    ChangeTick& operator=(const ChangeTick&) = delete;

    // The window whose messages drive the tick (null while there is none). Changes gathered while
    // there was none are delivered at once.
    void setHost(HWND host);
    HWND host() const { return _host.load(std::memory_order_acquire); }

    // Any thread.
    void arrive(WaitingWindows::Entry& entry, std::uint32_t bits);
    // The host window's thread, from a delivery that did a step of its work: the rest comes at
    // the next round (WaitingWindows::owe).
    void owe(WaitingWindows::Entry& entry, std::uint32_t bits);

    // The host window's wake message and timer: true when the message was the tick's.
    bool onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // A safety net on a timer of the host's own: serves what a wake that could not be posted left.
    void poll();
    void catchUp(WaitingWindows::Entry& entry) { _windows.catchUp(entry); }
    void leave(WaitingWindows::Entry& entry) { _windows.leave(entry); }
    bool isRunning() const { return _windows.isRunning(); }
    bool isQuiet() const { return _windows.isQuiet(); }

    static std::uint64_t nowMs();

private:
    UINT_PTR timerId() const { return reinterpret_cast<UINT_PTR>(this); }
    void runFor(unsigned waitMs);
    void wake();

    WaitingWindows _windows{&ChangeTick::nowMs};
    std::atomic<HWND> _host{nullptr};
    std::atomic<DWORD> _hostThread{0};  // the host window's thread: its senders wait for its paints
    UINT _wakeMessage;
};

// A window that hosts the tick of the windows inside it: a window waiting for changes finds the
// nearest such ancestor when it is created.
class ChangeTickHost
{
public:
    virtual ChangeTick& changeTick() = 0;

    // The tick of the nearest ancestor of window that hosts one; null when none does.
    static ChangeTick* findFor(HWND window);

protected:
    ~ChangeTickHost() = default;
};
