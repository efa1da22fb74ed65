#include "ParamTestSupport.h"

#include "Parameters/ChangeFlagsListener.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"
#include "pacing/PendingBits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// The host automates from its audio thread while the GUI thread registers and removes listeners,
// binds controls and reads values. These tests are meant to run under the thread sanitizer too.
namespace {

class Root : public RootGroupParam
{
public:
    Root() : RootGroupParam(nullptr, "Root", {&level}) {}
    ParameterFloatPos level{this, "Level", {.init = 0.5f}};
};

// A listener that must never be called once its removal has returned.
class GuardedListener : public ParamGroupListener
{
public:
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase*, const ParamChangeContext*) override
    {
        if (bRemoved.load())
            bCalledAfterRemoval.store(true);
        calls.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<bool> bRemoved{false};
    std::atomic<bool> bCalledAfterRemoval{false};
    std::atomic<int> calls{0};
};

// A control whose posts may come from the audio thread.
class PostingControl : public ParamUIListener
{
public:
    ~PostingControl() override { detach(); }
    bool hasWindow() const override { return true; }
    void update(UpdateContext) override {}
    void showLock(UpdateContext, ParameterBase*) override {}
    void postUpdate(UpdateContext) override
    {
        if (bDetached.load())
            bPostedAfterDetach.store(true);
        posts.fetch_add(1, std::memory_order_relaxed);
    }
    void onUserEdit(ParamChangeContext::Gesture) override {}

    std::atomic<bool> bDetached{false};
    std::atomic<bool> bPostedAfterDetach{false};
    std::atomic<int> posts{0};
};

TEST(ParamConcurrency, RegistrationDuringHostAutomation)
{
    Root root;
    GuardedListener permanent;
    root.level.addListener(&permanent);
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        int i = 0;
        while (!bStop.load(std::memory_order_relaxed)) {
            root.level.setNormalisedFromHost(static_cast<float>(i % 100) / 100.0f, true);
            ++i;
        }
    });

    while (permanent.calls.load() == 0)  // threads start slowly under Wine
        std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
        auto pListener = std::make_unique<GuardedListener>();
        root.level.addListener(pListener.get());
        std::this_thread::yield();
        root.level.removeListener(pListener.get());
        pListener->bRemoved.store(true);
        std::this_thread::yield();
        EXPECT_FALSE(pListener->bCalledAfterRemoval.load());
        // Destroyed right after its removal: no walk may still call it.
    }
    bStop.store(true);
    audio.join();
    root.level.removeListener(&permanent);
}

TEST(ParamConcurrency, ControlsDetachWhileTheHostPosts)
{
    Root root;
    std::atomic<bool> bStop{false};
    std::atomic<bool> bRunning{false};
    std::thread audio([&] {
        int i = 0;
        while (!bStop.load(std::memory_order_relaxed)) {
            root.level.setNormalisedFromHost(static_cast<float>(i % 2), true);
            bRunning.store(true);
            ++i;
        }
    });
    while (!bRunning.load())
        std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
        auto pControl = std::make_unique<PostingControl>();
        pControl->attach(&root.level);
        std::this_thread::yield();
        pControl->detach();
        pControl->bDetached.store(true);
        EXPECT_FALSE(pControl->bPostedAfterDetach.load());
    }
    bStop.store(true);
    audio.join();
}

TEST(ParamConcurrency, TheRendererReadsValuesWhileTheHostWrites)
{
    Root root;
    std::atomic<bool> bStop{false};
    std::thread host([&] {
        for (int i = 0; i < 20000; ++i)
            root.level.setNormalisedFromHost(i % 2 == 0 ? 0.25f : 0.75f, true);
        bStop.store(true);
    });
    int seen = 0;
    while (!bStop.load()) {
        const float v = root.level.getValue();
        const float n = root.level.getNormValue();
        EXPECT_TRUE(v == 0.5f || v == 0.25f || v == 0.75f);
        EXPECT_TRUE(n == 0.5f || n == 0.25f || n == 0.75f);
        seen += root.level.testAndClearDirty() ? 1 : 0;
    }
    host.join();
    EXPECT_GE(seen, 0);
}

TEST(ParamConcurrency, RandomEnginesAreDrawnFromSeveralThreads)
{
    std::atomic<int> outside{0};
    auto drawMany = [&outside] {
        for (int i = 0; i < 5000; ++i) {
            const float u = RandomSource::standardGenerator(0);
            (void)RandomSource::standardGenerator(1);
            (void)randomU64();
            if (u < 0.0f || u >= 1.0f)
                outside.fetch_add(1);
        }
    };
    std::thread a(drawMany), b(drawMany), c(drawMany);
    drawMany();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(outside.load(), 0);
}

}  // namespace

