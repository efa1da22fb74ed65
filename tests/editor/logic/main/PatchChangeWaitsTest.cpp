// The waits of patch changes sent from other threads: each sender its own ticket, bounded, and
// all ended by the window's destruction. Run under the thread sanitizer too.

#include "editor/logic/main/PatchChangeWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using Editor::PatchChangeWaits;
using Outcome = PatchChangeWaits::Outcome;
using namespace std::chrono_literals;

namespace {

// Long enough never to end a wait on a loaded machine; the tests end every wait otherwise.
constexpr auto s_patience = 60s;

// A sender on its own thread: takes a ticket, "posts" it and waits.
struct Sender
{
    explicit Sender(PatchChangeWaits& waits)
    {
        outcome = std::async(std::launch::async, [&waits, this] {
            const auto ticket = waits.newTicket();
            posted.set_value(ticket);
            return waits.wait(ticket, s_patience);
        });
    }
    PatchChangeWaits::Ticket ticket() { return posted.get_future().get(); }
    bool isWaiting() const { return outcome.wait_for(0s) != std::future_status::ready; }

    std::promise<PatchChangeWaits::Ticket> posted;
    std::future<Outcome> outcome;
};

}  // namespace

TEST(PatchChangeWaitsTest, WithoutWindowThereIsNothingToWaitFor)
{
    PatchChangeWaits waits;
    EXPECT_EQ(waits.newTicket(), 0u);
    EXPECT_EQ(waits.wait(0, s_patience), Outcome::WindowGone);
}

TEST(PatchChangeWaitsTest, ConcurrentSendersAreReleasedOneByOne)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    Sender first(waits);
    Sender second(waits);
    const auto firstTicket = first.ticket();
    const auto secondTicket = second.ticket();
    ASSERT_NE(firstTicket, 0u);
    ASSERT_NE(firstTicket, secondTicket);

    // The rebind of the first sender's message does not let the second one go on.
    waits.release(firstTicket);
    EXPECT_EQ(first.outcome.get(), Outcome::Rebound);
    EXPECT_TRUE(second.isWaiting());
    EXPECT_EQ(waits.pendingCount(), 1u);

    waits.release(secondTicket);
    EXPECT_EQ(second.outcome.get(), Outcome::Rebound);
    EXPECT_EQ(waits.pendingCount(), 0u);
}

TEST(PatchChangeWaitsTest, ManySendersEachGetTheirOwnRebind)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    constexpr int senders = 8;
    std::atomic<int> rebound{0};
    std::vector<std::thread> threads;
    std::promise<void> allPosted;
    std::atomic<int> postedCount{0};
    std::vector<PatchChangeWaits::Ticket> tickets(senders);
    for (int i = 0; i < senders; ++i)
        threads.emplace_back([&, i] {
            tickets[static_cast<std::size_t>(i)] = waits.newTicket();
            if (++postedCount == senders)
                allPosted.set_value();
            if (waits.wait(tickets[static_cast<std::size_t>(i)], s_patience) == Outcome::Rebound)
                ++rebound;
        });
    allPosted.get_future().get();
    // The GUI thread handles the messages in its own order.
    for (int i = senders - 1; i >= 0; --i)
        waits.release(tickets[static_cast<std::size_t>(i)]);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(rebound.load(), senders);
    EXPECT_EQ(waits.pendingCount(), 0u);
}

TEST(PatchChangeWaitsTest, AReleaseBeforeTheWaitIsKept)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    const auto ticket = waits.newTicket();
    waits.release(ticket);
    EXPECT_EQ(waits.wait(ticket, 0ms), Outcome::Rebound);
}

TEST(PatchChangeWaitsTest, AWaitIsBoundedAndALateReleaseIsIgnored)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    const auto ticket = waits.newTicket();
    EXPECT_EQ(waits.wait(ticket, 10ms), Outcome::TimedOut);
    EXPECT_EQ(waits.pendingCount(), 0u);
    waits.release(ticket);
    EXPECT_EQ(waits.pendingCount(), 0u);

    const auto unposted = waits.newTicket();
    waits.forget(unposted);
    EXPECT_EQ(waits.pendingCount(), 0u);
}

TEST(PatchChangeWaitsTest, DestroyingTheWindowEndsEveryPendingWait)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    Sender first(waits);
    Sender second(waits);
    ASSERT_NE(first.ticket(), 0u);
    ASSERT_NE(second.ticket(), 0u);

    waits.windowDestroyed();
    EXPECT_EQ(first.outcome.get(), Outcome::WindowGone);
    EXPECT_EQ(second.outcome.get(), Outcome::WindowGone);
    EXPECT_EQ(waits.pendingCount(), 0u);
    EXPECT_EQ(waits.newTicket(), 0u);

    // A new window: senders wait again, on tickets no earlier sender held.
    waits.windowCreated();
    Sender third(waits);
    const auto ticket = third.ticket();
    EXPECT_NE(ticket, 0u);
    waits.release(ticket);
    EXPECT_EQ(third.outcome.get(), Outcome::Rebound);
}

TEST(PatchChangeWaitsTest, OneRebindReleasesTheSendersBeforeItAndNoLaterOne)
{
    PatchChangeWaits waits;
    waits.windowCreated();
    Sender first(waits);
    Sender second(waits);
    first.ticket();
    second.ticket();
    const PatchChangeWaits::Ticket rebindStart = waits.lastTicket();
    Sender later(waits);
    later.ticket();

    waits.releaseThrough(rebindStart);
    EXPECT_EQ(first.outcome.get(), Outcome::Rebound);
    EXPECT_EQ(second.outcome.get(), Outcome::Rebound);
    EXPECT_TRUE(later.isWaiting()) << "its change may have come after the rebind read the part";
    waits.releaseThrough(waits.lastTicket());
    EXPECT_EQ(later.outcome.get(), Outcome::Rebound);
}
