#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// When a holding window (PendingBits) takes what gathered: the schedule of its ticks, from what
// its deliveries cost. A delivery costs more than its handler's own time: what it invalidated is
// painted afterwards, and on a slow display a re-laid operator grid paints for half a second and
// more. A thread's paints come before its timers, so a tick set for soon after a delivery fires
// only once that painting is done: when it fires late, the delivery cost all the time since it
// started (a paint shorter than a timer's jitter passes for none). The next delivery waits until s_costFactor
// times that cost has passed since the last one started, so the thread is left to the host's own timers and
// messages most of the time however long a paint takes. A tick that finds the senders quiet
// delivers as soon as a tick has passed since the last delivery, so the last values show as soon
// as the automation stops; the hold never ends sooner, so a window is posted at most one message a
// tick. Quiet is judged by the time of the last change, not by what a look saw: a paint keeps the
// window from looking, and a stop early in a long paint is then known for one when it ends. A
// host's slider dragged at the mouse's pace (a change every few milliseconds) still reads as going
// on.
//
// Times in milliseconds of a monotonic clock, passed in by the window. The window's thread only.
// What the senders do is read from SenderCadence.
class HoldPacing
{
public:
    static constexpr unsigned s_tickMs = 33;  // a frame of a 30 Hz display
    // The delay of the tick after a delivery, which measures its painting: a timer's least.
    static constexpr unsigned s_measureMs = 10;
    static constexpr unsigned s_costFactor = 6;
    static constexpr unsigned s_longestGapMs = 10000;
    // A tick this much after its time was kept waiting by painting (a timer's own jitter is less:
    // Windows rounds timers to its 15.6 ms clock).
    static constexpr unsigned s_lateMs = 16;
    // A tick this close before its time delivers rather than wait a timer's least delay again.
    static constexpr unsigned s_earlyMs = 8;

    // The least time from one delivery's start to the next one's after a delivery that kept the
    // thread busy for busyMs.
    static constexpr unsigned gapAfter(std::uint64_t busyMs)
    {
        return busyMs >= s_longestGapMs / s_costFactor
                   ? s_longestGapMs
                   : std::max(s_tickMs, static_cast<unsigned>(busyMs) * s_costFactor);
    }

    // A delivery ran from start to end: the time to its first tick.
    unsigned delivered(std::uint64_t start, std::uint64_t end)
    {
        _start = start;
        _end = std::max(start, end);
        _bMeasured = false;
        _gapMs = s_tickMs;
        return s_measureMs;
    }

    struct Step
    {
        bool bDeliver;    // take what gathered (or end the hold when nothing did)
        unsigned waitMs;  // otherwise: the time to the next tick
    };
    // A tick at now; lastChange: the time of the senders' last change (another thread's clock
    // read, which may be a little after now); quietMs: the quiet that reads as a stop.
    Step tick(std::uint64_t now, std::uint64_t lastChange, unsigned quietMs)
    {
        if (!_bMeasured) {
            _bMeasured = true;
            _gapMs = gapAfter(now > _end + s_measureMs + s_lateMs ? now - _start : _end - _start);
        }
        const bool bQuiet = now >= lastChange + quietMs;
        const std::uint64_t due = _start + (bQuiet ? s_tickMs : _gapMs);
        if (now + s_earlyMs >= due)
            return {true, 0};
        // While the senders go on, the next look comes when they would have been quiet long
        // enough, if no change comes before.
        const std::uint64_t next =
            bQuiet ? due : std::min(due, std::max(lastChange + quietMs, _start + s_tickMs));
        return {false, static_cast<unsigned>(next - now)};
    }

    // The gap measured after the last delivery (a tick until its first tick).
    unsigned gapMs() const { return _gapMs; }

private:
    std::uint64_t _start = 0;
    std::uint64_t _end = 0;
    unsigned _gapMs = s_tickMs;
    bool _bMeasured = true;
};

// When the senders of a holding window's changes (other threads) changed last, and how long they
// pause between changes while they go on, so that the window tells a stop from a pause: a stop is
// a quiet several times longer than their recent pauses. A host that automates every audio block
// pauses a block (a millisecond or two) and has stopped after a few; one dragging a slider at the
// mouse's pace, automating in large blocks or changing the program every few dozen milliseconds,
// pauses for tens of milliseconds and must not read as stopping at each, since a stop brings the
// next delivery forward: an editor repainted nearly whole at every program change would otherwise
// be repainted at every one, and the host's own timer would starve. Changes made at one moment
// are one burst (a program change sets hundreds of parameters at once), so only a change after a
// pause fades the memory of earlier pauses.
//
// Threads: changed on any thread (senders on several threads may lose each other's pause, which
// only shortens the memory of it); the rest on the window's thread. Lock-free.
class SenderCadence
{
public:
    static constexpr unsigned s_leastQuietMs = 8;
    static constexpr unsigned s_mostQuietMs = 100;  // never more: a stop is seen within it
    static constexpr unsigned s_pausesPerQuiet = 3;

    void changed(std::uint64_t nowMs)
    {
        const std::uint64_t last = _lastMs.exchange(nowMs, std::memory_order_relaxed);
        const std::uint64_t pause = nowMs > last ? nowMs - last : 0;
        if (pause == 0)
            return;  // the same burst
        // Sixteenths of a millisecond, fading by a sixteenth a burst: a pause counts for the next
        // few dozen bursts. A pause as long as a stop was one, and counts for nothing.
        unsigned recent = _recentPause16.load(std::memory_order_relaxed);
        recent -= recent / 16;
        if (pause < s_mostQuietMs)
            recent = std::max(recent, static_cast<unsigned>(pause) * 16);
        _recentPause16.store(recent, std::memory_order_relaxed);
    }

    std::uint64_t lastChangeMs() const { return _lastMs.load(std::memory_order_relaxed); }

    // The quiet after the last change that reads as a stop.
    unsigned stopQuietMs() const
    {
        const unsigned fromPauses = s_pausesPerQuiet * _recentPause16.load(std::memory_order_relaxed) / 16;
        return std::clamp(fromPauses, s_leastQuietMs, s_mostQuietMs);
    }

private:
    std::atomic<std::uint64_t> _lastMs{0};
    std::atomic<unsigned> _recentPause16{0};
};
