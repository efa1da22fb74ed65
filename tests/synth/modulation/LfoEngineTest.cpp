// The LFO's waves, rate, restart fade and edge taper, rendered step by step at each level against
// their closed forms.

#include "synth/modulation/ModSourceTestSupport.h"

#include "SIMD/BuildDispatch.h"
#include "render/StartupTables.h"
#include "synth/modulation/LfoEngine.h"
#include "synth/modulation/SnHEngine.h"
#include "synth/params/groups/SnHParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace Synth;
using namespace ModSourceTest;

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 48000;

enum Wave
{
    Sin = 0,
    Tri = 1,
    Squ = 2,
    SawUp = 3,
    SawDn = 4
};

// The closed forms of the waves at phase theta in [0, 2 pi).
double closedForm(int wave, double theta)
{
    switch (wave) {
    case Sin:
        return std::sin(theta);
    case Tri:
        return theta < kPi / 2       ? theta / (kPi / 2)
               : theta < 3 * kPi / 2 ? 2.0 - theta / (kPi / 2)
                                     : theta / (kPi / 2) - 4.0;
    case Squ:
        return theta <= kPi ? 1.0 : -1.0;
    case SawUp:
        return theta <= kPi ? theta / kPi : theta / kPi - 2.0;
    default:
        return theta <= kPi ? -theta / kPi : 2.0 - theta / kPi;
    }
}

// Part LFO1 at a level, rendered at 48 kHz times `factor`.
class Lfo
{
public:
    Lfo(int level, int factor = 1) : rate(kRate, factor, 2), _level(level)
    {
        _pEngine = std::make_unique<LfoEngine>(provider, groups.lfo1, rate, false, level);
    }

    LfoEngine& engine() { return *_pEngine; }
    int lanes() const { return _level == 1 ? 4 : 8; }

    void setWave(int wave)
    {
        groups.lfo1.wave.setInt(wave, &editContext());
        engine().applySettings(engine().takeChanged());
    }
    // A free rate in hertz ("Rate" runs linearly up to 60 Hz); answers the rate the LFO takes.
    double setHz(double hz)
    {
        groups.lfo1.rate.setNormalised(static_cast<float>(hz / 60.0), &editContext());
        return groups.lfo1.rate.getModulatedHz(0.0f);
    }
    void setStartPhase(int quarter) { groups.lfo1.startPhase.setInt(quarter, &editContext()); }

    // `frames` frames (whole steps) of output.
    std::vector<float> render(int frames, bool bUpdateRate = false)
    {
        std::vector<float> out;
        while (static_cast<int>(out.size()) < frames) {
            (engine().*pickBuild(_level, &LfoEngine::renderSSE, &LfoEngine::renderAVX,
                                 &LfoEngine::renderAVX2))(bUpdateRate);
            out.insert(out.end(), engine().getOutput(), engine().getOutput() + lanes());
        }
        return out;
    }

    ModulatorGroups groups;
    FakeProvider provider;
    OversamplingFilterCache rate;

private:
    const int _level;
    std::unique_ptr<LfoEngine> _pEngine;
};

// The phase of frame t of a wave that started at `start` radians with `hz` at `frameRate`.
double phaseAt(int t, double hz, double frameRate, double start = 0.0)
{
    return std::fmod(start + 2.0 * kPi * hz * t / frameRate, 2.0 * kPi);
}

// How many frames frame t lies from the nearest jump of an edged wave (at pi, and at 0 for the
// square), with `period` frames per cycle.
double framesFromJump(int wave, int t, double period)
{
    const double cycle = std::fmod(t, period) / period;  // 0..1
    double d = std::fabs(cycle - 0.5);
    if (wave == Squ)
        d = std::min({d, cycle, 1.0 - cycle});
    return d * period;
}

class LfoAtLevel : public AtLevel
{
};

