// The ends a range bar shows for a pair of values: a table of pairs, the inverted ones among them.
#include "controls/values/ValueRange.h"

#include <gtest/gtest.h>

namespace {

using Controls::rangeBarEnds;
using Controls::RangeEnds;

TEST(RangeBarEnds, TheHighEndStandsAndTheLowOneKeepsBelowIt)
{
    struct Case
    {
        int low, high, min, max;
        RangeEnds shown;
    };
    const Case cases[] = {
        {10, 20, 0, 127, {10, 20}},      // an ordinary span
        {0, 127, 0, 127, {0, 127}},      // the whole range
        {40, 28, 0, 127, {27, 28}},      // inverted: just below the high value
        {127, 0, 0, 127, {0, 1}},        // inverted onto the bottom: the high end keeps above it
        {64, 64, 0, 127, {63, 64}},      // equal ends
        {127, 127, 0, 127, {126, 127}},  // equal ends at the top
        {-5, 200, 0, 127, {0, 127}},     // outside the range: pulled in
        {3, 3, 3, 3, {3, 3}},            // a range of one value
    };
    for (const Case& c : cases)
        EXPECT_EQ(rangeBarEnds(c.low, c.high, c.min, c.max), c.shown)
            << c.low << ".." << c.high << " in " << c.min << ".." << c.max;
}

}  // namespace
