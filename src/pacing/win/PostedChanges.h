#pragma once

#include "pacing/PendingBits.h"
#include "pacing/WaitingWindows.h"
#include "pacing/win/ChangeTick.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// A window's changes made on other threads (or by the host on any thread), gathered as
// WaitingWindows describes and delivered by the tick of the editor the window is in (ChangeTick):
// one wake for the first change of a quiet editor, then at most one delivery a tick for every
// waiting window at once while changes keep coming. A window outside any editor (a panel of its
// own) runs a tick of its own, woken by its own message (ownMessage, with the tick's address as
// wParam) and paced by its own timer.
//
// Threads: post on any thread; the rest on the window's thread.
class PostedChanges final : public WaitingWindows::Entry
{
public:
    using Deliver = std::function<void(std::uint32_t bits)>;

    PostedChanges(UINT ownMessage, Deliver deliver) : _ownMessage(ownMessage), _deliver(std::move(deliver)) {}
    ~PostedChanges()
    {
        if (ChangeTick* pTick = _pTick.load(std::memory_order_acquire))
            pTick->leave(*this);
    }

    // Gathers bits for window h (the poster's snapshot of it). Without a window nothing is
    // gathered: a window re-reads everything when it is created.
    void post(HWND h, std::uint32_t bits)
    {
        if (h == nullptr)
            return;
        if (ChangeTick* pTick = _pTick.load(std::memory_order_acquire))
            pTick->arrive(*this, bits);
        else if (IsWindowVisible(h))
            // Shown, so past its WM_CREATE (a window being created is not visible yet, and reads
            // everything once created): its owner never called windowCreated, and the change
            // cannot reach it. Counted so that tests see it.
            s_unjoinedPosts.fetch_add(1, std::memory_order_relaxed);
    }
    // From the window's delivery, which did only a step of its work: bits are delivered again at
    // the next round of the tick, so that no single message of the editor runs long.
    void owe(std::uint32_t bits)
    {
        if (ChangeTick* pTick = _pTick.load(std::memory_order_acquire); pTick != nullptr && IsWindow(_window))
            pTick->owe(*this, bits);
    }
    // Changes posted to a shown window that never joined a tick (its WM_CREATE did not reach
    // windowCreated): each one lost. Always 0 in a sound build.
    static unsigned unjoinedPosts() { return s_unjoinedPosts.load(std::memory_order_relaxed); }
    // WM_CREATE of window h: it joins the tick of the editor it is in (or its own). What was
    // gathered for an earlier window of the object is dropped: the new one reads everything.
    void windowCreated(HWND h)
    {
        ChangeTick* pTick = ChangeTickHost::findFor(h);
        if (pTick == nullptr) {
            if (_pOwnTick == nullptr)
                _pOwnTick = std::make_unique<ChangeTick>(_ownMessage);
            pTick = _pOwnTick.get();
            pTick->setHost(h);
        }
        if (ChangeTick* pOld = _pTick.load(std::memory_order_acquire))
            pOld->leave(*this);
        _window = h;
        _pTick.store(pTick, std::memory_order_release);
    }
    // The window's own tick's wake and timer messages: true when msg was one of them. Another
    // ownMessage is the caller's own (sent directly).
    bool onMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return _pOwnTick != nullptr && _pOwnTick->onMessage(msg, wParam, lParam);
    }
    // A paint of the window, or of one that shows its state, is about to start: what senders that
    // have stopped left is delivered first (WaitingWindows::catchUp).
    void catchUp()
    {
        if (ChangeTick* pTick = _pTick.load(std::memory_order_acquire))
            pTick->catchUp(*this);
    }
    // The tick serving the window holds (changes gather until its next round).
    bool isHeld() const
    {
        const ChangeTick* pTick = _pTick.load(std::memory_order_acquire);
        return pTick != nullptr && pTick->isRunning();
    }

protected:
    // A window that went meanwhile drops what gathered: its next one reads everything.
    void deliver(std::uint32_t bits) override
    {
        if (IsWindow(_window))
            _deliver(bits);
    }

private:
    UINT _ownMessage;
    Deliver _deliver;
    HWND _window = nullptr;  // the window's thread
    std::atomic<ChangeTick*> _pTick{nullptr};
    std::unique_ptr<ChangeTick> _pOwnTick;
    inline static std::atomic<unsigned> s_unjoinedPosts{0};
};