TEST_P(LfoAtLevel, EachWaveFollowsItsClosedFormAndRoundsItsJumpsOver128FramesEachSide)
{
    for (int wave = Sin; wave <= SawDn; ++wave) {
        SCOPED_TRACE(wave);
        Lfo lfo(level());
        lfo.setWave(wave);
        const double hz = lfo.setHz(10.0);  // 4800 frames per cycle
        lfo.engine().reset();
        const double period = kRate / hz;
        const std::vector<float> out = lfo.render(2 * 4800 + 64);
        float lowest = 1.0f;
        float highest = -1.0f;
        for (int t = 0; t < static_cast<int>(out.size()); ++t) {
            const double expected = closedForm(wave, phaseAt(t, hz, kRate));
            const float x = out[static_cast<std::size_t>(t)];
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
            ASSERT_LE(std::fabs(x), 1.0f) << t;
            if (wave <= Tri) {
                ASSERT_NEAR(x, expected, 2e-4) << t;  // the fast sine's error
            } else if (framesFromJump(wave, t, period) > 129.0) {
                ASSERT_NEAR(x, expected, 1e-5) << t;
            } else {
                // Inside the window the wave is scaled down toward 0 at the jump, never up, and
                // keeps its sign (which on the jump itself may be either).
                ASSERT_LE(std::fabs(x), std::fabs(expected) + 1e-5) << t;
                if (framesFromJump(wave, t, period) > 1.0) {
                    ASSERT_GE(x * expected, 0.0) << t;
                }
            }
        }
        // The saws' peaks sit at their jump, so the taper rounds them off.
        const float peak = wave >= SawUp ? 0.95f : 1.0f;
        EXPECT_NEAR(highest, peak, wave == Sin ? 2e-4f : 5e-3f);
        EXPECT_NEAR(lowest, -peak, wave == Sin ? 2e-4f : 5e-3f);
    }
}

TEST_P(LfoAtLevel, EdgedWavesPassThroughZeroAtTheirJumpsWithoutAStep)
{
    for (int wave = Squ; wave <= SawDn; ++wave) {
        SCOPED_TRACE(wave);
        Lfo lfo(level());
        lfo.setWave(wave);
        lfo.setHz(10.0);
        lfo.engine().reset();
        const std::vector<float> out = lfo.render(4800 + 8);
        float largestStep = 0.0f;
        for (std::size_t t = 1; t < out.size(); ++t)
            largestStep = std::max(largestStep, std::fabs(out[t] - out[t - 1]));
        // Untapered, a jump of 2; tapered, the steepest frame of the smooth step.
        EXPECT_LT(largestStep, 0.04f);
        // At the jump itself (frame 2400, phase pi) about 0: the table's first entry.
        EXPECT_LT(std::fabs(out[2400]), 0.02f);
        // The window's edges: back to the full wave 128 frames away.
        EXPECT_NEAR(std::fabs(out[2400 - 128]), std::fabs(closedForm(wave, kPi - 128 * 2 * kPi / 4800)),
                    1e-3);
        // The square's second jump, at 2 pi, is rounded the same way.
        if (wave == Squ) {
            EXPECT_LT(std::fabs(out[4800]), 0.02f);
        }
    }
}

TEST_P(LfoAtLevel, SawDownIsTheNegatedSawUpFrameByFrame)
{
    Lfo up(level());
    Lfo down(level());
    up.setWave(SawUp);
    down.setWave(SawDn);
    for (Lfo* pLfo : {&up, &down}) {
        pLfo->setHz(37.0);
        pLfo->setStartPhase(1);
        pLfo->engine().reset();
    }
    const std::vector<float> a = up.render(3000);
    const std::vector<float> b = down.render(3000);
    for (std::size_t t = 0; t < a.size(); ++t)
        ASSERT_EQ(b[t], -a[t]) << t;
    // The raw wave too, which a sampler reads.
    EXPECT_EQ(down.engine().outputRef(), down.engine().getSecondBlock());
    for (int j = 0; j < up.lanes(); ++j)
        EXPECT_EQ(down.engine().getSecondBlock()[j], -up.engine().getSecondBlock()[j]);
}

TEST_P(LfoAtLevel, TriangleFromPhaseZeroPassesItsQuarterPoints)
{
    Lfo lfo(level());
    lfo.setWave(Tri);
    lfo.setHz(10.0);
    lfo.engine().reset();
    const std::vector<float> out = lfo.render(4808);
    const float expected[] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
    for (int q = 0; q <= 4; ++q)
        EXPECT_NEAR(out[static_cast<std::size_t>(1200 * q)], expected[q], 1e-4f) << q;
}

TEST_P(LfoAtLevel, StartPhaseSetsWhereARestartBegins)
{
    for (int quarter = 0; quarter < 4; ++quarter) {
        Lfo lfo(level());
        lfo.setHz(10.0);
        lfo.setStartPhase(quarter);
        lfo.engine().reset();
        const std::vector<float> out = lfo.render(8);
        EXPECT_NEAR(out[0], std::sin(quarter * kPi / 2), 2e-4) << quarter;
    }
}

