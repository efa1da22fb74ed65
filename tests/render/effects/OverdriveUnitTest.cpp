// The overdrive on its own, in every build the processor runs.

#include "FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using namespace FxTest;
using Synth::OverdriveUnit;

class Overdrive : public RenderTest::LevelTest
{
protected:
    // A unit built after its settings, so its drive starts settled at them.
    std::unique_ptr<OverdriveUnit> make(int mode, float drive)
    {
        groups.overdrive.mode.setValue(static_cast<std::uint8_t>(mode), &editContext());
        groups.overdrive.overdrive.setValue(drive, &editContext());
        return std::make_unique<OverdriveUnit>(groups.overdrive);
    }

    Groups groups;
};

TEST_P(Overdrive, DriveZeroLeavesTheSignalUntouchedInBothModes)
{
    const Stereo in = noise(4800, 0.9f);
    const Stereo added = run(*make(0, 0.0f), level(), in);
    EXPECT_EQ(added.left, in.left);
    EXPECT_EQ(added.right, in.right);

    // The clipper computes its curves in the first step (its mode is new) and then returns at once.
    const Stereo clipped = run(*make(1, 0.0f), level(), in);
    for (std::size_t i = 0; i < in.frames(); ++i) {
        if (i < static_cast<std::size_t>(lanes())) {
            EXPECT_NEAR(clipped.left[i], in.left[i], 1e-3f);
        } else {
            ASSERT_EQ(clipped.left[i], in.left[i]) << i;
            ASSERT_EQ(clipped.right[i], in.right[i]) << i;
        }
    }
}

TEST_P(Overdrive, SoftClipperFollowsItsCurveAndSquashesTheNegativeSideMore)
{
    // The curve at drive 1, in double precision: k = 8, n = 1 / log2(k + 1), a = 2^-2 (1 - 2^-10),
    // b = 2^-2.9 (1 - 2^-10), r = 1 / (2^-10 + a).
    const double eps = 1.0 / 1024.0;
    const double k = 8.0;
    const double n = 1.0 / std::log2(k + 1.0);
    const double a = std::exp2(-2.0) * (1.0 - eps);
    const double b = std::exp2(-2.9) * (1.0 - eps);
    const double r = 1.0 / (eps + a);
    auto curve = [&](double x) {
        const double s = std::log2((std::fabs(x) - eps) * 1.0009775 * k + 1.0) * n;
        return x >= 0.0 ? (s * a + eps) * r : -(s * b + eps) * r;
    };
    auto unit = make(1, 1.0f);
    for (double x : {0.05, 0.25, 0.5, 1.0, -0.05, -0.25, -0.5, -1.0, 2.0, -3.0}) {
        Stereo in(static_cast<std::size_t>(lanes()));
        for (std::size_t i = 0; i < in.frames(); ++i)
            in.left[i] = in.right[i] = static_cast<float>(x);
        const Stereo out = run(*unit, level(), in);
        EXPECT_NEAR(out.left[0], curve(x), 2e-3) << x;
        EXPECT_EQ(out.right[lanes() - 1], out.left[0]) << x;
    }
    // Full scale stays near full scale on the positive side; the negative peak is smaller.
    EXPECT_NEAR(curve(1.0), 1.0, 2e-3);
    EXPECT_NEAR(curve(-1.0), -(b + eps) / (a + eps), 1e-6);
    EXPECT_LT(-curve(-1.0), 0.8);
}

TEST_P(Overdrive, AUnitMadeAfterItsSettingsWereTakenClipsFromItsFirstStep)
{
    const Stereo in = sine(800, 440.0, 0.5);
    const Stereo first = run(*make(1, 1.0f), level(), in);
    // The settings are the same, so no change flag is raised for the second unit.
    const Stereo second = run(*make(1, 1.0f), level(), in);
    EXPECT_EQ(second.left, first.left);
    EXPECT_GT(rms(second.left, 0, 800), 0.3);
}

TEST_P(Overdrive, SoftClipperLeavesASilentChannelSilent)
{
    Stereo in = sine(800, 440.0, 0.5);
    std::fill(in.right.begin(), in.right.end(), 0.0f);
    const Stereo out = run(*make(1, 1.0f), level(), in);
    EXPECT_EQ(out.right, in.right);
    EXPECT_NE(out.left, in.left);
}

