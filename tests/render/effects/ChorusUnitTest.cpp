// The chorus on its own: its set-up, its rates and sweeps, its transitions and its taps.

#include "FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace FxTest;
using Synth::ChorusState;
using Synth::ChorusUnit;


// Drives a chorus unit directly: parameters are written into a Groups, stereo buffers go through
// run(), and the output samples or getState() are compared with figures worked out from the sample
// rate. The unit stays tied to the chorus group it was built from, so a value set after makeChorus
// still reaches it, and the Groups has to outlive the unit. A mode change acts over time, first a
// warm-up and then a fade, so most tests bring the unit to its steady state before they measure.
std::unique_ptr<ChorusUnit> makeChorus(Groups& groups, int rate = 48000)
{
    auto unit = std::make_unique<ChorusUnit>(groups.chorus);
    unit->setup(2, rate);
    return unit;
}

TEST(ChorusSetup, LinesTapsAndSweepFollowTheRate)
{
    struct Case
    {
        int rate;
        std::uint32_t length;  // 30 ms
        int fixedTapBack;      // 18 ms
        float maxSweep;        // 12 ms
    };
    // At 44100 Hz, 18 ms is 793.8 frames and the fixed tap rounds to 794, while the 12 ms sweep
    // keeps its fraction, 529.2.
    for (const Case& c :
         {Case{44100, 1323, 794, 529.2f}, Case{48000, 1440, 864, 576.0f}, Case{96000, 2880, 1728, 1152.0f}}) {
        Groups groups;
        auto unit = makeChorus(groups, c.rate);
        EXPECT_EQ(unit->getLineLength(), c.length) << c.rate;
        // The tap is stored as its delay minus the line length, so it is negative: 864 - 1440 =
        // -576 at 48 kHz. Adding the length gives the distance back.
        EXPECT_EQ(static_cast<int>(c.length) + unit->getState().fixedTap, c.fixedTapBack) << c.rate;
        EXPECT_FLOAT_EQ(unit->getState().maxSweep, c.maxSweep) << c.rate;
        // The centre has the same form as the fixed tap but is not rounded to a whole frame.
        EXPECT_NEAR(unit->getState().centre + static_cast<float>(c.length), 0.018 * c.rate, 1e-3) << c.rate;
    }
}

class Chorus : public RenderTest::LevelTest
{
protected:
    void setMode(int mode) { groups.chorus.mode.setValue(static_cast<std::uint8_t>(mode), &editContext()); }
    // Switches on from "Off" and runs the warm-up and the fade-in (1440 + 1440 frames at 48 kHz).
    void switchOn(ChorusUnit& unit, int mode)
    {
        setMode(mode);
        run(unit, level(), Stereo(2880));
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on.
        ASSERT_EQ(unit.getState().transition, ChorusState::Steady);
    }

    // New for each test, but shared by all units made in a loop, so settings from one pass, the
    // mode included, are still there in the next.
    Groups groups;
};

TEST_P(Chorus, StartsOffAndInactiveUntilAModeIsChosen)
{
    auto unit = makeChorus(groups);
    EXPECT_FALSE(unit->isActive());
    setMode(1);
    EXPECT_TRUE(unit->isActive());
}

TEST_P(Chorus, SwitchingOnFillsThenFadesInAndSwitchingOffFadesOut)
{
    auto unit = makeChorus(groups);
    setMode(1);
    const Stereo in = noise(2880 + 1440 + 1440 + 64, 0.5f);
    const Stereo out = run(*unit, level(), in);
    // The warm-up leaves the output as it is.
    for (std::size_t i = 0; i < 1440; ++i)
        ASSERT_EQ(out.left[i], in.left[i]) << i;
    // Then the wet signal fades in and stays.
    std::vector<float> wet(in.frames());
    // The difference is zero through the warm-up, so whatever grows in it afterwards is the chorus
    // at work.
    for (std::size_t i = 0; i < in.frames(); ++i)
        wet[i] = out.left[i] - in.left[i];
    EXPECT_LT(rms(wet, 1440, 1600), rms(wet, 2720, 2880));
    EXPECT_GT(rms(wet, 2880, 4320), 0.05);
    EXPECT_EQ(unit->getState().transition, ChorusState::Steady);

    setMode(0);
    // The fade-out takes 1440 frames. After 1432 the unit must still be active, and the last 8, a
    // whole number of steps at every level, end it.
    run(*unit, level(), noise(1432, 0.5f, 2));
    EXPECT_TRUE(unit->isActive());
    run(*unit, level(), noise(8, 0.5f, 3));
    EXPECT_FALSE(unit->isActive());
    EXPECT_EQ(unit->getState().counter, -1);
}

