#pragma once

#include <algorithm>
#include <cstdint>

// When a holding window (PendingBits) takes what gathered: the schedule of its ticks, from what
// its deliveries cost. A delivery costs more than its handler's own time: what it invalidated is
// painted afterwards, and on a slow display a re-laid operator grid paints for half a second and
// more. A thread's paints come before its timers, so a tick set for soon after a delivery fires
// only once that painting is done: when it fires late, the delivery cost all the time since it
// started (a paint shorter than a timer's jitter passes for none). The next delivery waits until s_costFactor
// times that cost has passed since the last one started, so the thread is left to the host's own timers and
// messages most of the time however long a paint takes. A tick that finds the senders quiet (no change since
// the last look) delivers as soon as a tick has passed, so the last values show as soon as the automation
// stops; the hold never ends sooner, so a window is posted at most one message a tick. The window
// looks twice a tick and takes two looks in a row without a change (a tick's quiet) for a stop:
// a host's slider dragged at the mouse's pace still reads as going on, and the last values
// follow a stop by a tick and a half at most, not two.
//
// Times in milliseconds of a monotonic clock, passed in by the window. The window's thread only.
class HoldPacing
{
public:
    static constexpr unsigned s_tickMs = 33;  // a frame of a 30 Hz display
    static constexpr unsigned s_lookMs = 16;  // between two looks for a change
    // The delay of the tick after a delivery, which measures its painting: a timer's least.
    static constexpr unsigned s_measureMs = 10;
    static constexpr unsigned s_costFactor = 5;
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
        _quietLooks = 0;
        return s_measureMs;
    }

    struct Step
    {
        bool bDeliver;    // take what gathered (or end the hold when nothing did)
        unsigned waitMs;  // otherwise: the time to the next tick
    };
    // A tick at now; bChanged: a change came since the last tick or delivery.
    Step tick(std::uint64_t now, bool bChanged)
    {
        if (!_bMeasured) {
            _bMeasured = true;
            _gapMs = gapAfter(now > _end + s_measureMs + s_lateMs ? now - _start : _end - _start);
        }
        _quietLooks = bChanged ? 0 : _quietLooks + 1;
        const std::uint64_t due = _start + (_quietLooks >= 2 ? s_tickMs : _gapMs);
        if (now + s_earlyMs >= due)
            return {true, 0};
        // The last look before the time it waits for comes at that time.
        const std::uint64_t wait = due - now < 2 * s_lookMs ? due - now : s_lookMs;
        return {false, static_cast<unsigned>(wait)};
    }

    // The gap measured after the last delivery (a tick until its first tick).
    unsigned gapMs() const { return _gapMs; }

private:
    std::uint64_t _start = 0;
    std::uint64_t _end = 0;
    unsigned _gapMs = s_tickMs;
    bool _bMeasured = true;
    int _quietLooks = 0;  // looks in a row that found no change
};
