/*
 * Checks the bit reduction of output samples and the setup it rests on. The plain tests look at
 * prepare, which sets the channel count, installs the dither filter, clears its state and sizes
 * the work buffer. The Reduction tests send runs of samples through the build under test, after
 * preparing the quantizer and seeding its noise, and judge truncation by exact values and dither
 * by statistics.
 */
#include "render/output/OutputQuantizer.h"

#include "../RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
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
    // 0.725 (1 - z^-1): 0.725 times the difference between the noise and its previous value, so a
    // constant input gives zero.
    EXPECT_EQ(values(q.feedForward(), 8), (std::vector<float>{0.725f, -0.725f, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(q.feedback(), 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.feedForward()) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.filterState()) % 32, 0u);
}

TEST(OutputQuantizer, PrepareClearsTheFilterStateAtAnyRate)
{
    OutputQuantizer q;
    q.prepare(48000.0f, 2, 4);
    // Dirties all 16 floats, so the zeros after the second prepare can only come from it.
    for (int i = 0; i < 16; ++i)
        q.filterState()[i] = 1.0f + i;
    q.prepare(192000.0f, 2, 4);
    EXPECT_EQ(values(q.filterState(), 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(q.feedForward()[0], 0.725f);
}

TEST(OutputQuantizer, WorkBufferGrowsByHalfAndKeepsItsStorageWhenShrinking)
{
    OutputQuantizer q;
    q.prepare(44100.0f, 2, 8);
    ASSERT_NE(q.workBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.workBuffer()) % 32, 0u);
    EXPECT_EQ(q.workSize(), 8);
    EXPECT_EQ(q.workCapacity(), 8);
    EXPECT_EQ(values(q.workBuffer(), 8), std::vector<float>(8, 0.0f));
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
    // Floats 4 to 7 still held ones from before the shrink; they must read zero, or stale samples
    // would come back.
    EXPECT_EQ(values(q.workBuffer(), 10), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));

    // Half as much again would be 18, too little for 40, so the request itself sets the capacity.
    q.prepare(44100.0f, 2, 40);  // far beyond 1.5 x 12
    EXPECT_EQ(q.workCapacity(), 40);
    EXPECT_EQ(values(q.workBuffer(), 40)[39], 0.0f);

    q.prepare(44100.0f, 1, 0);
    EXPECT_EQ(q.workSize(), 0);
    EXPECT_EQ(q.channelCount(), 1);
}

namespace {

// The reduction of a run of samples, one step of the level's lane count at a time, both channels
// of a step fed the same input.
class Reduction : public RenderTest::LevelTest
{
protected:
    void SetUp() override
    {
        RenderTest::LevelTest::SetUp();
        pQuantizer = std::make_unique<OutputQuantizer>();
        pQuantizer->prepare(48000.0f, 2, 8);
        // A fixed seed gives the same noise on each run, so the statistical bounds below do not
        // fail by chance.
        pQuantizer->seedNoise(7);
    }

    // Answers the left channel; `pRight`, when given, receives the right.
    std::vector<float> reduce(const std::vector<float>& in, int bits, bool bDither,
                              std::vector<float>* pRight = nullptr)
    {
        std::vector<float> out(in.size());
        alignas(32) float left[8];
        alignas(32) float right[8];
        const auto n = static_cast<std::size_t>(lanes());
        // Goes by whole steps: a tail shorter than the lane count would stay 0 in the output, so
        // the tests pass lengths that are multiples of 8.
        for (std::size_t start = 0; start + n <= in.size(); start += n) {
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(start), n, left);
            // The reduction works in place, so the right channel needs its own copy before the
            // left is processed.
            std::copy_n(left, n, right);
            for (int c = 0; c < 2; ++c) {
                float* const p = c == 0 ? left : right;
                if (level() == 1)
                    pQuantizer->processSSE(p, c, bits, bDither);
                else if (level() == 2)
                    pQuantizer->processAVX(p, c, bits, bDither);
                else
                    pQuantizer->processAVX2(p, c, bits, bDither);
            }
            std::copy_n(left, n, out.begin() + static_cast<std::ptrdiff_t>(start));
            if (pRight != nullptr) {
                pRight->resize(in.size());
                std::copy_n(right, n, pRight->begin() + static_cast<std::ptrdiff_t>(start));
            }
        }
        return out;
    }