TEST_P(Chorus, MixZeroPassesTheInputExactly)
{
    groups.chorus.mix.setValue(0.0f, &editContext());
    auto unit = makeChorus(groups);
    setMode(4);
    // 6000 frames cover the warm-up, the fade-in and 3120 steady frames, so the exact match holds
    // in each phase.
    const Stereo in = noise(6000, 0.8f);
    const Stereo out = run(*unit, level(), in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST_P(Chorus, SweepFollowsTheDepth)
{
    for (float depth : {0.0f, 0.25f, 1.0f}) {
        groups.chorus.depth.setValue(depth, &editContext());
        auto unit = makeChorus(groups);
        switchOn(*unit, 1);
        // 1 + depth (d - 1) samples, d = 576 at 48 kHz.
        EXPECT_NEAR(unit->getState().sweep[0], 1.0f + depth * 575.0f, 1e-3f) << depth;
        // The first and last lanes agree once steady, so no ramp is left inside a block.
        EXPECT_EQ(unit->getState().sweep[lanes() - 1], unit->getState().sweep[0]);
    }
}

TEST_P(Chorus, RateFollowsHertzOrTheTempoDivision)
{
    struct Case
    {
        int rateMode;
        float normalised;
        float tempo;
        double hz;
    };
    // Free: 0.1 + 4.9 n Hz. Synced: division min(trunc(22 n), 21) at the tempo, within 0.1..5 Hz.
    const Case cases[] = {
        {0, 0.0f, 120.0f, 0.1},  {0, 1.0f, 120.0f, 5.0},
        {1, 0.56f, 120.0f, 2.0},                            // "1/4": one cycle per quarter note
        {1, 0.56f, 60.0f, 1.0},  {1, 0.0f, 120.0f, 0.125},  // "4"
        {1, 0.99f, 120.0f, 5.0},                            // "1/32" would be 16 Hz
    };
    // For 0.56, trunc(12.32) picks division 12, a quarter note: 120 / 60 = 2 Hz. For 0 the cycle
    // lasts 16 quarter notes, 8 s at 120, which gives 0.125 Hz.
    for (const Case& c : cases) {
        groups.root.tempo.setValue(c.tempo, &editContext());
        groups.chorus.rateMode.setValue(static_cast<std::uint8_t>(c.rateMode), &editContext());
        groups.chorus.rate.setNormalised(c.normalised, &editContext());
        auto unit = makeChorus(groups);
        switchOn(*unit, 2);
        run(*unit, level(), Stereo(static_cast<std::size_t>(lanes())));
        const double omega = c.hz * s_twoPi / 48000.0;
        EXPECT_NEAR(unit->getState().phaseIncrement[0], omega, omega * 1e-5)
            << c.rateMode << " " << c.normalised;
        // Entry 0 is the phase step of one frame in radians and entry 7 that of eight frames. It
        // is checked at every level, even where a block has fewer lanes.
        EXPECT_NEAR(unit->getState().phaseIncrement[7], 8.0 * omega, omega * 1e-4);
    }
}

TEST_P(Chorus, ATempoChangeWhileOffCountsWhenSwitchedOnAgain)
{
    groups.chorus.rateMode.setValue(1, &editContext());
    groups.chorus.rate.setNormalised(0.56f, &editContext());  // "1/4"
    auto unit = makeChorus(groups);
    switchOn(*unit, 1);
    EXPECT_NEAR(unit->getState().phaseIncrement[0], 2.0 * s_twoPi / 48000.0, 1e-9);
    setMode(0);
    run(*unit, level(), Stereo(1440));
    ASSERT_FALSE(unit->isActive());

    // The block driver clears the tempo's flag after every block, whether the chorus ran or not.
    groups.root.tempo.setValue(90.0f, &editContext());
    groups.root.tempo.testAndClearDirty();
    // With the flag already cleared, switching on has to read the tempo afresh: 90 / 60 = 1.5 Hz.
    switchOn(*unit, 1);
    EXPECT_NEAR(unit->getState().phaseIncrement[0], 1.5 * s_twoPi / 48000.0, 1e-9);
}

TEST_P(Chorus, ModulatedTapSitsEighteenMillisecondsBack)
{
    groups.chorus.depth.setValue(0.0f, &editContext());
    groups.chorus.mix.setValue(1.0f, &editContext());
    auto unit = makeChorus(groups);
    switchOn(*unit, 1);
    Stereo in(2048);
    in.left[8] = in.right[8] = 1.0f;
    const Stereo out = run(*unit, level(), in);
    // Depth 0 still sweeps by one sample: the impulse lands within a sample of 864 frames later.
    for (const std::vector<float>* p : {&out.left, &out.right}) {
        const auto peak = std::max_element(p->begin(), p->end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        // The search returns the largest magnitude, so this also fails if the undelayed impulse at
        // frame 8 outweighs the delayed one.
        EXPECT_NEAR(static_cast<double>(peak - p->begin()), 8.0 + 864.0, 1.0);
        EXPECT_GT(std::fabs(*peak), 0.5f);
    }
}

TEST_P(Chorus, FeedbackModesRepeatTheFixedTapWithDecay)
{
    for (int mode : {2, 3, 4}) {
        groups.chorus.depth.setValue(0.0f, &editContext());
        groups.chorus.mix.setValue(1.0f, &editContext());
        auto unit = makeChorus(groups);
        switchOn(*unit, mode);
        Stereo in(5000);
        // Only the left input gets the impulse, and only the left output is measured for echoes.
        in.left[8] = 1.0f;
        // 5000 frames leave room for the third echo, which falls at 8 + 2592 = 2600.
        const Stereo out = run(*unit, level(), in);
        // Echoes around 864, 1728 and 2592 frames after the impulse, each weaker than the last.
        double previous = 1e9;
        for (int echo = 1; echo <= 3; ++echo) {
            const std::size_t at = 8 + static_cast<std::size_t>(echo) * 864;
            // A window of a few frames catches an echo that the one-sample sweep has moved or
            // spread; the second is measured around frame 1736.
            const double energy = rms(out.left, at - 4, at + 4);
            EXPECT_GT(energy, 1e-3) << "mode " << mode << " echo " << echo;
            EXPECT_LT(energy, previous) << "mode " << mode << " echo " << echo;
            previous = energy;
        }
        EXPECT_TRUE(healthy(out));
    }
}

// Runs each TEST_P above at levels 1, 2 and 3; the set-up test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Builds, Chorus, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
