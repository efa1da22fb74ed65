#include "pacing/HoldPacing.h"
#include "pacing/SenderCadence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The stop of senders that pause 8 ms between changes.
constexpr unsigned s_quiet = 24;

// The least time between two deliveries' starts after a delivery that kept the thread busy so
// long: a tick for a cheap one, six times the cost for a costly one, never more than 10 s.
TEST(HoldPacingTest, ACostlyDeliverySpacesTheNextBySixTimesItsCost)
{
    for (const auto& [busy, gap] : std::vector<std::pair<std::uint64_t, unsigned>>{
             {0, 33}, {5, 33}, {6, 36}, {100, 600}, {1665, 9990}, {1666, 10000}, {3600000, 10000}})
        EXPECT_EQ(HoldPacing::gapAfter(busy), gap) << busy << " ms";
}

// The steps of a window's ticks: the first, soon after a delivery, fires once the painting is
// done and counts the time until then as the delivery's cost; a cheap delivery keeps a tick a
// frame; senders without a change for a while have stopped and are served a tick after the last
// delivery, never sooner, however early in the painting they stopped.
TEST(HoldPacingTest, TheFirstTickMeasuresThePaintingAndQuietSendersAreServedAtOnce)
{
    HoldPacing pacing;
    EXPECT_EQ(pacing.delivered(1000, 1001), PacingRule::s_measureMs);
    HoldPacing::Step step = pacing.tick(1011, 1010, s_quiet);
    EXPECT_FALSE(step.bDeliver);
    EXPECT_EQ(step.waitMs, 22u) << "a cheap delivery: the next a tick after it";
    EXPECT_EQ(pacing.gapMs(), PacingRule::s_tickMs);
    EXPECT_TRUE(pacing.tick(1033, 1032, s_quiet).bDeliver);

    pacing.delivered(2000, 2002);
    step = pacing.tick(2800, 2800, s_quiet);
    EXPECT_FALSE(step.bDeliver) << "painted until 2800: the next waits";
    EXPECT_EQ(step.waitMs, s_quiet) << "a look when the senders would have been quiet";
    EXPECT_EQ(pacing.gapMs(), 4800u);
    EXPECT_FALSE(pacing.tick(2824, 2820, s_quiet).bDeliver);
    step = pacing.tick(6780, 6779, s_quiet);
    EXPECT_FALSE(step.bDeliver);
    EXPECT_EQ(step.waitMs, 20u) << "the look comes when the gap ends";
    EXPECT_TRUE(pacing.tick(6795, 6794, s_quiet).bDeliver) << "a timer's least delay early";
    EXPECT_EQ(pacing.gapMs(), 4800u) << "measured once a delivery";

    pacing.delivered(7000, 7001);
    EXPECT_FALSE(pacing.tick(7020, 7019, s_quiet).bDeliver) << "within a timer's jitter";
    EXPECT_EQ(pacing.gapMs(), PacingRule::s_tickMs) << "a paint that short passes for none";

    pacing.delivered(8000, 8001);
    EXPECT_TRUE(pacing.tick(8600, 8100, s_quiet).bDeliver)
        << "stopped early in the painting: the last values now";

    pacing.delivered(9000, 9001);
    step = pacing.tick(9600, 9590, s_quiet);
    EXPECT_FALSE(step.bDeliver) << "stopped just now, or a pause";
    EXPECT_EQ(step.waitMs, 14u);
    step = pacing.tick(9614, 9610, s_quiet);
    EXPECT_FALSE(step.bDeliver) << "a slider dragged at the mouse's pace goes on";
    EXPECT_EQ(step.waitMs, 20u);
    EXPECT_TRUE(pacing.tick(9634, 9610, s_quiet).bDeliver) << "quiet long enough";

    pacing.delivered(10000, 10001);
    step = pacing.tick(10011, 9000, s_quiet);
    EXPECT_FALSE(step.bDeliver) << "quiet, but a window holds a tick at least";
    EXPECT_EQ(step.waitMs, 22u);
    EXPECT_TRUE(pacing.tick(10033, 9000, s_quiet).bDeliver);

    pacing.delivered(11000, 11001);
    step = pacing.tick(11011, 11012, s_quiet);
    EXPECT_FALSE(step.bDeliver) << "a change stamped by a clock read just after the look's";
    EXPECT_EQ(step.waitMs, 22u);
}

