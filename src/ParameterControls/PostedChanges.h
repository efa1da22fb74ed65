#pragma once

#include "Parameters/HoldPacing.h"
#include "Parameters/PendingBits.h"

#include <windows.h>

#include <chrono>
#include <cstdint>

// A window's changes made on other threads, gathered as PendingBits describes: one posted message
// for the first change of a quiet window, then at most one delivery a tick while changes keep
// coming. The tick is a timer of the window that runs only while it holds; its id is this object's
// address, so it is never another timer's of the window. Each delivery is timed with the painting
// it caused, and a costly one spaces the next (HoldPacing). Each change is timed (SenderCadence), so
// that the window tells senders that go on from senders that stopped.
//
// Threads: post on any thread; the rest on the window's thread.
class PostedChanges
{
public:
    // Posts msg to h unless a message is on its way or the window holds; bits join the pending
    // ones either way. Without a window nothing is marked: a window re-reads everything when it is
    // created.
    void post(HWND h, std::uint32_t bits, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (h == nullptr)
            return;
        _cadence.changed(nowMs());
        if (_pending.mark(bits) && !PostMessageA(h, msg, wParam, lParam))
            _pending.forget();
    }
    // WM_CREATE: a message posted to an earlier window of the object was never handled.
    void windowCreated() { _pending.forget(); }
    // The posted message, handled by window h: deliver(bits) gets the pending bits with the
    // message's own; the hold starts.
    template <typename F> void onPosted(HWND h, std::uint32_t messageBits, F&& deliver)
    {
        const unsigned tickMs = deliverTimed(_pending.takeAndHold() | messageBits, deliver);
        if (SetTimer(h, timerId(), tickMs, nullptr) == 0)
            if (const std::uint32_t rest = _pending.release(); rest != 0)
                deliverTimed(rest, deliver);
    }
    // WM_TIMER of window h: false for another timer. At a tick that is due, deliver(bits) gets what
    // gathered; a tick without changes ends the hold and its timer.
    template <typename F> bool onTimer(HWND h, WPARAM id, F&& deliver)
    {
        if (id != timerId())
            return false;
        const HoldPacing::Step step = _pacing.tick(nowMs(), _cadence.lastChangeMs(), _cadence.stopQuietMs());
        if (!step.bDeliver) {
            SetTimer(h, id, step.waitMs, nullptr);
            return true;
        }
        const std::uint32_t bits = _pending.takeAtTick();
        if (bits == 0) {
            KillTimer(h, id);
            return true;
        }
        SetTimer(h, id, deliverTimed(bits, deliver), nullptr);
        return true;
    }
    // A paint of the window is about to start while it holds: when the senders have stopped since
    // the last delivery, what they left is delivered first, so that the paint shows the last values
    // rather than ones about to be replaced (a re-laid window painted for nothing, then laid out and
    // painted again, could keep the last values waiting for two paints). Once a delivery, so that
    // senders that pause between bursts cannot keep the window's paints starting over.
    template <typename F> void catchUp(F&& deliver)
    {
        if (_bCaughtUp || !_pending.isHeld() || !_pending.isPending() ||
            nowMs() < _cadence.lastChangeMs() + _cadence.stopQuietMs())
            return;
        _bCaughtUp = true;
        // The hold goes on: the tick due measures the delivery with this one and its painting.
        deliver(_pending.takeAndHold());
    }
    bool isHeld() const { return _pending.isHeld(); }

private:
    UINT_PTR timerId() const { return reinterpret_cast<UINT_PTR>(this); }

    static std::uint64_t nowMs()
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

    // The time to the next tick.
    template <typename F> unsigned deliverTimed(std::uint32_t bits, F& deliver)
    {
        _bCaughtUp = false;
        const std::uint64_t start = nowMs();
        deliver(bits);
        return _pacing.delivered(start, nowMs());
    }

    PendingBits _pending;
    HoldPacing _pacing;
    SenderCadence _cadence;
    bool _bCaughtUp = false;
};
