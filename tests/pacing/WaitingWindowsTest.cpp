#include "pacing/WaitingWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::uint64_t s_now = 1000;
std::uint64_t fakeNow()
{
    return s_now;
}

// A window's share that records what reached it, and may cost time or act when it does.
class Window final : public WaitingWindows::Entry
{
public:
    std::vector<std::uint32_t> deliveries;
    std::function<void()> onDeliver;
    ~Window() = default;

protected:
    void deliver(std::uint32_t bits) override
    {
        deliveries.push_back(bits);
        if (onDeliver)
            onDeliver();
    }
};

// The editor-wide round, step by step: the first change of a quiet editor asks for one wake; the
// wake serves every window that gathered; while the hold lasts changes only gather (no more wakes)
// and the next tick serves them all at once; a tick that finds nothing ends the hold, and the next
// change wakes again.
TEST(WaitingWindowsTest, OneWakeThenOneRoundATickForEveryWaitingWindow)
{
    s_now = 1000;
    WaitingWindows windows(&fakeNow);
    Window a, b, c;
    EXPECT_TRUE(windows.arrive(a, 1u << 2)) << "a quiet editor is woken";
    EXPECT_FALSE(windows.arrive(b, 1u << 0)) << "one wake on its way serves all";
    EXPECT_FALSE(windows.arrive(a, 1u << 1));
    EXPECT_FALSE(windows.tick().bRunning) << "no tick before the wake";
    windows.woken();
    EXPECT_EQ(a.deliveries, (std::vector<std::uint32_t>{0b110}));
    EXPECT_EQ(b.deliveries, (std::vector<std::uint32_t>{0b1}));
    EXPECT_TRUE(windows.isRunning());

    EXPECT_FALSE(windows.arrive(a, 1u << 3)) << "held: gathered for the tick";
    EXPECT_FALSE(windows.arrive(c, 1u << 4)) << "a newcomer waits for the tick too";
    s_now += 40;
    WaitingWindows::Step step = windows.tick();
    EXPECT_TRUE(step.bRunning);
    EXPECT_EQ(a.deliveries.back(), 1u << 3);
    EXPECT_EQ(c.deliveries, (std::vector<std::uint32_t>{1u << 4}));
    EXPECT_EQ(b.deliveries.size(), 1u) << "nothing new for b";
    EXPECT_EQ(windows.listedCount(), 2u) << "b's hold ended";

    s_now += 40;
    step = windows.tick();
    step = windows.tick();
    EXPECT_FALSE(step.bRunning) << "a quiet round ends the hold";
    EXPECT_EQ(windows.listedCount(), 0u);
    EXPECT_TRUE(windows.arrive(b, 1u)) << "quiet again: the next change wakes";
}

// While the senders go on, a tick's round stops once it has spent its budget, so no single message
// runs long, and the windows it did not reach come first at the next one; once they have stopped,
// the round delivers whole, so the last values show together. A window that goes during a round (a
// delivery that removes a part row) is skipped, never called.
TEST(WaitingWindowsTest, ARoundKeepsToItsBudgetWhileSendersGoOnAndSkipsWindowsThatWent)
{
    s_now = 5000;
    WaitingWindows windows(&fakeNow);
    std::array<Window, 5> w;
    Window goingOn;  // a sender still changing it at every tick
    // The tick that measures the last round, then the one due after it.
    const auto tickWithSendersGoingOn = [&] {
        s_now += PacingRule::s_measureMs;
        windows.arrive(goingOn, 1u);
        windows.tick();
        s_now += 300;
        windows.arrive(goingOn, 1u);
        return windows.tick();
    };
    for (Window& each : w)
        windows.arrive(each, 1u);
    windows.woken();
    ASSERT_EQ(w[4].deliveries.size(), 1u);
    for (Window& each : w) {
        each.onDeliver = [] { s_now += 7; };
        each.deliveries.clear();
        windows.arrive(each, 1u);
    }
    w[1].onDeliver = [&, bLeft = false]() mutable {
        s_now += 7;
        if (!std::exchange(bLeft, true))
            windows.leave(w[2]);
    };
    EXPECT_TRUE(tickWithSendersGoingOn().bRunning);
    EXPECT_EQ(w[0].deliveries.size(), 1u);
    EXPECT_EQ(w[1].deliveries.size(), 1u);
    EXPECT_TRUE(w[2].deliveries.empty()) << "left during the round";
    EXPECT_EQ(w[3].deliveries.size(), 1u) << "within the budget";
    EXPECT_TRUE(w[4].deliveries.empty()) << "past the budget: the next round";

    windows.arrive(w[2], 1u);
    windows.arrive(w[0], 2u);
    EXPECT_TRUE(tickWithSendersGoingOn().bRunning);
    EXPECT_EQ(w[4].deliveries.size(), 1u) << "the one left over comes first";
    EXPECT_EQ(w[0].deliveries.back(), 2u);

    for (Window& each : w)
        windows.arrive(each, 4u);
    s_now += 200;
    EXPECT_TRUE(windows.tick().bRunning);
    const auto showingLast = [&] {
        return std::count_if(w.begin(), w.end(), [](const Window& each) {
            return !each.deliveries.empty() && (each.deliveries.back() & 4u) != 0;
        });
    };
    EXPECT_LT(showingLast(), 5) << "stopped: the round still keeps to its budget";
    for (int tick = 0; tick < 3; ++tick) {
        s_now += PacingRule::s_tickMs;
        windows.tick();
    }
    EXPECT_EQ(showingLast(), 5) << "stopped: the rest of the last values over the next ticks";
}