// A window whose every delivery paints for `paintMs`, its senders changing until `stopMs`, on a
// thread that runs the window's timer only once the painting is done, as Windows orders a
// thread's messages: the share of the thread the deliveries take while the senders go on, and
// when the window is painted with the last values after they stop. Senders change without pause
// (everyMs 0), a stop read after s_quiet; or in bursts of a few hundred changes every everyMs (a
// program change sets every parameter at once), a stop read as their cadence says. A sender on the
// window's own thread (bOnThread: a host's bridge) changes only while the thread is not painting.
struct PacedRun
{
    double busyShare = 0.0;
    std::uint64_t lastShownMs = 0;
    int deliveries = 0;
};

PacedRun simulate(std::uint64_t paintMs, std::uint64_t stopMs, std::uint64_t everyMs = 0,
                  bool bOnThread = false)
{
    constexpr std::uint64_t handlerMs = 1;
    constexpr int burst = 300;
    HoldPacing pacing;
    SenderCadence cadence;
    std::uint64_t lastTakeMs = 0;
    std::uint64_t paintedUntil = 0;
    // The time of the senders' last change at `now`.
    const auto lastChange = [&](std::uint64_t now) {
        const std::uint64_t until = std::min(bOnThread && now <= paintedUntil ? lastTakeMs : now, stopMs);
        return everyMs == 0 ? until : until - until % everyMs;
    };
    std::uint64_t fedMs = 0;  // the bursts up to here reached the cadence
    for (int k = 0; k < burst; ++k)
        cadence.changed(0);
    PacedRun run;
    std::uint64_t busyUntilStop = 0;
    auto deliver = [&](std::uint64_t now) {
        ++run.deliveries;
        lastTakeMs = now;
        const std::uint64_t painted = now + handlerMs + paintMs;
        paintedUntil = painted;
        busyUntilStop += std::min(painted, stopMs) - std::min(now, stopMs);
        run.lastShownMs = painted;
        // The first tick is set when the handler returns and fires once the painting is done.
        return std::max(painted, now + handlerMs + pacing.delivered(now, now + handlerMs));
    };
    // The first change posts; the message is handled at once.
    std::uint64_t tickAt = deliver(0);
    for (;;) {
        const std::uint64_t now = tickAt;
        const bool bPending = lastChange(now) > lastTakeMs;
        for (; everyMs != 0 && fedMs + everyMs <= lastChange(now); fedMs += everyMs)
            for (int k = 0; k < burst; ++k)
                cadence.changed(fedMs + everyMs);
        const HoldPacing::Step step =
            pacing.tick(now, lastChange(now), everyMs == 0 ? s_quiet : cadence.stopQuietMs(), bOnThread);
        if (!step.bDeliver) {
            tickAt = now + step.waitMs;
            continue;
        }
        if (!bPending) {
            // A tick without changes ends the hold: the senders' next change wakes the window, and
            // the wake delivers at once.
            const std::uint64_t next = everyMs == 0 ? now : (now / everyMs + 1) * everyMs;
            if (next >= stopMs)
                break;
            tickAt = deliver(next);
            continue;
        }
        tickAt = deliver(now);
    }
    run.busyShare = static_cast<double>(busyUntilStop) / static_cast<double>(stopMs);
    return run;
}