TEST_P(LfoAtLevel, TheEdgeWindowSpans128HostFramesAtEveryFactor)
{
    for (int factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        Lfo lfo(level(), factor);
        lfo.setWave(Squ);
        const double hz = lfo.setHz(10.0);
        lfo.engine().reset();
        const double omega = 2.0 * kPi * hz / (kRate * factor);
        EXPECT_NEAR(lfo.engine().getEdgeWidth(), 256.0 * factor * omega, 1e-6);
        EXPECT_NEAR(lfo.engine().getEdgeStart(), kPi - 128.0 * factor * omega, 1e-6);
        // Frames of the first half cycle that are not the full +1: those within 128 F frames of
        // its two jumps (at frame 0 and at 2400 F).
        const std::vector<float> out = lfo.render(2400 * factor);
        int tapered = 0;
        for (float x : out)
            tapered += x != 1.0f ? 1 : 0;
        EXPECT_LE(tapered, 2 * 128 * factor);
        EXPECT_GE(tapered, 2 * 96 * factor);  // the table's last quarter rounds to 1
    }
}

TEST_P(LfoAtLevel, AContinuedRestartFadesFromTheLastOutputOver96HostFrames)
{
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        Lfo lfo(level(), factor);
        const double hz = lfo.setHz(20.0);
        lfo.engine().reset();
        for (int j = 0; j < 8; ++j)
            lfo.engine().getOutput()[j] = 0.8f;
        lfo.engine().restart(true);
        const int fade = 96 * factor;  // 2 ms at 48 kHz
        const std::vector<float> out = lfo.render(fade + 64);
        EXPECT_EQ(out[0], 0.8f);
        const float* pTable = StartupTables::s_lfoFadeSteps[factor];
        for (int t = 0; t < static_cast<int>(out.size()); ++t) {
            const double wave = std::sin(phaseAt(t, hz, kRate * factor));
            const double expected = t < fade ? (wave - 0.8) * pTable[t] + 0.8 : wave;
            ASSERT_NEAR(out[static_cast<std::size_t>(t)], expected, 3e-4) << t;
        }
        // A restart that does not continue jumps straight to the start phase.
        lfo.engine().restart(false);
        EXPECT_NEAR(lfo.render(8)[0], 0.0f, 1e-6f);
    }
}

TEST_P(LfoAtLevel, RateZeroStandsStillAndASquareOnItsJumpHoldsTheLastOutput)
{
    Lfo lfo(level());
    lfo.setHz(0.0);
    lfo.setStartPhase(1);
    lfo.engine().reset();
    EXPECT_EQ(lfo.engine().getPhaseAdvance(), 0.0);
    const std::vector<float> sine = lfo.render(64);
    for (float x : sine)
        EXPECT_EQ(x, sine[0]);
    EXPECT_NEAR(sine[0], 1.0f, 2e-4f);

    lfo.setWave(Squ);
    lfo.setStartPhase(2);  // pi: on the jump
    lfo.engine().restart(false);
    for (float x : lfo.render(64))
        EXPECT_EQ(x, sine[0]);
}

TEST_P(LfoAtLevel, TempoSyncFollowsTheDivisionAtTwoTempos)
{
    struct Case
    {
        float tempo;
        int division;  // TimeDefs index
        double hz;
    };
    // "1/4" is a beat, "1/8" half a beat.
    for (const Case& c :
         {Case{120.0f, 12, 2.0}, Case{90.0f, 12, 1.5}, Case{120.0f, 15, 4.0}, Case{90.0f, 15, 3.0}}) {
        SCOPED_TRACE(testing::Message() << c.tempo << " BPM, division " << c.division);
        Lfo lfo(level());
        lfo.groups.lfo1.rateMode.setInt(1, &editContext());
        lfo.groups.root.tempo.setValue(c.tempo, &editContext());
        lfo.groups.lfo1.rate.setNormalised((c.division + 1.5f) / 23.0f, &editContext());
        lfo.engine().reset();
        EXPECT_NEAR(lfo.engine().getPhaseAdvance(), 2.0 * kPi * c.hz / kRate * lfo.lanes(), 1e-9);
        // Rising zero crossings of the sine one period apart.
        const int period = static_cast<int>(kRate / c.hz);
        const std::vector<float> out = lfo.render(period + 16);
        EXPECT_GT(out[static_cast<std::size_t>(period)], -1e-3f);
        EXPECT_LT(out[static_cast<std::size_t>(period) - 2], 0.0f);
        EXPECT_NEAR(out[static_cast<std::size_t>(period / 4)], 1.0f, 2e-4f);
    }
}

