#include "controls/meters/PeakLevels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Controls::PeakLevels;

// One block of a constant level per channel (the last frame holding it, the others quieter).
struct Block
{
    Block(std::vector<float> levels, int frames)
    {
        for (float level : levels) {
            samples.emplace_back(static_cast<std::size_t>(frames), level * 0.25f);
            samples.back().back() = -level;
        }
        for (auto& s : samples)
            pointers.push_back(s.data());
    }
    void into(PeakLevels& levels) const
    {
        levels.accumulate(static_cast<int>(samples.front().size()), pointers.data());
    }
    std::vector<std::vector<float>> samples;
    std::vector<const float*> pointers;
};

constexpr int kExtent = 100;

}  // namespace

TEST(PeakLevels, FullScaleClipsAndFillsTheBarAndJustBelowDoesNot)
{
    PeakLevels levels;
    levels.configure(2);
    const int frames = 4 * levels.groupFrames();
    Block({1.0f, 0.99f}, frames).into(levels);
    EXPECT_TRUE(levels.refresh(0, kExtent));
    EXPECT_EQ(levels.bar(0), kExtent);
    EXPECT_TRUE(levels.clipped(0));
    EXPECT_EQ(levels.holdMs(0), PeakLevels::s_clipHoldMs);
    EXPECT_FLOAT_EQ(levels.peak(1), 0.99f);
    EXPECT_NEAR(levels.bar(1), kExtent * 0.1 * std::log2(1.0 + 1023.0 * 0.99), 0.5);
    EXPECT_FALSE(levels.clipped(1));

    // Silence gives no bar; infinity is full scale, NaN is passed over.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Block({nan, inf}, frames).into(levels);
    levels.refresh(10, kExtent);
    EXPECT_EQ(levels.bar(0), 0);
    EXPECT_EQ(levels.bar(1), kExtent);
    EXPECT_TRUE(levels.clipped(1));
}

TEST(PeakLevels, WithoutNewAudioTheBarsStayAndOnlyTheClipHoldRunsDown)
{
    PeakLevels levels;
    levels.configure(2);
    const int frames = levels.groupFrames();
    Block({1.0f, 0.3f}, frames).into(levels);
    levels.refresh(0, kExtent);
    const std::int32_t bar1 = levels.bar(1);
    EXPECT_FALSE(levels.refresh(1000, kExtent));
    EXPECT_FALSE(levels.refresh(1000, kExtent));
    EXPECT_TRUE(levels.clipped(0));
    EXPECT_EQ(levels.holdMs(0), 500);
    EXPECT_EQ(levels.bar(1), bar1);
    EXPECT_TRUE(levels.refresh(600, kExtent));  // the hold is over: the mark goes out
    EXPECT_FALSE(levels.clipped(0));
    EXPECT_EQ(levels.holdMs(0), 0);
    EXPECT_EQ(levels.bar(0), kExtent);

    // A channel that clips on every block stays lit.
    for (int i = 0; i < 5; ++i) {
        Block({1.0f, 0.0f}, frames).into(levels);
        levels.refresh(2000, kExtent);
        EXPECT_TRUE(levels.clipped(0));
    }
    // A click puts it out; the next clipped block lights it again.
    levels.clearClip(0);
    EXPECT_FALSE(levels.clipped(0));
    EXPECT_GT(levels.holdMs(0), 0);
    Block({1.0f, 0.0f}, frames).into(levels);
    EXPECT_TRUE(levels.refresh(10, kExtent));
    EXPECT_TRUE(levels.clipped(0));
}

TEST(PeakLevels, EveryChannelBeyondALaneGroupHasItsOwnBarAndPartialGroupsAreNotRead)
{
    PeakLevels levels;
    levels.configure(7);
    const int group = levels.groupFrames();
    Block({0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 0.9f}, 2 * group).into(levels);
    levels.refresh(0, kExtent);
    for (int c = 1; c < 7; ++c)
        EXPECT_GT(levels.bar(c), levels.bar(c - 1)) << c;
    EXPECT_FLOAT_EQ(levels.peak(6), 0.9f);

    // The loud last frame lies beyond the whole group: only the quiet ones count.
    Block({0.8f, 0, 0, 0, 0, 0, 0}, group + 1).into(levels);
    levels.refresh(0, kExtent);
    EXPECT_FLOAT_EQ(levels.peak(0), 0.2f);

    levels.reset();
    EXPECT_EQ(levels.bar(6), 0);
    EXPECT_FALSE(levels.refresh(0, kExtent));  // nothing accumulated
}

