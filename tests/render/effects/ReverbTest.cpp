#include "render/effects/Reverb.h"

#include "FxTestSupport.h"
#include "SIMD/CpuFeatures.h"
#include "render/effects/ReverbKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>
#include <xmmintrin.h>

using Synth::Reverb;
using Synth::ReverbLine;
using FxTest::rms;
using FxTest::s_twoPi;

namespace {


// The block driver renders with flush-to-zero and denormals-are-zero; the tests do the same.
class FlushToZeroScope
{
public:
    FlushToZeroScope() : _saved(_mm_getcsr()) { _mm_setcsr(_saved | 0x8040u); }
    ~FlushToZeroScope() { _mm_setcsr(_saved); }

private:
    unsigned _saved;
};

struct ReverbFixture
{
    explicit ReverbFixture(std::int32_t level) : pReverb(std::make_unique<Synth::EngineReverb>(&root, level))
    {}

    TestRoot root;
    std::unique_ptr<Synth::EngineReverb> pReverb;
};

bool runsLevel(int level)
{
    return Synth::CpuFeatures::get(0).canRun(level);
}

// Renders `frames` frames of a send that holds an impulse at frame 0 on the left, in steps of the
// reverb's lane count, and answers the wet left and right channels interleaved.
std::vector<float> impulseResponse(Reverb& reverb, int frames)
{
    const int lanes = reverb.laneCount();
    std::vector<float> out;
    out.reserve(2 * static_cast<std::size_t>(frames));
    FlushToZeroScope ftz;
    for (int start = 0; start < frames; start += lanes) {
        float left[8] = {};
        float right[8] = {};
        if (start == 0)
            left[0] = 1.0f;
        reverb.render({left, right}, lanes);
        for (int k = 0; k < lanes; ++k) {
            out.push_back(left[k]);
            out.push_back(right[k]);
        }
    }
    return out;
}

void switchOn(Reverb& reverb, float time, float level)
{
    reverb.params().on.setValue(1, &editContext());
    reverb.params().time.setValue(time, &editContext());
    reverb.params().level.setValue(level, &editContext());
}

// The impulse response of a fresh reverb of one build at 44100 Hz, switched on with these settings.
std::vector<float> freshImpulseResponse(int level, float time, float tone, float outputLevel, int frames)
{
    ReverbFixture f(level);
    f.pReverb->setup(2, 44100);
    switchOn(*f.pReverb, time, outputLevel);
    f.pReverb->params().tone.setValue(tone, &editContext());
    return impulseResponse(*f.pReverb, frames);
}

}  // namespace

TEST(Reverb, SetUpGivesEveryLineItsFixedLengthZeroed)
{
    ReverbFixture f(1);
    Reverb& reverb = *f.pReverb;
    EXPECT_EQ(reverb.channelCount(), 0);
    EXPECT_EQ(reverb.sampleRate(), 0);
    EXPECT_EQ(reverb.longLine(0).length(), 0u);

    reverb.setup(2, 96000);
    EXPECT_EQ(reverb.channelCount(), 2);
    EXPECT_EQ(reverb.sampleRate(), 96000);
    const std::pair<int, std::uint32_t> samples[] = {{0, 127}, {3, 613}, {20, 113}, {35, 967}};
    for (auto [index, length] : samples)
        EXPECT_EQ(reverb.shortLine(index).length(), length) << "short line " << index;
    EXPECT_EQ(reverb.midLine(15).length(), 5166u);  // group 5's triple shrinks by 0.618
    EXPECT_EQ(reverb.midLine(26).length(), 6026u);
    EXPECT_EQ(reverb.longLine(0).length(), 8245u);
    EXPECT_EQ(reverb.longLine(8).length(), 11224u);
    for (int i = 0; i < Reverb::s_shortLineCount; ++i) {
        ASSERT_EQ(reverb.shortLine(i).length(), Reverb::s_reverbShortLengths[i]);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reverb.shortLine(i).samples()) % 32, 0u);
        EXPECT_EQ(reverb.state().inputLines[i].pSamples, reverb.shortLine(i).samples());
    }
    for (int i = 0; i < Reverb::s_midLineCount; ++i)
        EXPECT_EQ(reverb.midLine(i).length(), Reverb::s_reverbMidLengths[i]);
    for (int i = 0; i < Reverb::s_longLineCount; ++i) {
        const auto& line = reverb.longLine(i);
        EXPECT_EQ(std::vector<float>(line.samples(), line.samples() + line.length()),
                  std::vector<float>(line.length(), 0.0f));
    }
}

