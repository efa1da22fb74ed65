// The three effect units in a chain, as the part runs them, at each build: the builds agree, and
// extreme settings give no sample that is not a number, infinite or denormal.

#include "FxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace FxTest;

struct Chain
{
    explicit Chain(Groups& groups)
        : overdrive(std::make_unique<Synth::OverdriveUnit>(groups.overdrive)),
          chorus(std::make_unique<Synth::ChorusUnit>(groups.chorus)),
          delay(std::make_unique<Synth::DelayUnit>(groups.delay))
    {
        chorus->setup(2, 48000);
        delay->setup(2, 48000);
        groups.delay.on.setValue(1, &editContext());
    }

    Stereo run(int level, const Stereo& in)
    {
        Stereo out = FxTest::run(*overdrive, level, in);
        out = FxTest::run(*chorus, level, out);
        return FxTest::run(*delay, level, out);
    }

    std::unique_ptr<Synth::OverdriveUnit> overdrive;
    std::unique_ptr<Synth::ChorusUnit> chorus;
    std::unique_ptr<Synth::DelayUnit> delay;
};

// The signal of the comparison: noise and a sine, with a change of the delay time (a glide), of
// the drive and of the overdrive's mode (a cross-fade) half-way.
Stereo renderChain(int level, int overdriveMode)
{
    Groups groups;
    groups.overdrive.mode.setValue(static_cast<std::uint8_t>(overdriveMode), &editContext());
    groups.overdrive.overdrive.setValue(0.7f, &editContext());
    groups.chorus.mode.setValue(3, &editContext());
    groups.chorus.depth.setValue(0.8f, &editContext());
    groups.chorus.rate.setValue(2.0f, &editContext());
    groups.delay.mode.setValue(2, &editContext());
    groups.delay.time.setValue(0.05f, &editContext());
    groups.delay.level.setValue(0.6f, &editContext());
    groups.delay.feedback.setValue(0.7f, &editContext());
    Chain chain(groups);
    RenderTest::ScopedRenderFloatMode mode;
    Stereo in = sine(24000, 330.0, 0.6);
    const Stereo hiss = noise(24000, 0.2f);
    for (std::size_t i = 0; i < in.frames(); ++i) {
        in.left[i] += hiss.left[i];
        in.right[i] += hiss.right[i];
    }
    Stereo out = chain.run(level, in);
    groups.delay.time.setValue(0.07f, &editContext());
    groups.overdrive.overdrive.setValue(0.2f, &editContext());
    groups.overdrive.mode.setValue(static_cast<std::uint8_t>(1 - overdriveMode), &editContext());
    const Stereo second = chain.run(level, in);
    out.left.insert(out.left.end(), second.left.begin(), second.left.end());
    out.right.insert(out.right.end(), second.right.begin(), second.right.end());
    return out;
}

TEST(FxBuilds, AgreeWithinRounding)
{
    // FMA in the AVX2 build and the 4-frame steps of the SSE build change only the last bits; the
    // approximate reciprocal and the fast logarithm are the same in every build. Through the
    // chorus's swept taps on a noisy signal the builds stay within 1e-3 (about 60 dB below the
    // signal; about 1.2e-4 seen).
    for (int overdriveMode : {0, 1}) {
        const Stereo reference = renderChain(1, overdriveMode);
        ASSERT_TRUE(healthy(reference));
        EXPECT_GT(rms(reference.left, 0, reference.frames()), 0.2);
        for (int level : {2, 3}) {
            if (!Synth::CpuFeatures::get(0).canRun(level))
                continue;
            const Stereo other = renderChain(level, overdriveMode);
            double largest = 0.0;
            for (std::size_t i = 0; i < reference.frames(); ++i)
                largest = std::max({largest, std::fabs(double{other.left[i]} - reference.left[i]),
                                    std::fabs(double{other.right[i]} - reference.right[i])});
            EXPECT_LT(largest, 1e-3) << "level " << level << ", overdrive mode " << overdriveMode;
        }
    }
}

class FxExtremes : public RenderTest::LevelTest
{
};

TEST_P(FxExtremes, StayFiniteAndNormal)
{
    for (int overdriveMode : {0, 1}) {
        Groups groups;
        groups.overdrive.mode.setValue(static_cast<std::uint8_t>(overdriveMode), &editContext());
        groups.overdrive.overdrive.setValue(1.0f, &editContext());
        groups.chorus.mode.setValue(4, &editContext());
        groups.chorus.depth.setValue(1.0f, &editContext());
        groups.chorus.rate.setValue(5.0f, &editContext());
        groups.chorus.mix.setValue(1.0f, &editContext());
        groups.delay.mode.setValue(3, &editContext());
        groups.delay.time.setValue(0.02f, &editContext());
        groups.delay.level.setValue(1.0f, &editContext());
        groups.delay.feedback.setValue(1.0f, &editContext());
        Chain chain(groups);
        // A part's output is not clamped before the effects: well past full scale, then silence.
        Stereo in = noise(48000, 3.0f);
        in.left.resize(96000, 0.0f);
        in.right.resize(96000, 0.0f);
        const Stereo out = chain.run(level(), in);
        EXPECT_TRUE(healthy(out)) << "overdrive mode " << overdriveMode;
        // With feedback 1 the delay keeps its echoes: no decay, no growth.
        EXPECT_GT(rms(out.left, 90000, 96000), 0.01);
        EXPECT_LT(rms(out.left, 90000, 96000), 2.0 * rms(out.left, 40000, 48000));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FxExtremes, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