// The wake's round keeps to the budget too: what a quiet editor gathered for many costly windows
// shows over the next ticks, never in one long message.
TEST(WaitingWindowsTest, TheWakesRoundKeepsToItsBudget)
{
    s_now = 40000;
    WaitingWindows windows(&fakeNow);
    std::array<Window, 5> w;
    for (Window& each : w) {
        windows.arrive(each, 1u);
        each.onDeliver = [] { s_now += 7; };
    }
    windows.woken();
    EXPECT_TRUE(w[4].deliveries.empty()) << "past the budget: the next round";
    s_now += PacingRule::s_tickMs;
    EXPECT_TRUE(windows.tick().bRunning);
    EXPECT_EQ(w[4].deliveries.size(), 1u);
}

// A round does not start a window's delivery when what its last one took would carry the round
// past the budget (checking only the time already spent let a costly last delivery run its whole
// length over it), and the first window of a round is served however costly.
TEST(WaitingWindowsTest, ARoundLeavesAWindowWhoseLastDeliveryWouldCarryItPastTheBudget)
{
    s_now = 50000;
    WaitingWindows windows(&fakeNow);
    Window costly, quick;
    costly.onDeliver = [] { s_now += 30; };
    quick.onDeliver = [] { s_now += 10; };
    ASSERT_TRUE(windows.arrive(costly, 1u));
    windows.arrive(quick, 1u);
    windows.woken();
    ASSERT_EQ(costly.deliveries.size(), 1u) << "a round's first goes, however long it takes";
    ASSERT_TRUE(quick.deliveries.empty());

    windows.arrive(costly, 2u);
    s_now += 1000;
    EXPECT_TRUE(windows.tick().bRunning);
    EXPECT_EQ(quick.deliveries.size(), 1u);
    EXPECT_EQ(costly.deliveries.size(), 1u) << "10 ms spent and its 30 would pass the budget";
    s_now += 1000;
    EXPECT_TRUE(windows.tick().bRunning);
    EXPECT_EQ(costly.deliveries, (std::vector<std::uint32_t>{1u, 2u})) << "the next round's first";
}

// Before a paint, a window whose senders stopped gets what they left at once, but only once a
// round; senders still going leave it to the tick.
TEST(WaitingWindowsTest, ACatchUpBeforeAPaintServesAWindowOnceTheSendersStopped)
{
    s_now = 9000;
    WaitingWindows windows(&fakeNow);
    Window grid;
    windows.arrive(grid, 1u);
    windows.woken();
    windows.arrive(grid, 2u);
    windows.catchUp(grid);
    EXPECT_EQ(grid.deliveries.size(), 1u) << "the sender may go on";
    s_now += PacingRule::s_mostQuietMs;
    windows.catchUp(grid);
    EXPECT_EQ(grid.deliveries.back(), 2u);
    windows.arrive(grid, 4u);
    s_now += PacingRule::s_mostQuietMs;
    windows.catchUp(grid);
    EXPECT_EQ(grid.deliveries.back(), 2u) << "once a round";
    s_now += 100;
    windows.tick();
    EXPECT_EQ(grid.deliveries.back(), 4u);
}