TEST_P(LfoAtLevel, RateFollowsItsRoutingSumAtEachRateUpdate)
{
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        ModulatorGroups groups;
        FakeProvider provider;
        LfoParams& params = index == 0 ? groups.lfo1 : groups.lfo2;
        params.rate.setNormalised(0.25f, &editContext());  // 15 Hz
        LfoEngine lfo(provider, params, groups.rateRecord, true, level());
        lfo.reset();
        EXPECT_EQ(provider.destinationRequests, std::vector<int>{index});  // "LF1 Rt" or "LF2 Rt"
        const double perHz = 2.0 * kPi / kRate * lanes();
        EXPECT_NEAR(lfo.getPhaseAdvance(), 15.0 * perHz, 1e-6);

        // Lane 0 of the sum moves the normalised rate: +0.25 is 30 Hz, from the next update on.
        provider.destinationSums[static_cast<std::size_t>(index)] = 0.25f;
        auto render =
            pickBuild(level(), &LfoEngine::renderSSE, &LfoEngine::renderAVX, &LfoEngine::renderAVX2);
        (lfo.*render)(false);
        EXPECT_NEAR(lfo.getPhaseAdvance(), 15.0 * perHz, 1e-6);
        (lfo.*render)(true);
        EXPECT_NEAR(lfo.getPhaseAdvance(), 30.0 * perHz, 1e-6);
        // Beyond the top the rate stays at 60 Hz.
        provider.destinationSums[static_cast<std::size_t>(index)] = 2.0f;
        (lfo.*render)(true);
        EXPECT_NEAR(lfo.getPhaseAdvance(), 60.0 * perHz, 1e-6);
        EXPECT_EQ(provider.destinationRequests.size(), 3u);
    }
}

TEST_P(LfoAtLevel, ASampleAndHoldSamplesTheWaveThatPlays)
{
    for (int wave : {Sin, Squ}) {
        SCOPED_TRACE(wave);
        Lfo lfo(level());
        lfo.setWave(wave);
        lfo.setHz(7.0);
        lfo.engine().reset();
        // "S&H" on LFO1 alone, unsmoothed, at 60 Hz: a new value every 800 frames.
        SnHParams& group = lfo.groups.snh;
        group.source.setValue(1, &editContext());
        group.smoothing.setValue(0.0f, &editContext());
        group.rate.setNormalised(1.0f, &editContext());
        const SnHEngine::SourceRef sources[3] = {&lfo.engine().outputRef(), nullptr, nullptr};
        SnHEngine snh(lfo.provider, group, lfo.rate, false, sources, level());
        snh.reset();
        auto render =
            pickBuild(level(), &SnHEngine::renderSSE, &SnHEngine::renderAVX, &SnHEngine::renderAVX2);
        std::vector<float> held;
        for (int t = 0; t < 4800; t += lanes()) {
            const std::vector<float> step = lfo.render(lanes());
            (snh.*render)(false);
            for (int j = 0; j < lanes(); ++j) {
                if ((t + j) % 800 == 0) {
                    // The edged waves offer a sampler their untapered wave, the smooth ones
                    // their output.
                    EXPECT_EQ(snh.getOutput()[j], lfo.engine().getSecondBlock()[j]);
                    if (wave == Sin) {
                        EXPECT_EQ(snh.getOutput()[j], step[static_cast<std::size_t>(j)]);
                    }
                    held.push_back(snh.getOutput()[j]);
                }
            }
        }
        ASSERT_EQ(held.size(), 6u);
        EXPECT_GT(*std::max_element(held.begin(), held.end()) - *std::min_element(held.begin(), held.end()),
                  1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, LfoAtLevel, testing::Values(1, 2, 3), levelName);

TEST(LfoBuilds, AgreeOnEveryWave)
{
    for (int wave = Sin; wave <= SawDn; ++wave) {
        std::vector<std::vector<float>> outputs;
        for (int level = 1; level <= 3; ++level) {
            if (!CpuFeatures::get(0).canRun(level))
                continue;
            Lfo lfo(level, 2);
            lfo.setWave(wave);
            lfo.setHz(23.7);
            lfo.setStartPhase(3);
            lfo.engine().reset();
            lfo.render(400);
            for (int j = 0; j < 8; ++j)
                lfo.engine().getOutput()[j] = -0.5f;
            lfo.engine().restart(true);
            outputs.push_back(lfo.render(8000));
        }
        for (std::size_t b = 1; b < outputs.size(); ++b)
            for (std::size_t t = 0; t < outputs[0].size(); ++t)
                // Within rounding: the lane phases of 4 and 8 lanes, and the fused multiply-adds.
                ASSERT_NEAR(outputs[b][t], outputs[0][t], 1e-4f)
                    << "wave " << wave << " build " << b << " frame " << t;
    }
}

}  // namespace
