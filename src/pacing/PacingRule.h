#pragma once

// When a host's change reaches the screen
//
// A host may set parameters thousands of times a second, on any thread, the plug-in's GUI thread
// among them; the editor shares that thread with the host's own timers and messages, which
// Windows and Wine hand out only when nothing else waits. So a change never paints inside the
// host's call: it is gathered, and the editor's thread takes what gathered at its own pace.
//
//  1. A change marks what its window owes itself (PendingBits) and lists the window with the
//     editor's one tick (WaitingWindows). The user's own edits act at once; only changes from
//     other threads or from the host are gathered.
//  2. A quiet editor: the first change posts one wake message to the editor's window
//     (win/ChangeTick). The wake delivers what gathered: the change shows with the paint that
//     follows, one trip through the GUI thread's queue after the host's call.
//  3. Changes keep coming (the hold): they only gather, and the editor's one timer delivers for
//     every waiting window at once (HoldPacing). The next delivery comes s_costFactor times what
//     the last one cost with its painting after it started, never sooner than s_tickMs and never
//     later than s_longestGapMs. Every delivery, the wake's too, stops before a window whose last
//     delivery would carry it past s_roundBudgetMs; the windows it did not reach come first at
//     the next one. A window whose own work is many windows (a part list's rows after a
//     part-count change, an operator grid's windows after a new layout) does a step of it a round
//     and owes itself the rest, so no single message runs long whatever a change brings.
//  4. The senders stop: once they have been quiet a few times their recent pause (SenderCadence;
//     between s_leastQuietMs and s_mostQuietMs), the next tick delivers as soon as s_tickMs has
//     passed since the last delivery, and each tick after it until nothing is left: the last
//     values show by the later of the two (and a tick for each budget's worth of windows), once
//     the paint under way is done. A window about to paint takes what stopped senders left it
//     first (catchUp), so it paints the last values and not ones about to be replaced. A sender
//     on the editor's own thread (a host's bridge) cannot send while the editor paints: its quiet
//     counts only from the first tick after the painting that leaves the thread's queue empty (its
//     turn), else every paint would read as a stop and bring the next delivery forward, and the
//     host's thread would paint without end.
//  5. A tick that finds nothing ends the hold; the next change wakes the editor again.
//
// A window outside any editor (a panel of its own) runs the same rule with a tick of its own.
// The constants, with their units and why they are what they are:
struct PacingRule
{
    // ms: a frame of a 30 Hz display. The least time from one delivery's start to the next, and
    // the wait of the last values after a stop.
    static constexpr unsigned s_tickMs = 33;
    // ms: the delay of the tick after a delivery, a timer's least. A thread's paints come before
    // its timers, so that tick fires only once the delivery's painting is done, and measures it.
    static constexpr unsigned s_measureMs = 10;
    // ms: a measuring tick this much after its time was kept waiting by painting; a timer's own
    // jitter is less (Windows rounds timers to its 15.6 ms clock).
    static constexpr unsigned s_lateMs = 16;
    // ms: a tick this close before its time delivers rather than wait a timer's least again.
    static constexpr unsigned s_earlyMs = 8;
    // The next delivery waits this many times the last one's cost (its handler and its painting),
    // so a costly repaint leaves the host five sixths of its thread: its 50 ms timer keeps 18
    // ticks a second idle and 16.5 beside eight busy loops. At 5 a program change every 30 ms
    // left the host's timer 3 to 4 ticks a second.
    static constexpr unsigned s_costFactor = 6;
    // ms: the longest wait between deliveries, however long a paint takes: a change shows within
    // it even on a display that paints for seconds.
    static constexpr unsigned s_longestGapMs = 10000;
    // ms: no delivery starts that would carry a round past this by what the window's last one
    // took (the round's first always starts), the wake's and the last values' rounds too, so that
    // no single message of the editor holds the host's thread long; the windows left come first
    // at the next tick. A program change every 10 ms once kept single deliveries of the editor
    // for 250 ms.
    static constexpr unsigned s_roundBudgetMs = 16;
    // ms: the shortest quiet that reads as a stop: a host that automates every audio block pauses
    // a millisecond or two, and has stopped after a few.
    static constexpr unsigned s_leastQuietMs = 8;
    // ms: the longest: a stop is seen within it. A pause this long was a stop, and counts for
    // nothing in the memory of pauses.
    static constexpr unsigned s_mostQuietMs = 100;
    // A stop is a quiet this many times the senders' recent pauses: a host's slider dragged at the
    // mouse's pace, or program changes every few dozen milliseconds, must not read as a stop at
    // each pause, since a stop brings the next delivery forward.
    static constexpr unsigned s_pausesPerQuiet = 3;
    // The memory of a pause fades by 1/s_pauseFade at each burst that follows a pause, so a pause
    // counts for the next few dozen bursts. Changes made at one moment are one burst: a program
    // change sets hundreds at once and must not wipe the memory.
    static constexpr unsigned s_pauseFade = 16;
};