    std::unique_ptr<OutputQuantizer> pQuantizer;
};

TEST_P(Reduction, TruncationCutsTheMagnitudeToWholeStepsAndKeepsTheSign)
{
    struct Case
    {
        int bits;
        float in;
        float out;
    };
    // One step at b bits is 2^(1 - b) for magnitudes below 1. The first case sits 3/4 of a step
    // above 0.5 and still goes down, which rounding would not do. At 8 bits 0.99 x 128 = 126.72
    // becomes 126, and 1.7 x 64 = 108.8 becomes 108, or 1.6875.
    const float step16 = std::ldexp(1.0f, -15);
    const Case cases[] = {
        {16, 0.5f + 3.0f * std::ldexp(1.0f, -17), 0.5f},
        {16, -0.3f, -std::floor(0.3f / step16) * step16},
        {16, 0.0f, 0.0f},
        {8, 0.99f, 126.0f / 128.0f},
        {8, -1.0f, -1.0f},
        {8, 1.7f, 1.6875f},  // above 1: steps of 2^(2 - b)
        {23, 0.1f, std::floor(0.1f / std::ldexp(1.0f, -22)) * std::ldexp(1.0f, -22)},
    };
    for (const Case& c : cases) {
        const std::vector<float> out = reduce(std::vector<float>(8, c.in), c.bits, false);
        EXPECT_EQ(out[0], c.out) << c.bits << " bits, " << c.in;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is checked by itself.
        EXPECT_EQ(std::signbit(out[0]), std::signbit(c.in));
    }
}

TEST_P(Reduction, EightBitsWithoutDitherLeaveAtMost256Levels)
{
    // The range of a signed 8-bit sample, -1 up to just below +1: -128/128 .. 127/128.
    std::vector<float> ramp(48000);
    // Stops one increment short of +1, which would add a 257th level.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(ramp.size());
    const std::vector<float> out = reduce(ramp, 8, false);
    // Cutting the magnitude turns small inputs into 0.0 or -0.0; the set orders by less-than and
    // counts the two as one level.
    std::set<float> levels(out.begin(), out.end());
    EXPECT_LE(levels.size(), 256u);
    EXPECT_GE(levels.size(), 250u);
}

TEST_P(Reduction, DitherGivesSilenceAHighPassedNoiseFloorOfHalfAStep)
{
    // Triangular noise through 0.725 (1 - z^-1), rounded: about 0.497 steps RMS (-96.4 dBFS at 16
    // bits), with neighbouring samples anti-correlated (about -0.34), since the noise is high-passed.
    const std::vector<float> out = reduce(std::vector<float>(96000, 0.0f), 16, true);
    const double step = std::ldexp(1.0, -15);
    double sum = 0.0;
    double lag = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(std::fmod(out[i] / step, 1.0), 0.0);
        sum += double{out[i]} * out[i];
        if (i > 0)
            lag += double{out[i]} * out[i - 1];
    }
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(out.size())) / step, 0.497, 0.02);
    // Products of neighbours over the sum of squares: the correlation at a lag of one sample.
    // White noise through 1 - z^-1 alone would give -0.5; the rounded output comes out weaker.
    EXPECT_NEAR(lag / sum, -0.337, 0.03);
}

TEST_P(Reduction, DitherKeepsTheAverageWhereTruncationLowersIt)
{
    const std::vector<float> in(96000, 0.3f);
    const std::vector<float> dithered = reduce(in, 8, true);
    const std::vector<float> truncated = reduce(in, 8, false);
    double mean = 0.0;
    for (float x : dithered)
        mean += x / static_cast<double>(in.size());
    // 0.3 x 128 = 38.4, so truncation gives 38/128 = 0.2969, which is 0.4 steps low. Dither moves
    // the output between steps so that the average comes within a twentieth of a step.
    EXPECT_NEAR(mean, 0.3, 1.0 / 128.0 / 20.0);
    EXPECT_EQ(truncated[0], 38.0f / 128.0f);
}

TEST_P(Reduction, BothChannelsOfAStepCarryTheSameDither)
{
    std::vector<float> right;
    const std::vector<float> left = reduce(std::vector<float>(4096, 0.123f), 12, true, &right);
    EXPECT_EQ(left, right);
    // Two constant channels would also be equal; more than one level shows that the dither was at
    // work.
    EXPECT_GT(std::set<float>(left.begin(), left.end()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, Reduction, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
