/*
 * Checks the conversions between a frequency value and a pair of slider positions, coarse and
 * fine, in three modes: ratio, semitones with cents, and Hz. A table pins single values, rounding
 * and limits in one direction; a sweep over the slider ranges then sends positions to a frequency
 * and back. The remaining tests cover the correction of a coarse step in ratio mode, the captions
 * and the zero positions.
 */
#include "editor/logic/operator/FrequencyMaps.h"

#include <gtest/gtest.h>

#include <cmath>

using Editor::FrequencySliders;

namespace {

struct ShowCase
{
    // 0 is a ratio, 1 a ratio shown as semitones and cents, 2 a frequency in Hz.
    int mode;
    float value;
    FrequencySliders sliders;
};

}  // namespace

TEST(FrequencyMaps, AFrequencyShowsAsSliderPositionsInEachMode)
{
    // For 440 Hz, 4 coarse steps of 100 leave 40, which is 80 fine steps of 0.5.
    const ShowCase cases[] = {
        {0, 1.75f, {1, 150}},
        {0, 1.0f, {1, 0}},
        {0, 0.5f, {0, 100}},
        {0, 32.995f, {32, 199}},
        {0, 1.9999f, {1, 200}},  // one above the range: the slider clamps
        {1, 1.0f, {0, 0}},
        {1, std::exp2(7.51f / 12.0f), {8, -49}},  // 751 cents round up to the next semitone
        {1, std::exp2(7.50f / 12.0f), {7, 50}},
        {1, std::exp2(-7.51f / 12.0f), {-8, 49}},
        {1, std::exp2(-7.50f / 12.0f), {-7, -50}},
        {1, std::exp2(-0.51f / 12.0f), {-1, 49}},
        {1, std::exp2(64.0f / 12.0f), {60, 50}},  // beyond 60 semitones 50 cents
        {1, std::exp2(-64.0f / 12.0f), {-60, -50}},
        {1, 0.0f, {-60, -50}},  // never stored, never a fault
        {2, 440.0f, {4, 80}},
        {2, 100.5f, {1, 1}},
        {2, 19999.5f, {199, 199}},
        {7, 440.0f, {4, 80}},  // an unknown mode reads as the last
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        EXPECT_EQ(Editor::slidersFromFrequency(c.mode, c.value), c.sliders);
    }
}

TEST(FrequencyMaps, SliderPositionsGiveTheFrequencyTheyShow)
{
    EXPECT_FLOAT_EQ(Editor::frequencyFromSliders(0, {1, 199}), 1.995f);
    EXPECT_FLOAT_EQ(Editor::frequencyFromSliders(1, {12, 0}), 2.0f);
    // An octave has 1200 cents, so 50 cents down is a factor of about 0.9715.
    EXPECT_FLOAT_EQ(Editor::frequencyFromSliders(1, {0, -50}), std::exp2(-50.0f / 1200.0f));
    EXPECT_FLOAT_EQ(Editor::frequencyFromSliders(2, {4, 80}), 440.0f);
    // Every position of every mode reads back as itself; of the two semitone positions of one
    // frequency (5 semitones -50 cents is 4 semitones 50 cents) the one nearer zero shows.
    for (int mode = 0; mode < 3; ++mode) {
        const int coarseLow = mode == 1 ? -60 : 0, coarseHigh = mode == 1 ? 60 : (mode == 0 ? 32 : 199);
        const int fineLow = mode == 1 ? -50 : 0, fineHigh = mode == 1 ? 50 : 199;
        for (int coarse = coarseLow; coarse <= coarseHigh; ++coarse)
            for (int fine = fineLow; fine <= fineHigh; ++fine) {
                const FrequencySliders s{coarse, fine};
                // At coarse 0 both -50 and 50 stay in the sweep, since no position nearer zero
                // gives the same frequency.
                if (mode == 1 && ((fine == -50 && coarse > 0) || (fine == 50 && coarse < 0)))
                    continue;
                // The assertion ends the test at the first mismatch, so a broken formula does not
                // report thousands of positions.
                ASSERT_EQ(Editor::slidersFromFrequency(mode, Editor::frequencyFromSliders(mode, s)), s)
                    << "mode " << mode << " coarse " << coarse << " fine " << fine;
            }
    }
}

TEST(FrequencyMaps, TheRatioCoarseStepSkipsZeroAndLandsOnOneFromAHalf)
{
    // Coarse 0 with fine 0 would be a ratio of 0, so fine moves to 100, which is 0.5.
    EXPECT_EQ(Editor::adjustRatioCoarseStep({0, 0}, 1.0f), (FrequencySliders{0, 100}));
    // Only a start at exactly 0.5 drops the fine part; from 0.505 the result stays 1.5.
    EXPECT_EQ(Editor::adjustRatioCoarseStep({1, 100}, 0.5f), (FrequencySliders{1, 0}));
    EXPECT_EQ(Editor::adjustRatioCoarseStep({1, 100}, 0.505f), (FrequencySliders{1, 100}));
    EXPECT_EQ(Editor::adjustRatioCoarseStep({0, 40}, 1.2f), (FrequencySliders{0, 40}));
}

TEST(FrequencyMaps, CaptionsAndZeroPositionsFollowTheMode)
{
    EXPECT_STREQ(Editor::frequencyCaption(0), "1x .005x");
    EXPECT_STREQ(Editor::frequencyCaption(1), "Semi  c ");
    EXPECT_STREQ(Editor::frequencyCaption(2), "100 .5Hz");
    EXPECT_STREQ(Editor::frequencyCaption(-3), "1x .005x");
    // These positions stand for a ratio of 1, no shift in semitones, and 100 Hz.
    EXPECT_EQ(Editor::zeroFrequencySliders(0), (FrequencySliders{1, 0}));
    EXPECT_EQ(Editor::zeroFrequencySliders(1), (FrequencySliders{0, 0}));
    EXPECT_EQ(Editor::zeroFrequencySliders(2), (FrequencySliders{1, 0}));
}
