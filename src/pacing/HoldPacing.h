#pragma once

#include "pacing/PacingRule.h"

#include <algorithm>
#include <cstdint>
#include <optional>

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
// looking, and a stop early in a long paint is then known for one when it ends. A sender on the
// editor's own thread is the exception: the paint kept it from sending too, so its quiet counts
// only from the first tick after the paint that leaves it its turn; else every costly paint would
// read as its stop and bring the next delivery forward, and the thread would paint without end.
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
        bool bDeliver;          // take what gathered (or end the hold when nothing did)
        unsigned waitMs;        // otherwise: the time to the next tick
        bool bStopped = false;  // the senders have stopped: the last values go out a tick apart
    };
    // A tick at now; lastChange: the time of the senders' last change (another thread's clock
    // read, which may be a little after now); quietMs: the quiet that reads as a stop.
    // bSenderOnThisThread: that change was made on this thread; bTurnNext: nothing else waits on
    // the thread, so a sender there has its turn once this tick is done.
    Step tick(std::uint64_t now, std::uint64_t lastChange, unsigned quietMs, bool bSenderOnThisThread = false,
              bool bTurnNext = true)
    {
        if (!_bMeasured) {
            _bMeasured = true;
            _busyUntil = now > _end + PacingRule::s_measureMs + PacingRule::s_lateMs ? now : _end;
            _gapMs = gapAfter(_busyUntil - _start);
        }
        if (bTurnNext && lastChange != _turnChange) {
            _turnChange = lastChange;
            _turnMs = now;
        }
        const bool bQuiet = hasStopped(now, lastChange, quietMs, bSenderOnThisThread);
        const std::uint64_t due = _start + (bQuiet ? PacingRule::s_tickMs : _gapMs);
        if (now + PacingRule::s_earlyMs >= due)
            return {true, 0, bQuiet};
        // While the senders go on, the next look comes when they would have been quiet long
        // enough, if no change comes before.
        const std::uint64_t quietFrom = quietSince(lastChange, bSenderOnThisThread).value_or(now);
        const std::uint64_t next =
            bQuiet ? due : std::min(due, std::max(quietFrom + quietMs, _start + PacingRule::s_tickMs));
        return {false, static_cast<unsigned>(next - now)};
    }

    // Whether senders whose last change came at lastChange read as stopped at now. A sender on
    // this thread could not change anything while the last delivery and its painting kept the
    // thread, nor while other messages did: its quiet counts only from a tick after which it had
    // its turn, and from the end of that painting.
    bool hasStopped(std::uint64_t now, std::uint64_t lastChange, unsigned quietMs,
                    bool bSenderOnThisThread) const
    {
        const std::optional<std::uint64_t> from = quietSince(lastChange, bSenderOnThisThread);
        return from.has_value() && now >= *from + quietMs;
    }

    // The gap measured after the last delivery (a tick until its first tick).
    unsigned gapMs() const { return _gapMs; }

private:
    // When the senders' quiet began, as far as it counts: for a sender on this thread, not before
    // the last delivery's painting ended and a tick gave it its turn after its last change (none
    // until then).
    std::optional<std::uint64_t> quietSince(std::uint64_t lastChange, bool bSenderOnThisThread) const
    {
        if (!bSenderOnThisThread)
            return lastChange;
        if (!_bMeasured || lastChange != _turnChange)
            return std::nullopt;
        return std::max({lastChange, _busyUntil, _turnMs});
    }

    std::uint64_t _start = 0;
    std::uint64_t _end = 0;
    std::uint64_t _busyUntil = 0;   // when the last delivery's painting was done, once measured
    std::uint64_t _turnChange = 0;  // the senders' last change as a tick that gave them a turn found it
    std::uint64_t _turnMs = 0;      // the first such tick
    unsigned _gapMs = PacingRule::s_tickMs;
    bool _bMeasured = true;
};