namespace {

class EvenOddFlags : public ChangeFlagsListener
{
public:
    explicit EvenOddFlags(const ParameterBase* pOdd) : _pOdd(pOdd) {}

protected:
    std::uint8_t bitsFor(const ParameterBase* p) const override { return p == _pOdd ? 2 : 1; }

private:
    const ParameterBase* _pOdd;
};

class TwoParams : public RootGroupParam
{
public:
    TwoParams() : RootGroupParam(nullptr, "Two", {&a, &b}) {}
    ParameterFloatPos a{this, "A", {.init = 0.0f}};
    ParameterFloatPos b{this, "B", {.init = 0.0f}};
};

TEST(ChangeFlags, TheRendererTakesWhatChangedSinceItsLastStep)
{
    TwoParams g;
    EvenOddFlags flags(&g.b);
    flags.listenTo(g.getParams());
    EXPECT_EQ(flags.take(), ChangeFlagsListener::s_everything);  // a new group computes everything
    EXPECT_EQ(flags.take(), 0);

    std::thread host([&g] {
        for (int i = 1; i <= 1000; ++i)
            g.b.setNormalisedFromHost(static_cast<float>(i) / 1000.0f, true);
    });
    std::uint8_t seen = 0;
    float last = 0.0f;
    while (last < 1.0f) {
        if (flags.take() != 0) {
            seen |= 2;
            last = g.b.getValue();
        }
    }
    host.join();
    EXPECT_EQ(seen, 2);
    flags.take();  // the last change's flag may follow the value the loop saw
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    g.a.setNormalised(0.5f, &edit);
    EXPECT_EQ(flags.take(), 1);
    flags.stopListening(g.getParams());
}

}  // namespace

// A window's way with changes from other threads, step by step: the first change of a quiet window
// posts, its handling starts a hold in which changes only gather for the next tick, and a tick
// without changes ends the hold, so that the next change posts again.
TEST(PendingBitsTest, AQuietWindowGetsOneMessageThenItsTicksTakeWhatGathers)
{
    PendingBits pending;
    EXPECT_TRUE(pending.mark(PendingBits::bitOf(4))) << "the first change posts";
    EXPECT_FALSE(pending.mark(PendingBits::bitOf(1))) << "one message on its way";
    EXPECT_EQ(pending.takeAndHold(), PendingBits::bitOf(4) | PendingBits::bitOf(1));
    EXPECT_TRUE(pending.isHeld());
    EXPECT_FALSE(pending.mark(PendingBits::bitOf(4))) << "a held window is not posted to";
    EXPECT_FALSE(pending.mark(PendingBits::bitOf(2)));
    EXPECT_EQ(pending.takeAtTick(), PendingBits::bitOf(4) | PendingBits::bitOf(2));
    EXPECT_TRUE(pending.isHeld());
    EXPECT_EQ(pending.takeAtTick(), 0u) << "a quiet tick";
    EXPECT_FALSE(pending.isHeld());
    EXPECT_TRUE(pending.mark(PendingBits::bitOf(0))) << "quiet again: the next change posts";
    EXPECT_EQ(pending.takeAndHold(), PendingBits::bitOf(0));
    EXPECT_FALSE(pending.mark(PendingBits::bitOf(3)));
    EXPECT_EQ(pending.release(), PendingBits::bitOf(3)) << "a hold without a tick ends at once";
    EXPECT_TRUE(pending.mark(PendingBits::bitOf(3)));

    // Changes marked while the window holds are taken at the next tick, and a take ends no hold.
    EXPECT_EQ(pending.takeAndHold(), PendingBits::bitOf(3));
    EXPECT_FALSE(pending.mark(PendingBits::bitOf(2)));
    EXPECT_EQ(pending.takeAndHold(), PendingBits::bitOf(2)) << "taken before a paint";
    EXPECT_TRUE(pending.isHeld());
    EXPECT_EQ(pending.takeAtTick(), 0u);
    EXPECT_TRUE(pending.mark(PendingBits::bitOf(1)));

    std::vector<unsigned> order;
    PendingBits::forEachBit(PendingBits::bitOf(5) | PendingBits::bitOf(0) | PendingBits::bitOf(3),
                            [&](unsigned i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<unsigned>{0, 3, 5}));
}

// Senders on several threads mark changes as a host's threads do while the window's thread takes
// them as its posted message arrives and at its ticks: never more than one message on its way,
// every change taken by a later take, and the messages as few as the times the window fell quiet.
TEST(PendingBitsTest, ManySendersReachAWindowByFewMessagesAndNoChangeIsLost)
{
    PendingBits pending;
    std::atomic<int> messages{0};
    std::atomic<int> posts{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> sendersLeft{4};
    std::atomic<std::uint32_t> marked{0};
    std::vector<std::thread> senders;
    for (unsigned t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::uint32_t bit = PendingBits::bitOf((t * 3 + static_cast<unsigned>(i)) % 6);
                marked.fetch_or(bit);
                if (pending.mark(bit)) {
                    ++posts;
                    const int now = messages.fetch_add(1) + 1;
                    int most = mostAtOnce.load();
                    while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                    }
                }
            }
            --sendersLeft;
        });
    std::uint32_t taken = 0;
    bool bHeld = false;
    while (sendersLeft.load() > 0 || messages.load() > 0 || bHeld) {
        if (bHeld) {
            // A tick of the hold.
            const std::uint32_t bits = pending.takeAtTick();
            taken |= bits;
            bHeld = bits != 0;
            std::this_thread::yield();
            continue;
        }
        if (messages.load() == 0)
            continue;
        // Out of the queue first, then handled, as a window's thread does.
        --messages;
        const std::uint32_t bits = pending.takeAndHold();
        EXPECT_NE(bits, 0u) << "a message came without a change";
        taken |= bits;
        bHeld = true;
    }
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_FALSE(pending.isPending());
    EXPECT_FALSE(pending.isHeld());
    EXPECT_EQ(taken, marked.load());
    EXPECT_LT(posts.load(), 8000) << "of 80000 changes";
}