TEST(PeakLevels, TheAudioThreadAccumulatesWhileTheGuiRefreshes)
{
    PeakLevels levels;
    levels.configure(2);
    const Block block({0.5f, 0.25f}, 8 * levels.groupFrames());
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        while (!bStop.load(std::memory_order_relaxed))
            block.into(levels);
    });
    int seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (seen < 200 && std::chrono::steady_clock::now() < end) {
        levels.refresh(1, kExtent);
        EXPECT_LE(levels.peak(0), 0.5f);
        EXPECT_LE(levels.peak(1), 0.25f);
        seen += levels.peak(0) == 0.5f ? 1 : 0;
    }
    bStop = true;
    audio.join();
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(levels.clipped(0));
}

TEST(PeakMeterLayout, CellsFillTheAxisWithOnePixelBetweenAndAtTheEnds)
{
    // Stacked, 40 high: cells of (40 - 3) / 2 = 18, the window made 39 high.
    const auto stacked = Controls::layoutPeakMeter(2, false, 60, 40, 1);
    EXPECT_EQ(stacked.cell, 18);
    EXPECT_EQ(stacked.axisExtent, 39);
    EXPECT_EQ(stacked.clipLength, 2);  // 0.03 x 60 = 1.8
    EXPECT_EQ(stacked.clipMarks[1].top, 19);
    EXPECT_EQ(stacked.clipMarks[1].left, 56);
    EXPECT_EQ(stacked.barArea.right, 55);
    EXPECT_EQ(stacked.barExtent(), 55);

    const auto sideBySide = Controls::layoutPeakMeter(2, true, 20, 100, 1);
    EXPECT_EQ(sideBySide.cell, 8);
    EXPECT_EQ(sideBySide.axisExtent, 19);
    EXPECT_EQ(sideBySide.clipMarks[1].left, 9);
    EXPECT_EQ(sideBySide.clipMarks[1].bottom, 3);
    EXPECT_EQ(sideBySide.barArea.top, 4);
    EXPECT_EQ(sideBySide.barExtent(), 98 - 4);

    EXPECT_EQ(Controls::layoutPeakMeter(0, true, 20, 100, 1).cell, 0);
    EXPECT_EQ(Controls::layoutPeakMeter(2, true, 0, 100, 1).cell, 0);
    EXPECT_EQ(Controls::layoutPeakMeter(4, true, 6, 100, 1).cell, 0);  // no room for a cell
}

TEST(PeakMeterLayout, AClickFindsTheChannelOfItsCell)
{
    const int g = 5;
    EXPECT_EQ(Controls::peakMeterChannelAt(0, g, 16), 0);
    EXPECT_EQ(Controls::peakMeterChannelAt(g, g, 16), 0);
    EXPECT_EQ(Controls::peakMeterChannelAt(g + 1, g, 16), 1);
    // Far along, the cell under the pointer (cell 10 spans 60..65), not one drifted away from it.
    EXPECT_EQ(Controls::peakMeterChannelAt(10 * (g + 1) + 3, g, 16), 10);
    EXPECT_EQ(Controls::peakMeterChannelAt(16 * (g + 1), g, 16), -1);
    EXPECT_EQ(Controls::peakMeterChannelAt(-1, g, 16), -1);
}

TEST(PeakLevels, TheClockStartsAtTheFirstRefreshAndCountsDaysWithoutWrapping)
{
    using namespace std::chrono_literals;
    PeakLevels levels;
    levels.configure(1);
    const int frames = levels.groupFrames();
    // Never started, on a clock that has run for days: the first refresh is the clock's start,
    // so its clip mark lights with the whole hold.
    for (std::chrono::nanoseconds uptime : {std::chrono::nanoseconds(240h), std::chrono::nanoseconds(720h)}) {
        PeakLevels fresh;
        fresh.configure(1);
        Block({1.0f}, frames).into(fresh);
        EXPECT_TRUE(fresh.refreshAt(uptime, kExtent));
        EXPECT_TRUE(fresh.clipped(0));
        EXPECT_EQ(fresh.holdMs(0), PeakLevels::s_clipHoldMs);
        EXPECT_FALSE(fresh.refreshAt(uptime + 2499ms, kExtent));
        EXPECT_TRUE(fresh.refreshAt(uptime + 2500ms, kExtent));  // out after its hold
        EXPECT_FALSE(fresh.clipped(0));
    }
    // Fractions of a millisecond between refreshes add up.
    levels.startClock(0ns);
    Block({1.0f}, frames).into(levels);
    levels.refreshAt(0ns, kExtent);
    for (int i = 1; i <= 1000; ++i)
        levels.refreshAt(i * 2500us, kExtent);
    EXPECT_FALSE(levels.clipped(0));
    // A gap longer than 2^31 ms (about 25 days) still runs the hold down.
    Block({1.0f}, frames).into(levels);
    levels.refresh(0, kExtent);
    EXPECT_TRUE(levels.refresh(std::int64_t{3'000'000'000}, kExtent));
    EXPECT_FALSE(levels.clipped(0));
}
