/*
 * Checks scalar helpers at values that can be worked out by hand, and, outside Windows, that
 * arguments out of range end the process with the failed condition in the message.
 */
#include "DSP/DSPScalar.h"

#include <gtest/gtest.h>

namespace {

TEST(DSPScalar, SignedPowerKeepsTheSign)
{
    struct Case {
        float x, e, expected;
    };
    for (const Case& c : {Case{-0.25f, 0.5f, -0.5f}, Case{0.25f, 0.5f, 0.5f}, Case{-1.0f, 3.0f, -1.0f},
                          Case{0.0f, 2.0f, 0.0f}, Case{-0.5f, 2.0f, -0.25f}}) {
        // The power is taken of the magnitude and the sign put back: -0.5 squared gives -0.25, not
        // 0.25.
        EXPECT_FLOAT_EQ(DSPScalar::signedPow(c.x, c.e), c.expected) << c.x << "^" << c.e;
    }
}

TEST(DSPScalar, RoundingHalfUpAndTruncation)
{
    EXPECT_EQ(DSPScalar::roundHalfUp(2.5f), 3);
    EXPECT_EQ(DSPScalar::roundHalfUp(2.49f), 2);
    EXPECT_EQ(DSPScalar::truncNonNegative(2.99f), 2);
}

#ifndef _WIN32
TEST(DSPScalarDeathTest, RangeViolationsNameThemselves)
{
    EXPECT_DEATH(DSPScalar::signedPow(1.5f, 2.0f), "baseNormal >= -1.0f .*DSPScalar");
    EXPECT_DEATH(DSPScalar::roundHalfUp(-1.0f), "f >= 0.0f");
}
#endif

}  // namespace
