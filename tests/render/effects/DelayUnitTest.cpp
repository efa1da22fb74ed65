// The delay on its own: its length, its routing and feedback, its glides, fills and fades.

#include "FxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace FxTest;
using Synth::DelayState;
using Synth::DelayUnit;

std::unique_ptr<DelayUnit> makeDelay(Groups& groups, int rate = 48000)
{
    auto unit = std::make_unique<DelayUnit>(groups.delay);
    unit->setup(2, rate);
    return unit;
}

TEST(DelaySetup, LineHoldsFiveSecondsInWholeBlocks)
{
    for (auto [rate, capacity] : {std::pair{48000, 240000}, std::pair{44100, 220504}}) {
        Groups groups;
        auto unit = makeDelay(groups, rate);
        EXPECT_EQ(unit->getCapacity(), capacity);
        EXPECT_EQ(unit->getLine().length(), 2u * static_cast<std::uint32_t>(capacity));
        EXPECT_FALSE(unit->isRunning());
    }
}

TEST(DelayLength, WholeStepsFromSecondsOrTheTempo)
{
    struct Case
    {
        int rate;
        int level;  // 1: 4-frame steps, 3: 8-frame steps
        int timeMode;
        float time;  // seconds, or the normalised value when synced
        float tempo;
        int frames;
    };
    const Case cases[] = {
        {48000, 3, 0, 0.2f, 120, 9600},
        {48000, 3, 0, 0.02f, 120, 960},
        {48000, 3, 0, 0.2001f, 120, 9608},     // 9605 frames: 5 past a step rounds up
        {48000, 1, 0, 0.2001f, 120, 9604},     // 1 past a 4-frame step rounds down
        {48000, 3, 0, 0.2000833f, 120, 9600},  // 9604: half a step rounds down
        {44100, 3, 0, 0.2f, 120, 8816},
        {48000, 3, 0, 5.0f, 120, 240000},
        {48000, 3, 1, 0.44f, 120, 24000},  // "1/4" at 120: half a second
        {48000, 3, 1, 0.44f, 100, 28800},
        {48000, 1, 1, 0.99f, 2, 240000},  // "4" at 2 BPM: beyond the line
    };
    for (const Case& c : cases) {
        if (!Synth::CpuFeatures::get(0).canRun(c.level))
            continue;
        Groups groups;
        groups.root.tempo.setValue(c.tempo, &editContext());
        groups.delay.timeMode.setValue(static_cast<std::uint8_t>(c.timeMode), &editContext());
        if (c.timeMode == 0)
            groups.delay.time.setValue(c.time, &editContext());
        else
            groups.delay.time.setNormalised(c.time, &editContext());
        auto unit = makeDelay(groups, c.rate);
        groups.delay.on.setValue(1, &editContext());
        run(*unit, c.level, Stereo(8));
        EXPECT_EQ(unit->getDelayFrames(), c.frames) << c.rate << " Hz, " << c.time << ", tempo " << c.tempo;
    }
}

class Delay : public RenderTest::LevelTest
{
protected:
    // A delay of `seconds` at 48 kHz, switched on, with its fill and fade-in run on silence.
    std::unique_ptr<DelayUnit> makeRunning(float seconds, float gain, float feedback, int mode = 0)
    {
        groups.delay.time.setValue(seconds, &editContext());
        groups.delay.level.setValue(gain, &editContext());
        groups.delay.feedback.setValue(feedback, &editContext());
        groups.delay.mode.setValue(static_cast<std::uint8_t>(mode), &editContext());
        auto unit = makeDelay(groups);
        groups.delay.on.setValue(1, &editContext());
        const int frames = unit->getDelayFrames();
        run(*unit, level(), Stereo(static_cast<std::size_t>(2 * frames)));
        EXPECT_EQ(unit->getState().onOff, DelayState::Idle);
        return unit;
    }

    Groups groups;
};