// A window whose hold ended after it caught up (a round found nothing new for it) catches up again
// at its next change: once a round, not once for good.
TEST(WaitingWindowsTest, ACatchUpServesAgainOnceTheWindowsHoldHasEnded)
{
    s_now = 20000;
    WaitingWindows windows(&fakeNow);
    Window grid, other;
    windows.arrive(grid, 1u);
    windows.arrive(other, 1u);
    windows.woken();
    windows.arrive(grid, 2u);
    s_now += PacingRule::s_mostQuietMs;
    windows.catchUp(grid);
    ASSERT_EQ(grid.deliveries.back(), 2u);
    windows.arrive(other, 2u);
    s_now += PacingRule::s_mostQuietMs;
    windows.tick();
    ASSERT_TRUE(windows.isRunning()) << "the other window keeps the hold";
    ASSERT_EQ(windows.listedCount(), 1u) << "the grid's hold ended";
    windows.arrive(grid, 4u);
    s_now += PacingRule::s_mostQuietMs;
    windows.catchUp(grid);
    EXPECT_EQ(grid.deliveries.back(), 4u) << "a paint after the senders stopped shows the last change";
}

// A delivery that did only a step of its work (a part list bringing a row in step) owes the rest to
// the next round: a step a round, the hold going on until the work is done.
TEST(WaitingWindowsTest, WorkOwedByADeliveryComesAStepARound)
{
    s_now = 30000;
    WaitingWindows windows(&fakeNow);
    Window list;
    int stepsLeft = 3;
    list.onDeliver = [&] {
        if (--stepsLeft > 0) {
            EXPECT_FALSE(windows.owe(list, 1u)) << "owed within the hold: no wake";
        }
    };
    EXPECT_TRUE(windows.isQuiet());
    ASSERT_TRUE(windows.arrive(list, 1u));
    EXPECT_FALSE(windows.isQuiet()) << "a wake on its way";
    windows.woken();
    EXPECT_EQ(list.deliveries.size(), 1u) << "a step a round, the wake's too";
    for (std::size_t step = 2; step <= 3; ++step) {
        EXPECT_FALSE(windows.isQuiet()) << "work owed";
        s_now += PacingRule::s_tickMs;
        EXPECT_TRUE(windows.tick().bRunning);
        EXPECT_EQ(list.deliveries.size(), step);
    }
    s_now += PacingRule::s_tickMs;
    EXPECT_FALSE(windows.tick().bRunning) << "the work done, the hold ends";
    EXPECT_TRUE(windows.isQuiet());
    EXPECT_TRUE(windows.arrive(list, 1u)) << "quiet again: the next change wakes";
}

std::atomic<std::uint64_t> s_clock{0};
std::uint64_t realNow()
{
    return s_clock.fetch_add(1, std::memory_order_relaxed) / 64;
}

// Host threads and an audio thread flood many windows with changes while the owner's thread wakes
// and ticks as a window's thread would: never more than one wake on its way, and once the senders
// stop, every window has been handed its last change.
TEST(WaitingWindowsTest, FloodsFromManyThreadsLeaveEveryWindowWithItsLastChange)
{
    WaitingWindows windows(&realNow);
    constexpr int s_windowCount = 64;
    std::array<Window, s_windowCount> w;
    std::array<std::atomic<std::uint32_t>, s_windowCount> value{};
    std::array<std::uint32_t, s_windowCount> shown{};
    for (int i = 0; i < s_windowCount; ++i)
        w[static_cast<std::size_t>(i)].onDeliver = [&, i] {
            shown[static_cast<std::size_t>(i)] = value[static_cast<std::size_t>(i)].load();
        };
    std::atomic<int> wakes{0};
    std::atomic<int> mostWakes{0};
    std::atomic<int> sendersLeft{3};
    std::vector<std::thread> senders;
    for (unsigned t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            std::uint32_t seed = 17 + t;
            for (int k = 0; k < 30000; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const std::size_t i = (seed >> 8) % s_windowCount;
                value[i].store(seed | 1u);
                if (windows.arrive(w[i], 1u << (seed % 5))) {
                    const int now = wakes.fetch_add(1) + 1;
                    int most = mostWakes.load();
                    while (now > most && !mostWakes.compare_exchange_weak(most, now)) {
                    }
                }
            }
            --sendersLeft;
        });
    bool bRunning = false;
    while (sendersLeft.load() > 0 || wakes.load() > 0 || bRunning) {
        if (wakes.load() > 0) {
            --wakes;
            windows.woken();
            bRunning = true;
        } else if (bRunning) {
            bRunning = windows.tick().bRunning;
        } else {
            std::this_thread::yield();
        }
    }
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(mostWakes.load(), 1);
    for (std::size_t i = 0; i < s_windowCount; ++i) {
        EXPECT_FALSE(w[i].isPending()) << "window " << i;
        EXPECT_EQ(shown[i], value[i].load()) << "window " << i << " shows a stale value";
    }
}

}  // namespace
