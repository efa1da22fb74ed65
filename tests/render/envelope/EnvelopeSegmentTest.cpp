/*
 * Checks how a segment turns a start level and a target into the values a curve needs: a floored
 * start, a difference, a log2 ratio and direction bits. Where a start level matters it is set
 * before setSegmentTarget, which reads it and writes the floored value back. The last tests cover
 * the packing of curve type and direction into one index, and the integer log2.
 */
#include "render/envelope/EnvelopeSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Synth::EnvelopeSegment;

namespace {
// 2^-16, about 1.5e-5. Levels below it are raised to it, which keeps the ratio's division and
// logarithm finite.
constexpr float s_floor = 1.0f / 65536.0f;
}

TEST(EnvelopeSegment, SetTargetFloorsBothLevels)
{
    struct Case
    {
        float start;
        float target;
        float expectedStart;
        float expectedDelta;
        std::uint8_t expectedBits;  // 0x10 falling, 0x08 shrinking
    };
    // Start 1 with target 0.25 gives a difference of -0.75, a ratio of log2(0.25) = -2 and both
    // direction bits.
    const Case cases[] = {
        {0.0f, 0.0f, s_floor, 0.0f, 0x00},
        {0.5f, 1.0f, 0.5f, 0.5f, 0x00},
        {1.0f, 0.25f, 1.0f, -0.75f, 0x18},
        {1.0f, 0.0f, 1.0f, s_floor - 1.0f, 0x18},
        {-0.5f, 0.5f, s_floor, 0.5f - s_floor, 0x00},
        {0.25f, -1.0f, 0.25f, s_floor - 0.25f, 0x18},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, s_floor, 0.5f - s_floor, 0x00},
        {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f, s_floor - 0.5f, 0x18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", target " << c.target);
        EnvelopeSegment segment;
        segment.startLevel = c.start;
        const std::uint8_t flags = segment.setSegmentTarget(c.target);
        EXPECT_EQ(flags, c.expectedBits);
        EXPECT_EQ(segment.flags, flags);
        EXPECT_EQ(segment.startLevel, c.expectedStart);
        EXPECT_EQ(segment.levelDelta, c.expectedDelta);
        // NaN compares false with everything, so it needs its own test to reach the floor.
        const float m = std::isnan(c.target) || c.target < s_floor ? s_floor : c.target;
        EXPECT_EQ(segment.log2Ratio, std::log2(m / c.expectedStart));
        EXPECT_TRUE(std::isfinite(segment.log2Ratio));
    }
}

TEST(EnvelopeSegment, SetTargetFromSilenceToSilenceIsFlat)
{
    EnvelopeSegment segment;
    segment.setSegmentTarget(0.0f);
    EXPECT_EQ(segment.startLevel, s_floor);
    EXPECT_EQ(segment.log2Ratio, 0.0f);
    EXPECT_EQ(segment.levelDelta, 0.0f);
}

TEST(EnvelopeSegment, SetTargetKeepsTheEnvelopesOwnFlags)
{
    EnvelopeSegment segment;
    // 0x9F in all: a rising target clears 0x18 and leaves 0x87, a falling one sets both bits
    // again.
    segment.flags = 0x07 | 0x18 | 0x80;
    segment.startLevel = 0.1f;
    EXPECT_EQ(segment.setSegmentTarget(0.9f), 0x87);
    segment.startLevel = 0.9f;
    EXPECT_EQ(segment.setSegmentTarget(0.1f), 0x87 | 0x18);
}

TEST(EnvelopeSegment, ExpSixteenRatio)
{
    EnvelopeSegment segment;
    segment.startLevel = 0.001f;
    segment.setSegmentTarget(1.0f);
    EXPECT_NEAR(segment.log2Ratio, 9.9658f, 1e-4f);
}

TEST(EnvelopeSegment, CurveIndexPairsTypeAndDirection)
{
    EnvelopeSegment segment;
    // Type 8 gives 2 x 8 = 16, plus one when falling.
    segment.curveType = static_cast<std::uint8_t>(EnvelopeSegment::Curve::Exp16);
    EXPECT_EQ(segment.curveIndex(), 16);
    segment.flags = EnvelopeSegment::s_flagFalling;
    EXPECT_EQ(segment.curveIndex(), 17);
}

TEST(EnvelopeSegment, IntegerLog2)
{
    // Rounds down, 255 to 7 and 256 to 8; zero, which has no logarithm, answers 0.
    const std::uint32_t cases[][2] = {{0, 0},   {1, 0},   {2, 1},     {3, 1},
                                      {255, 7}, {256, 8}, {4096, 12}, {0xFFFFFFFFu, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(Synth::ilog2(c[0]), c[1]) << c[0];
}