TEST_P(Delay, LevelZeroLeavesTheSignalUntouched)
{
    auto unit = makeRunning(0.02f, 0.0f, 0.5f);
    const Stereo in = noise(4800, 0.9f);
    const Stereo out = run(*unit, level(), in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST_P(Delay, EchoesFollowTheModeAndDecayByTheFeedback)
{
    struct Case
    {
        int mode;
        float feedback;
        // Echo k (one delay time apart) on the left and on the right, for a click of 0.5 on the
        // left (a level the line's soft limit leaves alone).
        float left[3];
        float right[3];
    };
    const Case cases[] = {
        {0, 0.5f, {0.5f, 0.25f, 0.125f}, {0, 0, 0}},                    // "2Ch"
        {0, 1.0f, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},                       // no decay at all
        {1, 0.5f, {0.25f, 0.125f, 0.0625f}, {0.25f, 0.125f, 0.0625f}},  // "M"
        {2, 0.5f, {0, 0.25f, 0}, {0.5f, 0, 0.125f}},                    // "P-P 2": from side to side
        {3, 0.5f, {0.25f, 0, 0.0625f}, {0, 0.125f, 0}},                 // "P-P M": left, right, left
    };
    for (const Case& c : cases) {
        auto unit = makeRunning(0.02f, 1.0f, c.feedback, c.mode);
        ASSERT_EQ(unit->getDelayFrames(), 960);
        Stereo in(4 * 960);
        in.left[0] = 0.5f;
        const Stereo out = run(*unit, level(), in);
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = static_cast<std::size_t>(k + 1) * 960;
            EXPECT_NEAR(out.left[at], c.left[k], 1e-6f) << "mode " << c.mode << " echo " << k + 1;
            EXPECT_NEAR(out.right[at], c.right[k], 1e-6f) << "mode " << c.mode << " echo " << k + 1;
            EXPECT_EQ(out.left[at + 1], 0.0f);
        }
    }
}

TEST_P(Delay, FullFeedbackHoldsEchoesWithoutGrowth)
{
    // A click at a normal level repeats unchanged, echo after echo.
    auto unit = makeRunning(0.02f, 1.0f, 1.0f);
    Stereo click(60 * 960);
    click.left[0] = 0.5f;
    const Stereo echoes = run(*unit, level(), click);
    for (std::size_t k = 1; k < 60; ++k)
        ASSERT_EQ(echoes.left[k * 960], 0.5f) << "echo " << k;

    // Input that goes on would pile up in the loop without bound; the line stays below full
    // scale, and its level stops rising.
    unit = makeRunning(0.02f, 1.0f, 1.0f);
    const Stereo out = run(*unit, level(), noise(10 * 48000, 0.5f));
    float loudest = 0.0f;
    const float* pLine = unit->getLine().samples();
    for (std::uint32_t i = 0; i < unit->getLine().length(); ++i)
        loudest = std::max(loudest, std::fabs(pLine[i]));
    EXPECT_LT(loudest, 1.0f);
    EXPECT_GT(loudest, 0.75f);
    EXPECT_LT(rms(out.left, 9 * 48000, 10 * 48000), 1.05 * rms(out.left, 4 * 48000, 5 * 48000));
    EXPECT_TRUE(healthy(out));
}

TEST_P(Delay, ASetupOrClearLeavesNoEchoOfTheLastRun)
{
    for (const bool bSetup : {true, false}) {
        auto unit = makeRunning(0.02f, 1.0f, 0.9f);
        Stereo click(960);
        click.left[0] = 1.0f;
        click.right[0] = 1.0f;
        run(*unit, level(), click);
        if (bSetup)
            unit->setup(2, 48000);  // the same rate keeps the line
        else
            unit->clearLine();
        const Stereo out = run(*unit, level(), Stereo(4 * 960));
        for (std::size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f)
                << (bSetup ? "setup" : "clear") << " " << i;
    }
}

TEST_P(Delay, ATimeChangeGlidesToTheNewLengthWithoutAJump)
{
    auto unit = makeRunning(0.2f, 1.0f, 0.0f);
    const Stereo in = sine(4 * 48000, 440.0, 0.5);
    Stereo first(in.frames() / 4);
    std::copy_n(in.left.begin(), first.frames(), first.left.begin());
    std::copy_n(in.right.begin(), first.frames(), first.right.begin());
    run(*unit, level(), first);

    groups.delay.time.setValue(0.4f, &editContext());
    Stereo rest(in.frames() - first.frames());
    std::copy(in.left.begin() + static_cast<std::ptrdiff_t>(first.frames()), in.left.end(),
              rest.left.begin());
    std::copy(in.right.begin() + static_cast<std::ptrdiff_t>(first.frames()), in.right.end(),
              rest.right.begin());
    const Stereo out = run(*unit, level(), rest);
    EXPECT_EQ(unit->getDelayFrames(), 19200);
    EXPECT_FALSE(unit->isGliding());

    // Dry sine plus a delayed one played at most about twice as fast: a frame-to-frame step of at
    // most 0.5 x 2 pi x 440 / 48000 x 3 = 0.086. A jump of the read point would show as a step of
    // up to 1.
    double largest = 0.0;
    for (std::size_t i = 1; i < out.frames(); ++i)
        largest = std::max({largest, std::fabs(double{out.left[i]} - out.left[i - 1]),
                            std::fabs(double{out.right[i]} - out.right[i - 1])});
    EXPECT_LT(largest, 0.09);
    // The glide took a while (the length moves at most 0.999 frames per frame) and then ended.
    EXPECT_TRUE(healthy(out));
}

TEST_P(Delay, GlideSlowsThePlaybackAndArrivesWithinASecond)
{
    auto unit = makeRunning(0.2f, 1.0f, 0.0f);
    groups.delay.time.setValue(0.4f, &editContext());
    int steps = 0;
    float lastOffset = unit->getState().laneOffsets[0];
    float fastest = 0.0f;
    run(*unit, level(), Stereo(static_cast<std::size_t>(lanes())));
    while (unit->isGliding() && steps < 48000) {
        run(*unit, level(), Stereo(static_cast<std::size_t>(lanes())));
        const float offset = unit->getState().laneOffsets[lanes() - 1];
        fastest = std::max(fastest, (offset - lastOffset) / static_cast<float>(lanes()));
        lastOffset = offset;
        ++steps;
    }
    EXPECT_FALSE(unit->isGliding());
    // 9600 frames of distance at an average speed of about (0.999 + 0.0156) / 2 frames per frame
    // (from the float spacing at the start offset up to the top speed and back): about 18900.
    EXPECT_GT(steps * lanes(), 18000);
    EXPECT_LT(steps * lanes(), 48000);
    EXPECT_GT(fastest, 0.98f);
    EXPECT_LE(fastest, 1.0f);
    EXPECT_EQ(unit->getState().laneOffsets[0], static_cast<float>(19200 - 240000));
}

TEST_P(Delay, SwitchingOffFadesOutOverASecondAndThenStops)
{
    auto unit = makeRunning(0.02f, 1.0f, 0.9f);
    run(*unit, level(), noise(4800, 0.5f));
    groups.delay.on.setValue(0, &editContext());
    const Stereo tail = run(*unit, level(), Stereo(48000 - static_cast<std::size_t>(lanes())));
    EXPECT_GT(rms(tail.left, 0, 4800), rms(tail.left, 40000, 47992));
    EXPECT_GT(rms(tail.left, 40000, 47992), 0.0);
    EXPECT_TRUE(unit->isActive());
    run(*unit, level(), Stereo(static_cast<std::size_t>(lanes())));
    // Off costs nothing: the part no longer renders it, and a time change now jumps.
    EXPECT_FALSE(unit->isActive());
    EXPECT_FALSE(unit->isRunning());
    groups.delay.time.setValue(0.05f, &editContext());
    groups.delay.on.setValue(1, &editContext());
    // Back on: nothing delayed until the line has refilled for one delay time.
    Stereo in(2400);
    in.left[0] = 1.0f;
    const Stereo out = run(*unit, level(), in);
    EXPECT_FALSE(unit->isGliding());
    EXPECT_EQ(unit->getDelayFrames(), 2400);
    EXPECT_EQ(out.left, in.left);
}

TEST_P(Delay, OnAFreshLineTheFirstEchoesSoundWhole)
{
    // As the part's first preparation leaves it: a new, silent line, and "On" just switched on.
    groups.delay.time.setValue(0.4f, &editContext());
    groups.delay.level.setValue(1.0f, &editContext());
    auto unit = makeDelay(groups);
    groups.delay.on.setValue(1, &editContext());
    // A note 0.1 s after the start echoes 0.4 s later at full level.
    Stereo in(48000);
    in.left[4800] = 0.5f;
    const Stereo out = run(*unit, level(), in);
    EXPECT_EQ(out.left[4800 + 19200], 0.5f);
    EXPECT_EQ(unit->getState().onOff, DelayState::Idle);
}

TEST_P(Delay, SwitchedOnDuringItsFadeOutTheEchoRisesFromWhereItIs)
{
    // Full feedback holds one delay time of a sine in the line, echoing at a steady level.
    auto unit = makeRunning(0.02f, 1.0f, 1.0f);
    run(*unit, level(), sine(960, 450.0, 0.5));
    groups.delay.on.setValue(0, &editContext());
    const Stereo fading = run(*unit, level(), Stereo(24000));  // half way down
    groups.delay.on.setValue(1, &editContext());
    const Stereo back = run(*unit, level(), Stereo(3 * 960));

    const double full = 0.5 / std::sqrt(2.0);
    const double before = rms(fading.left, 24000 - 960, 24000);
    EXPECT_NEAR(before, 0.5 * full, 0.02 * full);
    // No drop: the gain climbs from a half to the whole over one delay time.
    EXPECT_GT(rms(back.left, 0, 960), before);
    EXPECT_NEAR(rms(back.left, 960, 1920), full, 0.01 * full);
    double largest = 0.0;
    for (std::size_t i = 1; i < back.frames(); ++i)
        largest = std::max(largest, std::fabs(double{back.left[i]} - back.left[i - 1]));
    // The sine's own steepest step: 0.5 x 2 pi x 450 / 48000.
    EXPECT_LT(largest, 0.04);
}

TEST_P(Delay, ATempoChangeWhileOffCountsWhenSwitchedOnAgain)
{
    groups.delay.timeMode.setValue(1, &editContext());
    groups.delay.time.setNormalised(0.44f, &editContext());  // "1/4"
    auto unit = makeDelay(groups);
    groups.delay.on.setValue(1, &editContext());
    run(*unit, level(), Stereo(8));
    EXPECT_EQ(unit->getDelayFrames(), 24000);
    groups.delay.on.setValue(0, &editContext());
    run(*unit, level(), Stereo(48000));
    ASSERT_FALSE(unit->isActive());

    // The block driver clears the tempo's flag after every block, whether the delay ran or not.
    groups.root.tempo.setValue(60.0f, &editContext());
    groups.root.tempo.testAndClearDirty();
    groups.delay.on.setValue(1, &editContext());
    run(*unit, level(), Stereo(8));
    EXPECT_EQ(unit->getDelayFrames(), 48000);
}

INSTANTIATE_TEST_SUITE_P(Builds, Delay, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
