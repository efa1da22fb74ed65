#pragma once

#include "pacing/PacingRule.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

// When the senders of an editor's changes (other threads, or the host on any thread) changed
// last, and how long they pause between changes while they go on, so that the editor tells a stop
// from a pause: a stop is a quiet several times longer than their recent pauses (PacingRule says
// how many, and within which bounds). A host that automates every audio block pauses a block and
// has stopped after a few; one dragging a slider at the mouse's pace, automating in large blocks
// or changing the program every few dozen milliseconds pauses for tens of milliseconds, and must
// not read as stopping at each: a stop brings the next delivery forward, and an editor repainted
// nearly whole at every program change would starve the host's own timer. Changes made at one
// moment are one burst (a program change sets hundreds of parameters at once), so only a change
// after a pause fades the memory of earlier pauses.
//
// A sender on the editor's own thread (a host that calls the plug-in between its messages, as a
// bridge does) cannot change anything while the editor delivers or paints: its quiet during that
// time is the editor's doing, not a stop, so the last change says which thread made it.
//
// Threads: changed on any thread (senders on several threads may lose each other's pause, which
// only shortens the memory of it); the rest on the editor's thread. Lock-free.
class SenderCadence
{
public:
    // bOnEditorThread: the change was made on the editor's own thread.
    void changed(std::uint64_t nowMs, bool bOnEditorThread = false)
    {
        _bLastOnEditorThread.store(bOnEditorThread, std::memory_order_relaxed);
        const std::uint64_t last = _lastMs.exchange(nowMs, std::memory_order_relaxed);
        const std::uint64_t pause = nowMs > last ? nowMs - last : 0;
        if (pause == 0)
            return;  // the same burst
        // In 1/s_pauseFade of a millisecond, fading by that much a burst.
        unsigned recent = _recentPause.load(std::memory_order_relaxed);
        recent -= recent / PacingRule::s_pauseFade;
        if (pause < PacingRule::s_mostQuietMs)
            recent = std::max(recent, static_cast<unsigned>(pause) * PacingRule::s_pauseFade);
        _recentPause.store(recent, std::memory_order_relaxed);
    }

    std::uint64_t lastChangeMs() const { return _lastMs.load(std::memory_order_relaxed); }
    bool lastOnEditorThread() const { return _bLastOnEditorThread.load(std::memory_order_relaxed); }

    // The quiet after the last change that reads as a stop.
    unsigned stopQuietMs() const
    {
        const unsigned fromPauses = PacingRule::s_pausesPerQuiet *
                                    _recentPause.load(std::memory_order_relaxed) / PacingRule::s_pauseFade;
        return std::clamp(fromPauses, PacingRule::s_leastQuietMs, PacingRule::s_mostQuietMs);
    }

private:
    std::atomic<std::uint64_t> _lastMs{0};
    std::atomic<unsigned> _recentPause{0};
    std::atomic<bool> _bLastOnEditorThread{false};
};
