/*
 * Checks how a mean level becomes a lamp step from 0 to 62, and how LampLevel averages blocks
 * until the mean is taken. Taking the mean starts a new period, so accumulate and takeMean
 * alternate here, first on one thread and then on two.
 */
#include "controls/meters/LampLevel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using Controls::LampLevel;
using Controls::lampStep;

TEST(LampLevel, StepsOfTheMean)
{
    struct Case
    {
        float mean;
        bool bBipolar, bLog;
        int step;
    };
    // The logarithmic cases are even in the exponent: 2^-10 gives 0, 2^-5 half the range and 2^0
    // the top, with smaller values held at 0.
    const Case cases[] = {
        {0.0f, false, false, 0},
        {0.0f, true, false, 31},  // b = 0.5: trunc(31.5)
        {1.0f, false, false, 62},
        {5.0f, true, false, 62},  // never 63
        {-1.0f, true, false, 0},
        {-3.0f, true, false, 0},
        {-0.2f, false, false, 0},
        {0.5f, false, false, 31},
        {std::ldexp(1.0f, -10), false, true, 0},
        {std::ldexp(1.0f, -12), false, true, 0},
        {std::ldexp(1.0f, -5), false, true, 31},
        {1.0f, false, true, 62},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lampStep(c.mean, c.bBipolar, c.bLog), c.step) << c.mean << " " << c.bBipolar << c.bLog;
}

TEST(LampLevel, TheMeanCoversEverythingSinceTheLastTake)
{
    for (int lanes : {4, 8}) {
        LampLevel level(lanes);
        EXPECT_EQ(level.takeMean(), 0.0f);
        // A block holds one sample per lane, so its size has to follow the lane count.
        std::vector<float> block(static_cast<std::size_t>(lanes), 0.25f);
        level.accumulate(block.data());
        std::fill(block.begin(), block.end(), 0.75f);
        level.accumulate(block.data());
        EXPECT_FLOAT_EQ(level.takeMean(), 0.5f);
        EXPECT_EQ(level.takeMean(), 0.0f);  // nothing new
        std::fill(block.begin(), block.end(), 3.0f);
        level.accumulate(block.data());
        EXPECT_EQ(level.takeMean(), 1.0f);  // at most 1
    }
}

TEST(LampLevel, TheAudioThreadAddsWhileTheGuiTakes)
{
    LampLevel level(8);
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        const std::vector<float> block(8, 0.5f);
        while (!bStop.load(std::memory_order_relaxed))
            level.accumulate(block.data());
    });
    int seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (seen < 100 && std::chrono::steady_clock::now() < end) {
        const float mean = level.takeMean();
        // Every sample is 0.5, so a mean other than 0 or 0.5 would show a sum and a count that do
        // not belong together.
        EXPECT_TRUE(mean == 0.0f || mean == 0.5f) << mean;
        seen += mean == 0.5f ? 1 : 0;
    }
    // The thread loops until this is set, so it has to come before the join.
    bStop = true;
    audio.join();
    EXPECT_GT(seen, 0);
}
