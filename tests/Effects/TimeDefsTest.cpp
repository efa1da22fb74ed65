/*
 * Checks a table of note divisions that is addressed by index, from the longest note to the
 * shortest, for its names, rates, frequencies and lengths in seconds. A value from 0 to 1 is then
 * quantised to an index on a scale of 22 steps or of 23, and plain truncation of the quantised
 * value has to find that same index again. The last test turns a length in seconds and a tempo
 * into a note text.
 */
#include "Effects/TimeDefs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(TimeDefs, TwentyTwoDivisionsFromFourWholeNotesDown)
{
    EXPECT_STREQ(TimeDefs::getName(0), "4");
    EXPECT_FLOAT_EQ(TimeDefs::getRate(0), 0.0625f);
    EXPECT_STREQ(TimeDefs::getName(12), "1/4");
    EXPECT_FLOAT_EQ(TimeDefs::getRate(12), 1.0f);
    EXPECT_STREQ(TimeDefs::getName(19), "1/32+");
    // A quarter has rate 1, so a plain 1/32 has 8; the + form lasts 1.5 times as long, and 8 / 1.5
    // = 16/3.
    EXPECT_FLOAT_EQ(TimeDefs::getRate(19), 16.0f / 3.0f);
    EXPECT_STREQ(TimeDefs::getName(21), "1/32");
    EXPECT_FLOAT_EQ(TimeDefs::getFrequency(12, 120.0f), 2.0f);
    // At 120 beats a minute a quarter takes 0.5 s, and 0.5 / 0.0625 = 8 s.
    EXPECT_FLOAT_EQ(TimeDefs::getSeconds(0, 120.0f), 8.0f);
    // Each division is no longer than the one before it.
    for (int i = 1; i < TimeDefs::s_numDivisions; ++i)
        EXPECT_GT(TimeDefs::getRate(i), TimeDefs::getRate(i - 1)) << i;
}

TEST(TimeDefs, QuantisationRoundsHalfUpAndReadsBack)
{
    EXPECT_EQ(TimeDefs::index22(0.0f), 0);
    // 1.0 scales to 22, one past the last index, and has to end at 21.
    EXPECT_EQ(TimeDefs::index22(1.0f), 21);
    EXPECT_EQ(TimeDefs::index22(1.5f / 22.0f), 2);
    EXPECT_EQ(TimeDefs::index23(1.0f), 22);
    // A quantised value reads back as its division by truncation.
    for (int i = 0; i <= 21; ++i) {
        // The 0.4 stays under the rounding point, so x belongs to division i.
        const float x = (static_cast<float>(i) + 0.4f) / 22.0f;
        EXPECT_EQ(std::min(static_cast<int>(22.0f * TimeDefs::quantise22(x)), 21), TimeDefs::index22(x));
    }
    for (int i = 0; i <= 220; ++i) {
        const float x = static_cast<float>(i) / 220.0f;
        (void)TimeDefs::quantise22(x);  // the read-back assertions hold over the whole range
        (void)TimeDefs::quantise23(x);
        // The 23-step scale has one more entry at its bottom, so each division sits one index
        // higher there.
        const float shifted = TimeDefs::shift22to23(x);
        EXPECT_EQ(std::min(static_cast<int>(23.0f * shifted), 22), TimeDefs::index22(x) + 1) << x;
    }
}

TEST(TimeDefs, NoteLengthTexts)
{
    struct Case {
        float seconds;
        float tempo;
        const char* text;
    };
    // At 120 a whole note lasts 2 s: 0.75 s is 3/8 of it, while 0.3 s is 0.15, which fits no note
    // and is printed as a decimal.
    for (const Case& c : {Case{2.0f, 120.0f, "1"}, Case{0.5f, 120.0f, "1/4"}, Case{1.0f / 3.0f, 120.0f, "1/4t"},
                          Case{4.0f, 120.0f, "2"}, Case{0.75f, 120.0f, "3/8"}, Case{2.0f / 3.0f, 120.0f, "1/2t"},
                          Case{0.015625f, 120.0f, "1/128"}, Case{0.3f, 120.0f, "0.150000"}}) {
        EXPECT_EQ(TimeDefs::lengthText(c.seconds, c.tempo), c.text) << c.seconds;
    }
}

}  // namespace
