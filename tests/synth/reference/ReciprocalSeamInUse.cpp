// Only in the program built with SOLVANE_RECIPROCAL_SEAM (tests/synth/CMakeLists.txt): its kernels
// use the seam's estimates, not the processor's, in every build. Not named *Test.cpp, which the
// core tests would take in too.

#include "ReciprocalSeam.h"

#include "SIMD/CpuFeatures.h"
#include "SIMD/FastMathBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Synth;

// 2^-1/2 by the rational form is 2^y + (2^y - 2^n) e with n = -1: each skew moves it by
// (2^-1/2 - 1/2) x 1.5 x 2^-12 (about 1.1e-4 of it), far beyond the form's own error.
TEST(ReciprocalSeam, TheKernelsOfEveryBuildUseItsEstimates)
{
    const float exact = std::exp2(-0.5f);
    const float shift = (exact - 0.5f) * ReciprocalSeam::s_bound;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        const float x = -0.5f;
        float high = 0.0f;
        float low = 0.0f;
        ReciprocalSeam::setSkew(ReciprocalSeam::Skew::High);
        fastMathBlocks(level).exp2(&x, &high, 1);
        ReciprocalSeam::setSkew(ReciprocalSeam::Skew::Low);
        fastMathBlocks(level).exp2(&x, &low, 1);
        EXPECT_NEAR(high, exact + shift, 0.1f * shift) << "level " << level;
        EXPECT_NEAR(low, exact - shift, 0.1f * shift) << "level " << level;
    }
}

}  // namespace