// However long its paints, the window leaves the thread to the host most of the time, and the last
// values follow a stop. A sender on the window's own thread could not change anything while the
// thread painted: that quiet is no stop, or each paint would bring the next delivery forward and
// the thread would paint without end; its stop is read a quiet after the thread was free again.
TEST(HoldPacingTest, HowEverLongAPaintTakesTheThreadIsFreeMostOfTheTimeAndTheLastValuesFollowAStop)
{
    for (const bool bOnThread : {false, true})
        for (const std::uint64_t paint : {0u, 10u, 40u, 150u, 600u, 1200u}) {
            const std::uint64_t stop = 30000;
            const PacedRun run = simulate(paint, stop, 0, bOnThread);
            const char* sender = bOnThread ? " (a sender on the window's thread)" : "";
            // A paint within a timer's jitter passes for none: a third of the thread in bursts far
            // shorter than a host's timer period; a longer paint leaves the rest to the host (but
            // for the one whose gap the stop cut short).
            const double lastPaintShare = static_cast<double>(paint) / static_cast<double>(stop);
            EXPECT_LE(run.busyShare,
                      paint >= 40 ? 1.0 / PacingRule::s_costFactor + 0.01 + lastPaintShare : 0.34)
                << paint << " ms paints" << sender;
            // Whatever painting was under way, the senders' quiet and the rest of a tick, all from
            // the stop at once (a quiet after that painting for a sender on the thread), then one
            // delivery with its paint.
            const std::uint64_t wait = std::max<std::uint64_t>({paint + 1, s_quiet, PacingRule::s_tickMs}) +
                                       (bOnThread ? s_quiet : 0);
            EXPECT_LE(run.lastShownMs, stop + wait + 1 + paint) << paint << " ms paints" << sender;
            if (paint <= 10) {
                EXPECT_GE(run.deliveries, static_cast<int>(stop / (PacingRule::s_tickMs + paint + 1)) - 1)
                    << "a cheap window follows every tick" << sender;
            }
        }
}

// A host that changes the program every 30 ms repaints nearly the whole editor each time: its
// pauses are no stops, so the deliveries keep their spacing by cost, and the last program shows
// once the longest quiet has passed.
TEST(HoldPacingTest, BurstsAtASteadyCadenceArePacedByTheirCostAndNotTakenForStops)
{
    for (const auto& [every, paint] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {30, 130}, {30, 40}, {16, 130}, {1, 130}, {60, 130}}) {
        const std::uint64_t stop = 30000;
        const PacedRun run = simulate(paint, stop, every);
        const double lastPaintShare = static_cast<double>(paint) / static_cast<double>(stop);
        EXPECT_LE(run.busyShare, 1.0 / PacingRule::s_costFactor + 0.01 + lastPaintShare)
            << paint << " ms paints, a burst every " << every << " ms";
        const std::uint64_t wait =
            std::max<std::uint64_t>({paint + 1, PacingRule::s_mostQuietMs, PacingRule::s_tickMs});
        EXPECT_LE(run.lastShownMs, stop + wait + 1 + paint)
            << paint << " ms paints, a burst every " << every << " ms";
    }
}

// A stop is a quiet a few times longer than the senders' recent pauses: a host automating every
// block of a millisecond or two has stopped after a few, a slider dragged at the mouse's pace,
// automation in large blocks or a program change every 30 ms only after a longer quiet, never
// over a tenth of a second; a pause as long as a stop counts for none, and a long pause is
// forgotten after a few dozen bursts. A burst of changes at one moment (a program change sets
// hundreds of parameters) forgets nothing.
TEST(SenderCadenceTest, AStopIsAQuietAFewTimesTheSendersRecentPauses)
{
    for (const auto& [everyMs, quiet] :
         std::vector<std::pair<unsigned, unsigned>>{{0, PacingRule::s_leastQuietMs},
                                                    {1, 8},
                                                    {2, 8},
                                                    {5, 15},
                                                    {7, 21},
                                                    {16, 48},
                                                    {30, 90},
                                                    {40, 100}}) {
        for (const int burst : {1, 400}) {
            SenderCadence cadence;
            std::uint64_t t = 1000;
            for (int i = 0; i < 100; ++i, t += everyMs)
                for (int k = 0; k < burst; ++k)
                    cadence.changed(t);
            EXPECT_EQ(cadence.stopQuietMs(), quiet)
                << "a burst of " << burst << " every " << everyMs << " ms";
            EXPECT_EQ(cadence.lastChangeMs(), t - everyMs);
        }
    }

    SenderCadence cadence;
    cadence.changed(1000);
    cadence.changed(1006);
    EXPECT_EQ(cadence.stopQuietMs(), 18u);
    cadence.changed(3000);
    EXPECT_EQ(cadence.stopQuietMs(), 16u) << "a stop and a new start: no pause, the last one fading";
    std::uint64_t t = 3000;
    for (int i = 0; i < 30; ++i)
        cadence.changed(++t);
    EXPECT_EQ(cadence.stopQuietMs(), PacingRule::s_leastQuietMs) << "forgotten";
    cadence.changed(t - 5);
    EXPECT_EQ(cadence.stopQuietMs(), PacingRule::s_leastQuietMs) << "a clock read before the last one's";
}

}  // namespace
