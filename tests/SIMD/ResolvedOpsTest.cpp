/*
 * Checks the floor and bit-count operations that exist in a plain form and in one using a newer
 * instruction. The plain forms are tested on every processor, the instruction forms only where the
 * CPU flags allow them. The general entries must give the expected results whichever form they
 * use.
 */
#include "SIMD/CpuFeatures.h"
#include "SIMD/ResolvedOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

float firstLane(__m128 v)
{
    return _mm_cvtss_f32(v);
}

}  // namespace

TEST(FloorSSE2, MatchesItsDefinition)
{
    const struct {
        float in, out;
    } cases[] = {
        {-2.5f, -3.0f}, {-1.0f, -1.0f}, {-0.5f, -1.0f}, {2.7f, 2.0f}, {-0.0f, 0.0f}, {0.0f, 0.0f},
        {7.0f, 7.0f}, {-7.25f, -8.0f},
        // Just above a large negative integer the scaling lands one too high, as defined.
        {-16777216.0f, -16777215.0f},
        // Outside the 32-bit range truncation gives the integer indefinite value.
        {3.0e9f, -2147483648.0f},
    };
    for (const auto& c : cases) {
        const float result = firstLane(Synth::floorSSE2(_mm_set1_ps(c.in)));
        EXPECT_EQ(result, c.out) << c.in;
        // EXPECT_EQ accepts -0.0 as 0.0, so the sign is looked at separately; the input -0.0 must
        // come out as +0.0.
        if (result == 0.0f) {
            EXPECT_FALSE(std::signbit(result)) << "no negative zero for " << c.in;
        }
    }
}

TEST(FloorSSE, ResolvesToTheRoundingInstructionWhenPresent)
{
    // On these inputs both forms of floor agree, so the expectations hold with or without SSE4.1.
    const __m128 in = _mm_setr_ps(-2.5f, 2.7f, -0.5f, 5.0f);
    alignas(16) float out[4];
    _mm_store_ps(out, Synth::floorSSE(in));
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], -1.0f);
    EXPECT_EQ(out[3], 5.0f);
    if (Synth::CpuFeatures::get(0).bSSE41) {
        // The exact form has no one-too-high case.
        EXPECT_EQ(firstLane(Synth::floorSSE41(_mm_set1_ps(-16777216.0f))), -16777216.0f);
        // This value tells the two forms apart: floorSSE2 gives -16777215 for it, so an exact
        // answer shows that the rounding instruction was taken.
        EXPECT_EQ(firstLane(Synth::floorSSE(_mm_set1_ps(-16777216.0f))), -16777216.0f);
    }
}

TEST(PopCount, CountsEveryWordWidth)
{
    const struct {
        std::uint64_t word;
        int count;
    } cases[] = {{0, 0}, {1, 1}, {0x16, 3}, {0x8000000000000000ull, 1}, {~0ull, 64}, {0xFFFFFFFFull, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(Synth::popCountLoop(c.word), c.count);
        EXPECT_EQ(Synth::popCount(c.word), c.count);
        // Running the instruction on a processor without it would end the test program, so the
        // flag is asked first.
        if (Synth::CpuFeatures::get(0).bPOPCNT) {
            EXPECT_EQ(Synth::popCountInstruction(c.word), c.count);
        }
    }
}
