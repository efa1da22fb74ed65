/*
 * Checks the building blocks of windowed-sinc design from the bottom up: the bare sinc, the
 * Blackman window, then the unit-sum kernel and the smooth step made from them. The expected
 * values are recomputed here in double from the textbook formulas. Exact comparisons are kept for
 * centre taps, mirrored taps and empty input, while sums get a tolerance.
 */
#include "DSP/FirDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Synth::applyNormalisedBlackman;
using Synth::designSmoothStep;
using Synth::designUnitSumKernel;
using Synth::sincKernel;

namespace {

// Reference tap at distance i from the centre, sin(v) / v with v = 2 pi cutoff i; the centre is
// answered separately because v would be 0 there.
double sincAt(int i, float cutoff)
{
    if (i == 0)
        return 1.0;
    const double v = (2.0 * static_cast<double>(cutoff) * i) * std::numbers::pi;
    return std::sin(v) / v;
}

}  // namespace

TEST(FirDesign, SincKernelIsCentredWithOneInTheMiddle)
{
    const std::vector<double> h = sincKernel(7, 0.01f);
    ASSERT_EQ(h.size(), 7u);
    EXPECT_EQ(h[3], 1.0);
    for (int j = 0; j < 7; ++j)
        EXPECT_DOUBLE_EQ(h[j], sincAt(j - 3, 0.01f)) << "tap " << j;
    // Mirrored taps must be equal to the last bit, hence no tolerance.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(h[j], h[6 - j]);
    // The cutoff is the float 0.01 widened, not the double 0.01.
    const double v = -0.06 * std::numbers::pi;
    EXPECT_NE(h[0], std::sin(v) / v);
}

TEST(FirDesign, SincKernelOfEvenLengthPutsTheExtraTapOnTheRight)
{
    const std::vector<double> h = sincKernel(8, 0.1f);
    ASSERT_EQ(h.size(), 8u);
    // Eight taps have no middle one: the centre sits at index 3, with three taps to its left and
    // four to its right.
    EXPECT_EQ(h[3], 1.0);
    EXPECT_DOUBLE_EQ(h[0], sincAt(-3, 0.1f));
    EXPECT_DOUBLE_EQ(h[7], sincAt(4, 0.1f));
}

TEST(FirDesign, SincKernelOfNoneOrOneTap)
{
    EXPECT_TRUE(sincKernel(0, 0.01f).empty());
    EXPECT_EQ(sincKernel(1, 0.01f), std::vector<double>{1.0});
}

TEST(FirDesign, BlackmanWindowIsNormalisedToUnitSum)
{
    for (int n : {1, 2, 7, 64, 1023}) {
        // The window multiplies the data in place, so starting from ones leaves the normalised
        // window itself in the vector.
        std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
        EXPECT_NEAR(applyNormalisedBlackman(ones), 1.0, 1e-12) << n << " taps";
        // Symmetric, positive, largest in the middle: the classic window without its zero ends.
        for (int k = 0; k < n; ++k) {
            EXPECT_GT(ones[k], 0.0);
            EXPECT_NEAR(ones[k], ones[n - 1 - k], 1e-15);
        }
        EXPECT_GE(ones[n / 2], ones[0]);
    }
    std::vector<double> single{3.0};
    // The return value is the sum of the windowed data, so a lone 3 comes back as 3.
    EXPECT_DOUBLE_EQ(applyNormalisedBlackman(single), 3.0);  // the one-tap window is 1
    std::vector<double> none;
    EXPECT_EQ(applyNormalisedBlackman(none), 0.0);
}

TEST(FirDesign, BlackmanWindowFollowsTheClassicFormula)
{
    const int n = 5;
    std::vector<double> ones(n, 1.0);
    applyNormalisedBlackman(ones);
    double sum = 0.0;
    std::vector<double> w(n);
    for (int k = 0; k < n; ++k) {
        // Dividing by n + 1 skips the points 0 and 2 pi, where the window is zero. For n = 5 the
        // middle tap k = 2 gets x = pi and w = 0.42 + 0.5 + 0.08 = 1.
        const double x = 2.0 * std::numbers::pi * (k + 1) / (n + 1);
        w[k] = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        sum += w[k];
    }
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(ones[k], w[k] / sum, 1e-15);
}

TEST(FirDesign, UnitSumKernelSumsToOne)
{
    for (int taps : {7, 95, 255, 1023}) {
        const std::vector<float> k = designUnitSumKernel(taps, 0.01f);
        ASSERT_EQ(static_cast<int>(k.size()), taps);
        double sum = 0.0;
        for (float v : k)
            sum += v;
        // The taps are rounded to float, so the sum is held to 1e-6 rather than the 1e-12 of the
        // double window.
        EXPECT_NEAR(sum, 1.0, 1e-6) << taps << " taps";
    }
}

TEST(FirDesign, SmoothStepRunsFromZeroToOne)
{
    const std::vector<float> step = designSmoothStep(7, 0.01f);
    // Seven taps give eight entries: entry j is the sum of the first j taps, from the empty sum to
    // the full one.
    ASSERT_EQ(step.size(), 8u);
    EXPECT_EQ(step[0], 0.0f);
    EXPECT_NEAR(step[7], 1.0f, 1e-6f);
    for (int j = 1; j < 8; ++j)
        EXPECT_GT(step[j], step[j - 1]);
    // Odd symmetry about the middle: T_j + T_(N-j) = 1.
    for (int j = 0; j <= 7; ++j)
        EXPECT_NEAR(step[j] + step[7 - j], 1.0f, 1e-6f);
}

TEST(FirDesign, ShortSmoothStepIsAlmostTheIntegratedWindow)
{
    // A cutoff of 0.01 hardly bends a 7-tap sinc, so the step is nearly the window's running sum.
    const std::vector<float> step = designSmoothStep(7, 0.01f);
    std::vector<double> window(7, 1.0);
    applyNormalisedBlackman(window);
    double running = 0.0;
    for (int j = 1; j <= 7; ++j) {
        running += window[j - 1];
        // The tolerance covers the slight droop of the sinc, whose outermost tap is about 0.994.
        EXPECT_NEAR(step[j], running, 2e-3) << "entry " << j;
    }
}
