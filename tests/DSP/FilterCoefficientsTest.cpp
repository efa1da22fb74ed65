/*
 * Checks the conversions between a pole and its frequency, then the one-pole highpass designed
 * from such a frequency. Frequencies are fractions of the sample rate, so 0.25 is a quarter of it
 * and 0.5 is Nyquist. The expected numbers follow from p = exp(-2 pi f).
 */
#include "DSP/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Synth::FilterCoefficients;

TEST(FilterCoefficients, PoleToFrequency)
{
    EXPECT_EQ(Synth::poleToFrequency(1.0f), 0.0f);
    EXPECT_EQ(Synth::poleToFrequency(0.0f), std::numeric_limits<float>::max());
    // f = -ln(p) / (2 pi), and -ln(exp(-1)) is 1.
    EXPECT_NEAR(Synth::poleToFrequency(std::exp(-1.0f)), 1.0f / (2.0f * 3.14159265f), 1e-6f);
    EXPECT_TRUE(std::isnan(Synth::poleToFrequency(-0.5f)));
}

TEST(FilterCoefficients, ExpNeg2Pi)
{
    EXPECT_EQ(Synth::expNeg2Pi(0.0f), 1.0f);
    EXPECT_EQ(Synth::expNeg2Pi(std::numeric_limits<float>::max()), 0.0f);
    EXPECT_NEAR(Synth::expNeg2Pi(0.25f), 0.20787958f, 1e-7f);
    // Back and forth through the frequency of a pole.
    EXPECT_NEAR(Synth::expNeg2Pi(Synth::poleToFrequency(0.6f)), 0.6f, 1e-6f);
}

TEST(FilterCoefficients, HighpassAtAQuarterOfTheRate)
{
    FilterCoefficients c;
    c.designHighpass(0.25f, 1.0f);
    ASSERT_EQ(c.b.size(), 2u);
    ASSERT_EQ(c.a.size(), 2u);
    EXPECT_NEAR(c.a[1], 0.20788f, 1e-5f);
    // b0 = g (1 + p) / 2, here 1.20788 / 2.
    EXPECT_NEAR(c.b[0], 0.60394f, 1e-5f);
    EXPECT_EQ(c.b[1], -c.b[0]);
    EXPECT_EQ(c.a[0], 0.0f);
    // Gain g at the Nyquist frequency: (b0 - b1) / (1 + p) with the pole's feedback subtracted.
    EXPECT_NEAR((c.b[0] - c.b[1]) / (1.0f + c.a[1]), 1.0f, 1e-6f);
}

TEST(FilterCoefficients, HighpassWithItsPoleAtZeroIsAFirstDifference)
{
    FilterCoefficients c;
    c.designHighpass(Synth::poleToFrequency(0.0f), 1.45f);
    // With p = 0 the formula leaves half the gain: 1.45 / 2 = 0.725.
    EXPECT_EQ(c.b[0], 0.725f);
    EXPECT_EQ(c.b[1], -0.725f);
    EXPECT_EQ(c.a[1], 0.0f);
}

TEST(FilterCoefficients, ResizeZeroes)
{
    FilterCoefficients c;
    c.designHighpass(0.1f, 2.0f);
    c.resize(3);
    // Order 3 takes four coefficients, and nothing of the earlier design may survive the resize.
    EXPECT_EQ(c.b, std::vector<float>(4, 0.0f));
    EXPECT_EQ(c.a, std::vector<float>(4, 0.0f));
}
