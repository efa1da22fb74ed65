#pragma once

#include "pacing/PacingRule.h"

#include <algorithm>
#include <cstdint>

// When the editor's tick delivers while changes keep coming (the hold of PacingRule's rule): the
// schedule of its ticks, from what its deliveries cost. A delivery costs more than its handler's
// own time: what it invalidated is painted afterwards, and on a slow display a re-laid operator
// grid paints for half a second and more. A thread's paints come before its timers, so a tick set
// for soon after a delivery fires only once that painting is done: when it fires late, the
// delivery cost all the time since it started (a paint shorter than a timer's jitter passes for
// none). The next delivery waits until s_costFactor times that cost has passed since the last one
// started, so the thread is left to the host's own timers and messages most of the time however
// long a paint takes. A tick that finds the senders quiet delivers as soon as a tick has passed
// since the last delivery, so the last values show as soon as the automation stops; the hold never
// ends sooner, so the editor takes at most one delivery a tick. Quiet is judged by the time of the
// senders' last change (SenderCadence), not by what a look saw: a paint keeps the editor from
// looking, and a stop early in a long paint is then known for one when it ends.
//
// Times in milliseconds of a monotonic clock, passed in by the caller. The editor's thread only.
class HoldPacing
{
public:
    // The least time from one delivery's start to the next one's after a delivery that kept the
    // thread busy for busyMs.
    static constexpr unsigned gapAfter(std::uint64_t busyMs)
    {
        return busyMs >= PacingRule::s_longestGapMs / PacingRule::s_costFactor
                   ? PacingRule::s_longestGapMs
                   : std::max(PacingRule::s_tickMs, static_cast<unsigned>(busyMs) * PacingRule::s_costFactor);
    }

    // A delivery ran from start to end: the time to its first tick.
    unsigned delivered(std::uint64_t start, std::uint64_t end)
    {
        _start = start;
        _end = std::max(start, end);
        _bMeasured = false;
        _gapMs = PacingRule::s_tickMs;
        return PacingRule::s_measureMs;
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
            _gapMs = gapAfter(now > _end + PacingRule::s_measureMs + PacingRule::s_lateMs ? now - _start
                                                                                          : _end - _start);
        }
        const bool bQuiet = now >= lastChange + quietMs;
        const std::uint64_t due = _start + (bQuiet ? PacingRule::s_tickMs : _gapMs);
        if (now + PacingRule::s_earlyMs >= due)
            return {true, 0};
        // While the senders go on, the next look comes when they would have been quiet long
        // enough, if no change comes before.
        const std::uint64_t next =
            bQuiet ? due : std::min(due, std::max(lastChange + quietMs, _start + PacingRule::s_tickMs));
        return {false, static_cast<unsigned>(next - now)};
    }

    // The gap measured after the last delivery (a tick until its first tick).
    unsigned gapMs() const { return _gapMs; }

private:
    std::uint64_t _start = 0;
    std::uint64_t _end = 0;
    unsigned _gapMs = PacingRule::s_tickMs;
    bool _bMeasured = true;
};