TEST_P(Overdrive, AddedDistortionScalesWithTheDriveAndGrowsFasterThanTheInput)
{
    // The product x|x| + |x| after the low-pass and the DC blocker, times the drive: its level is
    // proportional to the drive, more than proportional to the input level, and has no DC.
    auto added = [&](float drive, double amplitude) {
        const Stereo in = sine(24000, 1000.0, amplitude);
        const Stereo out = run(*make(0, drive), level(), in);
        std::vector<float> difference(in.frames());
        double mean = 0.0;
        for (std::size_t i = 0; i < in.frames(); ++i) {
            difference[i] = out.left[i] - in.left[i];
            if (i >= 12000)
                mean += difference[i] / 12000.0;
        }
        EXPECT_LT(std::fabs(mean), 2e-3 * amplitude) << "DC after the blocker";
        return rms(difference, 12000, 24000);
    };
    const double full = added(1.0f, 0.5);
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(added(0.5f, 0.5) / full, 0.5, 1e-3);
    const double ratio = full / added(1.0f, 0.25);
    EXPECT_GT(ratio, 2.0);
    EXPECT_LT(ratio, 4.0);
}

// Silence leaves the added distortion's filter ringing on; a unit at rest passes silence as +0
// and distorts a signal exactly as a unit that never played.
TEST_P(Overdrive, AddedDistortionRingsOnInSilenceAndStartsAsNewFromRest)
{
    const Stereo burst = sine(4800, 1000.0, 0.5);
    auto played = make(0, 1.0f);
    run(*played, level(), burst);
    const Stereo tail = run(*played, level(), Stereo(4800));
    EXPECT_GT(std::fabs(tail.left.back()), 1e-6f);

    auto resting = make(0, 1.0f);
    Stereo silence(4800);
    std::fill(silence.right.begin(), silence.right.end(), -0.0f);
    const Stereo still = run(*resting, level(), silence);
    for (std::size_t i = 0; i < still.frames(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(still.left[i]), 0u) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(still.right[i]), 0u) << i;
    }
    const Stereo again = run(*resting, level(), burst);
    const Stereo fresh = run(*make(0, 1.0f), level(), burst);
    EXPECT_EQ(again.left, fresh.left);
    EXPECT_EQ(again.right, fresh.right);
    EXPECT_NE(again.left, burst.left);
}

TEST_P(Overdrive, ADriveChangeGlidesAtOneThousandthPerFrame)
{
    auto unit = make(1, 0.0f);
    groups.overdrive.overdrive.setValue(1.0f, &editContext());
    run(*unit, level(), Stereo(496));
    EXPECT_NEAR(unit->getState().drive.current, 0.496f, 1e-4f);
    run(*unit, level(), Stereo(512));
    EXPECT_EQ(unit->getState().drive.current, 1.0f);
}

// The largest step from one frame to the next on the left.
double largestStep(const Stereo& s)
{
    double largest = 0.0;
    for (std::size_t i = 1; i < s.frames(); ++i)
        largest = std::max(largest, std::fabs(double{s.left[i]} - s.left[i - 1]));
    return largest;
}

TEST_P(Overdrive, AModeChangeAtFullDriveCrossFadesWithoutAClick)
{
    const Stereo in = sine(19200, 220.0, 0.8);
    // Each mode on its own sets the steepest step the signal has.
    const double steadiest = std::max(largestStep(run(*make(0, 1.0f), level(), in)),
                                      largestStep(run(*make(1, 1.0f), level(), in)));

    auto unit = make(0, 1.0f);
    unit->setup(2, 48000);
    EXPECT_EQ(unit->getCrossfadeFrames(), 240);  // 5 ms
    // Near the sine's peaks, where the curves lie furthest apart: to "2", back to "1" half way
    // through the fade, and to "2" again for good.
    struct Switch
    {
        std::size_t at;
        int mode;
    };
    const Switch switches[] = {{4856, 1}, {4976, 0}, {9600 + 56, 1}, {19200, 1}};
    Stereo out(in.frames());
    std::size_t from = 0;
    for (const Switch& change : switches) {
        Stereo part(change.at - from);
        std::copy(in.left.begin() + static_cast<std::ptrdiff_t>(from),
                  in.left.begin() + static_cast<std::ptrdiff_t>(change.at), part.left.begin());
        std::copy(in.right.begin() + static_cast<std::ptrdiff_t>(from),
                  in.right.begin() + static_cast<std::ptrdiff_t>(change.at), part.right.begin());
        const Stereo done = run(*unit, level(), part);
        std::copy(done.left.begin(), done.left.end(), out.left.begin() + static_cast<std::ptrdiff_t>(from));
        groups.overdrive.mode.setValue(static_cast<std::uint8_t>(change.mode), &editContext());
        from = change.at;
    }
    EXPECT_FALSE(unit->isCrossfading());
    EXPECT_LT(largestStep(out), 1.2 * steadiest);
    // The second mode sounds in the end, whole.
    const Stereo clipped = run(*make(1, 1.0f), level(), in);
    for (std::size_t i = 12000; i < 19200; i += 97)
        ASSERT_NEAR(out.left[i], clipped.left[i], 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(Builds, Overdrive, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