TEST(Reverb, OscillatorIncrementsFollowTheRateAndTheLaneCount)
{
    for (std::int32_t level : {1, 2}) {
        ReverbFixture f(level);
        f.pReverb->setup(2, 48000);
        const auto& inc = f.pReverb->state().increments;
        const int lanes = level == 1 ? 4 : 8;
        const double rates[3] = {0.382, 0.618, 1.0};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 8; ++k) {
                const double expected = k < lanes ? s_twoPi * rates[i] / 48000.0 * (k + 1) : 0.0;
                EXPECT_NEAR(inc[i][k], expected, 1e-6 * expected) << "level " << level << " vector " << i;
            }
    }
}

TEST(Reverb, DampingTablesHoldTheOnePolesOfEachGroup)
{
    ReverbFixture f(2);
    f.pReverb->setup(2, 44100);
    const auto& s = f.pReverb->state();
    const double h5 = 0.42045072, l5 = 0.5;
    EXPECT_EQ(s.highPassTable[0][0], 0.9999f);
    EXPECT_NEAR(s.highPassTable[0][1], std::exp(-s_twoPi * 12 / 44100), 1e-6);
    EXPECT_NEAR(s.highPassTable[0][2], std::exp(-s_twoPi * 640 / 44100), 1e-6);
    EXPECT_NEAR(s.highPassTable[5][1], std::exp(-s_twoPi * 12 * h5 / 44100), 1e-6);
    EXPECT_NEAR(s.highPassTable[5][2], std::exp(-s_twoPi * 640 * h5 / 44100), 1e-6);
    EXPECT_NEAR(s.lowPassTable[0][0], 1 - std::exp(-s_twoPi * 1560 / 44100), 1e-6);
    EXPECT_NEAR(s.lowPassTable[0][1], 1 - std::exp(-s_twoPi * 50000 / 44100), 1e-6);
    EXPECT_NEAR(s.lowPassTable[5][0], 1 - std::exp(-s_twoPi * 1560 * l5 / 44100), 1e-6);
    for (int g = 0; g < 6; ++g) {
        EXPECT_EQ(s.lowPassTable[g][2], 1.0f);
        // Each group's corners lie below the previous group's.
        if (g > 0) {
            EXPECT_GT(s.highPassTable[g][1], s.highPassTable[g - 1][1]);
            EXPECT_LT(s.lowPassTable[g][0], s.lowPassTable[g - 1][0]);
        }
    }
}

TEST(Reverb, SetUpKeepsLinesUnlessTheChannelCountChanges)
{
    ReverbFixture f(2);
    Reverb& reverb = *f.pReverb;
    reverb.setup(2, 44100);
    auto& s = reverb.state();
    auto mark = [&] {
        s.longLines[3].pSamples[100] = 0.25f;
        s.highPassOut[4] = 0.5f;
        s.time.current = 0.1f;
        s.time.bSettled = 0;
    };

    mark();
    reverb.setup(2, 44100);  // same format: only the running state and the smoothers
    EXPECT_EQ(s.longLines[3].pSamples[100], 0.25f);
    EXPECT_EQ(s.highPassOut[4], 0.0f);
    EXPECT_EQ(s.time.current, reverb.params().time.getValue());
    EXPECT_EQ(s.time.target, s.time.current);
    EXPECT_EQ(s.time.bSettled, 1);

    mark();
    reverb.setup(2, 48000);  // a new rate keeps the lines
    EXPECT_EQ(s.longLines[3].pSamples[100], 0.25f);
    EXPECT_NEAR(s.increments[2][0], s_twoPi / 48000, 1e-9);

    reverb.setup(1, 48000);  // a new channel count clears them
    EXPECT_EQ(s.longLines[3].pSamples[100], 0.0f);
    EXPECT_EQ(reverb.channelCount(), 1);
}

TEST(Reverb, SetUpRefusesAFormatWithoutSamples)
{
    ReverbFixture f(1);
    Reverb& reverb = *f.pReverb;
    reverb.setup(2, 44100);
    EXPECT_THROW(reverb.setup(2, 0), std::invalid_argument);
    EXPECT_THROW(reverb.setup(-1, 44100), std::invalid_argument);
    EXPECT_EQ(reverb.sampleRate(), 44100);
    EXPECT_EQ(reverb.channelCount(), 2);
}

