/*
 * Checks two settings that the GUI shares across the process: the scale factor, limited to 0.5 to
 * 2.0, and the wheel direction, kept apart for value controls and lists. Both outlive a test, so
 * each test puts back what it changed.
 */
#include "Parameters/GuiServices.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(GuiServices, ScaleFactorIsLimitedToHalfToDouble)
{
    struct Case
    {
        float in;
        float stored;
    };
    // Comparisons with NaN are false, so the way the limits are compared decides where it ends;
    // the upper limit, 2.0, is expected.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{3.0f, 2.0f}, {2.0f, 2.0f}, {1.999f, 1.999f}, {1.25f, 1.25f},
                          {0.5f, 0.5f}, {0.1f, 0.5f}, {-1.0f, 0.5f},    {nan, 2.0f},
                          {inf, 2.0f},  {-inf, 0.5f}, {0.0f, 0.5f},     {0.501f, 0.501f}};
    for (const Case& c : cases) {
        // The setter returns the value it stored, not the one passed in.
        EXPECT_EQ(Controls::setScaleFactor(c.in), c.stored) << c.in;
        EXPECT_EQ(Controls::getScaleFactor(), c.stored) << c.in;
    }
    Controls::setScaleFactor(1.0f);
}

TEST(GuiServices, WheelFlagsStartPositiveAndAreSetByTarget)
{
    using Controls::WheelTarget;
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::ValueControls));
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::Lists));
    Controls::setWheelDownPositive(WheelTarget::Lists, false);
    // Lists uses slot 1 of the flags, and clearing it must leave the value controls' flag alone.
    EXPECT_EQ(Controls::s_wheelDownIsPositive[1].load(), 0);
    EXPECT_TRUE(Controls::isWheelDownPositive(WheelTarget::ValueControls));
    Controls::setWheelDownPositive(WheelTarget::Lists, true);
}

}  // namespace
