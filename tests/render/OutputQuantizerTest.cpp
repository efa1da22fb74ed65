/*
 * Checks how OutputQuantizer starts out and what each prepare() call sets: the channel count, the
 * filter coefficients, a cleared filter state and a work buffer of the requested size. Its
 * arguments are the sample rate, the channel count and the work size in floats. A repeated call
 * keeps the work buffer's contents up to the smaller of the two sizes, unlike the filter state.
 */
#include "render/OutputQuantizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using Synth::OutputQuantizer;

namespace {

std::vector<float> values(const float* p, int count)
{
    return std::vector<float>(p, p + count);
}

}  // namespace

TEST(OutputQuantizer, ConstructionIsEmpty)
{
    // The filter arrays can be read before prepare(), but the work buffer has no storage yet.
    OutputQuantizer q;
    EXPECT_EQ(q.channelCount(), 0);
    EXPECT_EQ(q.workBuffer(), nullptr);
    EXPECT_EQ(q.workSize(), 0);
    EXPECT_EQ(values(q.feedForward(), 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(values(q.filterState(), 16), std::vector<float>(16, 0.0f));
}

TEST(OutputQuantizer, PrepareInstallsTheDitherFilter)
{
    // Its owner allocates it 32-byte aligned (the stack of a Win64 build may not be).
    auto pQuantizer = std::make_unique<OutputQuantizer>();
    OutputQuantizer& q = *pQuantizer;
    q.prepare(44100.0f, 2, 8);
    EXPECT_EQ(q.channelCount(), 2);
    EXPECT_EQ(values(q.feedForward(), 8), (std::vector<float>{0.725f, -0.725f, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(q.feedback(), 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.feedForward()) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.filterState()) % 32, 0u);
}

TEST(OutputQuantizer, PrepareClearsTheFilterStateAtAnyRate)
{
    OutputQuantizer q;
    q.prepare(48000.0f, 2, 4);
    // Dirties all 16 floats, so zeros afterwards can only come from the second prepare().
    for (int i = 0; i < 16; ++i)
        q.filterState()[i] = 1.0f + i;
    q.prepare(192000.0f, 2, 4);
    EXPECT_EQ(values(q.filterState(), 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(q.feedForward()[0], 0.725f);
}

// When a request exceeds the capacity, the new capacity is the larger of the request and 1.5 times
// the old one: 8, then max(10, 12) = 12, then max(40, 18) = 40.
TEST(OutputQuantizer, WorkBufferGrowsByHalfAndKeepsItsStorageWhenShrinking)
{
    OutputQuantizer q;
    q.prepare(44100.0f, 2, 8);
    ASSERT_NE(q.workBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.workBuffer()) % 32, 0u);
    EXPECT_EQ(q.workSize(), 8);
    EXPECT_EQ(q.workCapacity(), 8);
    EXPECT_EQ(values(q.workBuffer(), 8), std::vector<float>(8, 0.0f));
    // Ones mark the old contents, so kept floats can be told from zeroed ones.
    for (int i = 0; i < 8; ++i)
        q.workBuffer()[i] = 1.0f;

    q.prepare(44100.0f, 2, 10);  // the larger of 10 and 1.5 x 8
    EXPECT_EQ(q.workSize(), 10);
    EXPECT_EQ(q.workCapacity(), 12);
    EXPECT_EQ(values(q.workBuffer(), 10), (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.workBuffer()) % 32, 0u);

    const float* pStorage = q.workBuffer();
    q.prepare(44100.0f, 2, 4);
    EXPECT_EQ(q.workSize(), 4);
    EXPECT_EQ(q.workCapacity(), 12);
    EXPECT_EQ(q.workBuffer(), pStorage);

    q.prepare(44100.0f, 2, 10);  // growing again within the storage zero-fills the new floats
    EXPECT_EQ(q.workBuffer(), pStorage);
    // Entries 4 to 7 held ones before the shrink, so zeros here show that they were cleared and
    // not just uncovered again.
    EXPECT_EQ(values(q.workBuffer(), 10), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));

    q.prepare(44100.0f, 2, 40);  // far beyond 1.5 x 12
    EXPECT_EQ(q.workCapacity(), 40);
    EXPECT_EQ(values(q.workBuffer(), 40)[39], 0.0f);

    q.prepare(44100.0f, 1, 0);
    EXPECT_EQ(q.workSize(), 0);
    EXPECT_EQ(q.channelCount(), 1);
}