TEST(Reverb, ActivityFollowsTheSwitchThenTheFade)
{
    ReverbFixture f(0);
    Reverb& reverb = *f.pReverb;
    reverb.setup(2, 44100);
    // "On" starts off with its change flag set: one pass notices it, and its fade is silent.
    EXPECT_TRUE(reverb.isActive());
    const int lanes = reverb.laneCount();
    float left[8] = {}, right[8] = {};
    reverb.render({left, right}, lanes);
    EXPECT_TRUE(reverb.isTailRunning());

    switchOn(reverb, 0.7f, 1.0f);
    EXPECT_TRUE(reverb.isActive());
    std::vector<float> response = impulseResponse(reverb, 1200);
    EXPECT_FALSE(reverb.isTailRunning());  // the fade ran out after 1000 frames
    EXPECT_TRUE(reverb.isActive());

    reverb.params().on.setValue(0, &editContext());
    EXPECT_TRUE(reverb.isActive());
    int frames = 0;
    while (reverb.isActive() && frames < 5000) {
        reverb.render({left, right}, lanes);
        frames += lanes;
    }
    // 1000 frames of fade, ending in the call that reaches 0 (or, rounded, the one after).
    EXPECT_GE(frames, 1000);
    EXPECT_LE(frames, 1000 + lanes);
    EXPECT_FALSE(reverb.isActive());
}

TEST(Reverb, SwitchingOnDiscardsTheFrozenTail)
{
    ReverbFixture f(0);
    Reverb& reverb = *f.pReverb;
    reverb.setup(2, 44100);
    switchOn(reverb, 0.9f, 1.0f);
    impulseResponse(reverb, 4000);
    reverb.params().on.setValue(0, &editContext());
    const int lanes = reverb.laneCount();
    float left[8] = {}, right[8] = {};
    while (reverb.isActive())
        reverb.render({left, right}, lanes);
    reverb.params().on.setValue(1, &editContext());
    for (int i = 0; i < 400; ++i) {
        float l[8] = {}, r[8] = {};
        reverb.render({l, r}, lanes);
        for (int k = 0; k < lanes; ++k)
            ASSERT_EQ(l[k] + r[k], 0.0f) << "frame " << lanes * i + k;
    }
}

TEST(Reverb, TimeAndToneSetGainsAndCoefficients)
{
    struct Case
    {
        float time, tone;
    };
    for (Case c : {Case{1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{0.5f, 1.0f}, Case{0.5f, -1.0f}}) {
        ReverbFixture f(0);
        Reverb& reverb = *f.pReverb;
        // Set before the set-up, the smoothers start on the values: no glide.
        switchOn(reverb, c.time, 1.0f);
        reverb.params().tone.setValue(c.tone, &editContext());
        reverb.setup(2, 44100);
        float left[8] = {}, right[8] = {};
        reverb.render({left, right}, reverb.laneCount());
        const auto& s = reverb.state();
        using State = Synth::ReverbKernelState;
        const double base =
            c.time * State::s_decayTimeScale * std::pow(2.0, State::s_toneStretch * std::fabs(c.tone)) +
            State::s_decayBaseFloor;
        for (int channel = 0; channel < 9; ++channel) {
            const double exponent = Reverb::s_reverbLongLengths[channel] / 6000.0;
            EXPECT_NEAR(s.gains[channel][0], std::pow(base, exponent / 2), 2e-3) << channel;
            EXPECT_EQ(s.gains[channel][reverb.laneCount() - 1], s.gains[channel][0]);
        }
        if (c.tone == 1.0f) {
            EXPECT_EQ(s.lowPass[4][0], 1.0f);
        }
        if (c.tone == -1.0f) {
            EXPECT_EQ(s.highPass[4][0], 0.9999f);
        }
        if (c.tone == 0.0f) {
            EXPECT_NEAR(s.highPass[2][0], std::exp(-s_twoPi * 12 / 44100), 1e-6);        // group 0
            EXPECT_NEAR(s.lowPass[8][0], 1 - std::exp(-s_twoPi * 25000 / 44100), 1e-6);  // group 5
        }
    }
}

class ReverbAtLevel : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!runsLevel(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }
};

