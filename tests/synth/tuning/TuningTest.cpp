#include "synth/tuning/Tuning.h"
#include "synth/tuning/MtsEspClient.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Synth::Tuning;

constexpr float kA4 = 440.0f;
const double kMiddleC = 440.0 * std::exp2(-9.0 / 12.0);  // C4 at equal temperament

::testing::AssertionResult closeTo(double actual, double expected)
{
    if (std::fabs(actual - expected) <= 4e-6 * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

struct FrequencyCase
{
    int scale, key, transpose, note;
    float tuning;
    double expected;
};

TEST(Tuning, FrequencyByScaleKeyTuningAndTranspose)
{
    const FrequencyCase cases[] = {
        // 12-EDO: A4 is the tuning, the key plays no part, transposing moves in semitones.
        {0, 0, 0, 69, kA4, 440.0},
        {0, 0, 0, 81, kA4, 880.0},
        {0, 7, 0, 69, kA4, 440.0},
        {0, 0, 12, 69, kA4, 880.0},
        {0, 0, -3, 72, 432.0f, 432.0},
        // Just 5S1 on A: the key's degree 0 is A4 = tuning, the ratios follow within the octave.
        {1, 9, 0, 69, kA4, 440.0},
        {1, 9, 0, 73, kA4, 440.0 * 5 / 4},
        {1, 9, 0, 57, kA4, 220.0},
        {1, 9, 0, 79, 400.0f, 400.0 * 16 / 9},
        // Just 5S1 on C: middle C at equal temperament, its major third pure.
        {1, 0, 0, 60, kA4, kMiddleC},
        {1, 0, 0, 64, kA4, kMiddleC * 5 / 4},
        // The scales differ only where their tables do.
        {2, 0, 0, 70, kA4, kMiddleC * 9 / 5},
        {2, 0, 0, 62, kA4, kMiddleC * 10 / 9},
        {3, 0, 0, 62, kA4, kMiddleC * 9 / 8},
        {4, 2, 0, 72, kA4, 440.0 * std::exp2(-7.0 / 12.0) * 7 / 4},
        {5, 9, 0, 75, kA4, 440.0 * 11 / 8},
        {5, 9, 0, 70, kA4, 440.0 * 17 / 16},
        // A transpose moves the note through the scale's degrees, not its pitch by semitones.
        {1, 9, 4, 69, kA4, 440.0 * 5 / 4},
        // 15-EDO on C: C4 at equal temperament, fifteen steps make an octave.
        {6, 0, 0, 60, kA4, kMiddleC},
        {6, 0, 0, 75, kA4, 2 * kMiddleC},
        {6, 0, 0, 61, kA4, kMiddleC * std::exp2(1.0 / 15)},
        {7, 0, 0, 77, kA4, 2 * kMiddleC},
        {8, 9, 0, 69, kA4, 440.0},
        {8, 9, 0, 88, kA4, 880.0},
        {9, 9, -22, 69, kA4, 220.0},
        {10, 9, 0, 70, kA4, 440.0 * std::exp2(1.0 / 24)},
        {11, 9, 0, 100, kA4, 880.0},
        // Bohlen-Pierce on C: thirteen steps make a tritave.
        {12, 0, 0, 60, kA4, kMiddleC},
        {12, 0, 0, 73, kA4, 3 * kMiddleC},
        {12, 0, 0, 61, kA4, kMiddleC * std::pow(3.0, 1.0 / 13)},
        {12, 9, -13, 69, kA4, 440.0 / 3},
    };
    for (const FrequencyCase& c : cases) {
        EXPECT_TRUE(closeTo(Tuning::frequency(c.tuning, c.transpose, c.scale, c.key, c.note, 0), c.expected))
            << "scale " << c.scale << ", key " << c.key << ", transpose " << c.transpose << ", note "
            << c.note;
    }
}

// Low notes with a negative transpose under a key above C fall below the key's lowest degree 0:
// they belong to the octave below, so every scale keeps its octave (or tritave) for every note and
// rises with it, whatever the key and the transpose.
TEST(Tuning, EveryScaleRepeatsItsPeriodAndRisesOverTheWholeKeyboard)
{
    for (int scale = 0; scale <= 12; ++scale) {
        int period = scale == 12 ? 13 : Tuning::edoDivisions(scale);
        period = period ? period : 12;
        const double periodRatio = scale == 12 ? 3.0 : 2.0;
        for (int key : {0, 5, 11}) {
            for (int transpose : {-24, -7, 0, 24}) {
                float previous = 0.0f;
                for (int note = 0; note <= 127; ++note) {
                    const float f = Tuning::frequency(kA4, transpose, scale, key, note, 0);
                    ASSERT_GT(f, previous) << "scale " << scale << ", key " << key << ", note " << note;
                    previous = f;
                    if (note + period <= 127) {
                        const float above = Tuning::frequency(kA4, transpose, scale, key, note + period, 0);
                        ASSERT_TRUE(closeTo(above, periodRatio * f))
                            << "scale " << scale << ", key " << key << ", transpose " << transpose
                            << ", note " << note;
                    }
                }
            }
        }
    }
}

TEST(Tuning, RatioScaleBelowTheKeysLowestDegreeZero)
{
    // Key F, transpose -24: note 5 is the scale's lowest degree 0 (an F), and note 0 lies five
    // steps below it, on the C a pure fifth above the F an octave lower.
    const double lowF = 440.0 * std::exp2(-4.0 / 12.0 - 8.0);
    EXPECT_TRUE(closeTo(Tuning::frequency(kA4, -24, 1, 5, 0, 0), lowF * 3 / 2));
    EXPECT_TRUE(closeTo(Tuning::frequency(kA4, -24, 1, 5, 5, 0), 2 * lowF));
}

TEST(Tuning, ExternalScaleWithoutAClientIsEqualTemperamentAt440)
{
    ASSERT_FALSE(Synth::MtsEspClient::s_hasProcessClient());
    for (int note : {0, 60, 69, 81, 127}) {
        EXPECT_TRUE(
            closeTo(Tuning::frequency(432.0f, 5, 13, 3, note, 2), 440.0 * std::exp2((note - 69) / 12.0)))
            << "note " << note;
    }
}

TEST(Tuning, EqualDivisionsOfTheOctave)
{
    const int expected[14] = {0, 0, 0, 0, 0, 0, 15, 17, 19, 22, 24, 31, 0, 0};
    for (int scale = 0; scale < Tuning::s_scaleCount; ++scale)
        EXPECT_EQ(Tuning::edoDivisions(scale), expected[scale]) << "scale " << scale;
}

#ifndef _WIN32
TEST(TuningDeathTest, ScaleOutsideItsRangeNamesItself)
{
    EXPECT_DEATH(Tuning::frequency(kA4, 0, 14, 0, 60, 0), "scale >= 0 && scale < s_scaleCount");
    EXPECT_DEATH(Tuning::frequency(kA4, 0, -1, 0, 60, 0), "scale >= 0");
}
#endif

}  // namespace