TEST_P(ReverbAtLevel, ModulatedReadInterpolatesAndWrapsBothWays)
{
    const int lanes = GetParam() == 1 ? 4 : 8;
    std::vector<float> samples(64);
    for (int i = 0; i < 64; ++i)
        samples[i] = static_cast<float>(i);
    auto read = [&](std::uint32_t position, const float* pDelays, float* pOut) {
        ReverbLine line{samples.data(), 64, position, position};
        if (GetParam() == 1)
            Synth::sse::readModulatedBlock(line, pDelays, pOut, lanes);
        else if (GetParam() == 2)
            Synth::avx::readModulatedBlock(line, pDelays, pOut, lanes);
        else
            Synth::avx2::readModulatedBlock(line, pDelays, pOut, lanes);
        return line.readPos;
    };

    // p = 0.5 in every lane: lane k sits exactly on a[w + k] (the line is a ramp, so the
    // quadratic reproduces it anywhere).
    float delays[8], out[8];
    for (float& d : delays)
        d = 0.5f;
    EXPECT_EQ(read(10, delays, out), 10u + lanes);
    for (int k = 0; k < lanes; ++k)
        EXPECT_FLOAT_EQ(out[k], 10.0f + k) << "lane " << k;

    // A half-sample offset lands between two samples.
    for (float& d : delays)
        d = -0.25f;
    read(20, delays, out);
    for (int k = 0; k < lanes; ++k)
        EXPECT_NEAR(out[k], 20.75f + k, 1e-5f) << "lane " << k;

    // Reading behind the start of the array wraps to its end; reading past the end wraps to 0.
    samples.assign(64, 0.0f);
    samples[61] = 1.0f;
    samples[1] = 2.0f;
    delays[0] = 3.5f;  // a[0 - 3]
    for (int k = 1; k < 8; ++k)
        delays[k] = 0.5f + k;  // lane k: a[0 - k + k] = a[0]
    EXPECT_EQ(read(0, delays, out), static_cast<std::uint32_t>(lanes));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    delays[0] = -2.5f;  // a[62 + 3], past the end: a[1]
    read(62, delays, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
}

TEST_P(ReverbAtLevel, ImpulseResponseIsFiniteAndDecays)
{
    const std::vector<float> out = freshImpulseResponse(GetParam(), 0.7f, 0.0f, 1.0f, 88200);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
        ASSERT_TRUE(out[i] == 0.0f || std::fabs(out[i]) >= std::numeric_limits<float>::min())
            << "sample " << i;
    }
    const double early = rms(out, 2 * 4410, 2 * 13230);  // 0.1 to 0.3 s
    const double late = rms(out, 2 * 79380, 2 * 88200);  // 1.8 to 2.0 s
    EXPECT_GT(early, 1e-4);
    EXPECT_LT(late, early * 0.2);  // "Time" 0.7 loses about 12 dB a second
    EXPECT_GT(late, early * 0.01);
    // Both sides carry the tail.
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        left += double{out[i]} * out[i];
        right += double{out[i + 1]} * out[i + 1];
    }
    EXPECT_GT(right, left * 0.2);
    EXPECT_GT(left, right * 0.2);
}

TEST_P(ReverbAtLevel, ShortTimeDiesAndZeroLevelIsSilent)
{
    const std::vector<float> out = freshImpulseResponse(GetParam(), 0.0f, 0.0f, 1.0f, 44100);
    const double early = rms(out, 2 * 4410, 2 * 13230);
    const double late = rms(out, 2 * 35280, 2 * 44100);  // 0.8 to 1 s
    EXPECT_GT(early, 1e-5);
    // Only the loop all-passes still ring (their own feedback, at most 0.61 per pass); "Time" 0.7
    // would still hold about a third of the level here.
    EXPECT_LT(late, early * 0.03);

    const std::vector<float> silent = freshImpulseResponse(GetParam(), 0.7f, 0.0f, 0.0f, 8000);
    EXPECT_EQ(rms(silent, 0, silent.size()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReverbAtLevel, ::testing::Values(1, 2, 3));

// The SSE build advances its oscillators every 4 frames instead of 8, so its phases round
// differently and its read points drift apart by small fractions of a sample: the builds agree as
// sound, not to the bit.
TEST(Reverb, BuildsAgree)
{
    std::vector<float> reference;
    for (int level : {3, 2, 1}) {
        if (!runsLevel(level))
            continue;
        const std::vector<float> out = freshImpulseResponse(level, 0.8f, -0.4f, 1.0f, 24000);
        if (reference.empty()) {
            reference = out;
            continue;
        }
        std::vector<float> difference(out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            difference[i] = out[i] - reference[i];
        const double signal = rms(reference, 0, reference.size());
        EXPECT_LT(rms(difference, 0, 8000), signal * 1e-5) << "level " << level << ", first 4000 frames";
        EXPECT_LT(rms(difference, 0, difference.size()), signal * 1e-2) << "level " << level;
    }
}
