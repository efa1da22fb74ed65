// LFO1 and LFO2 as a note hears them: an engine of each build at 48 kHz, its part playing Op1
// alone, with the LFO on the operator's pitch or amplitude, on the matrix, per voice or shared.

#include "Parameters/ParamChangeContext.h"
#include "SIMD/CpuFeatures.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>
#include "common/ChangeContexts.h"
#include "render/RenderTestSupport.h"

namespace {

using namespace Synth;

constexpr int kSoundRate = 48000;
constexpr int kBlock = 64;

// An engine of processor level `level` whose first part plays Op1 alone, LFO1 at 5 Hz "Sin".
std::unique_ptr<Engine> makeLfoEngine(int level)
{
    auto pNew = std::make_unique<Engine>(2, level);
    pNew->setup(kSoundRate, kBlock, 2, 64);
    pNew->resume();
    PartParams& p = pNew->getPart(0)->getParams();
    for (int op = 1; op < 6; ++op)
        p.getOperators()[static_cast<std::size_t>(op)]->on.setValue(0, &s_plainChange);
    p.lfo1.rate.setNormalised(5.0f / 60.0f, &s_plainChange);
    return pNew;
}

// Renders `frames` frames (whole blocks) of the left channel of `engine`.
std::vector<float> renderLeft(Engine& engine, int frames)
{
    std::vector<float> out;
    for (int done = 0; done < frames; done += kBlock) {
        engine.render(kBlock, false, false);
        out.insert(out.end(), engine.getOutputBuffers()[0], engine.getOutputBuffers()[0] + kBlock);
    }
    return out;
}

class LfoSound : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        pEngine = makeEngine();
    }

    std::unique_ptr<Engine> makeEngine() const { return makeLfoEngine(GetParam()); }

    int lanes() const { return GetParam() == 1 ? 4 : 8; }
    PartEngine& part() { return *pEngine->getPart(0); }
    PartParams& params() { return part().getParams(); }
    LfoParams& lfo1() { return params().lfo1; }
    ModSlotParams& op1Slot(int slot) { return params().getOperators()[0]->getSlot(slot); }

    void push(std::uint8_t status, std::uint8_t a, std::uint8_t b)
    {
        pEngine->getMidiQueue().push({status, a, b, 0});
    }
    std::vector<float> render(int frames) { return renderLeft(*pEngine, frames); }
    Voice& newestVoice() { return part().getVoice(part().getAllocator().getActiveOrder().back()); }

    std::unique_ptr<Engine> pEngine;
};

// The frequency of each cycle between successive rising zero crossings (interpolated), in
// [from, to).
std::vector<double> cycleFrequencies(const std::vector<float>& out, int from, int to)
{
    std::vector<double> result;
    double last = -1.0;
    for (int k = from + 1; k < to; ++k) {
        const float a = out[static_cast<std::size_t>(k - 1)];
        const float b = out[static_cast<std::size_t>(k)];
        if (a < 0.0f && b >= 0.0f) {
            const double at = (k - 1) + static_cast<double>(a / (a - b));
            if (last >= 0.0)
                result.push_back(kSoundRate / (at - last));
            last = at;
        }
    }
    return result;
}

// The peak of each window of `width` frames in [from, to).
std::vector<float> windowPeaks(const std::vector<float>& out, int from, int to, int width)
{
    std::vector<float> peaks;
    for (int w = from; w + width <= to; w += width) {
        float m = 0.0f;
        for (int k = w; k < w + width; ++k)
            m = std::max(m, std::fabs(out[static_cast<std::size_t>(k)]));
        peaks.push_back(m);
    }
    return peaks;
}

TEST_P(LfoSound, LfoOnPitchFadesInOverTheLastSecondOfItsDelayWithoutAJump)
{
    op1Slot(0).pitchAmount.setValue(1.0f / 12.0f, &s_plainChange);  // a semitone either way
    // The delay ends on a peak of the 5 Hz sine, where a hard start jumps by the whole semitone.
    lfo1().delay.setValue(1.25f, &s_plainChange);
    push(0x90, 69, 100);
    const std::vector<float> out = render(2 * kSoundRate);
    ASSERT_EQ(newestVoice().getModulatorDelay(0), kSoundRate * 5 / 4);

    // Plain A4 until the last second of the delay.
    const std::vector<double> before = cycleFrequencies(out, 0, kSoundRate / 4);
    ASSERT_FALSE(before.empty());
    for (double f : before)
        ASSERT_NEAR(f, 440.0, 0.05);
    // Then the vibrato grows along the square of a ramp: at most a quarter of its depth in the
    // fade's first half.
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    const double depth = 440.0 * (semitone - 1.0);
    for (double f : cycleFrequencies(out, kSoundRate / 4, kSoundRate * 3 / 4))
        ASSERT_LT(std::fabs(f - 440.0), 0.3 * depth);
    // From the delay on, the whole semitone each way.
    const std::vector<double> after = cycleFrequencies(out, kSoundRate * 5 / 4, 2 * kSoundRate);
    EXPECT_NEAR(*std::max_element(after.begin(), after.end()), 440.0 * semitone, 1.0);
    EXPECT_NEAR(*std::min_element(after.begin(), after.end()), 440.0 / semitone, 1.0);
    // No cycle's pitch lies far from the one before: the vibrato alone moves it by at most
    // 2 pi x 5 Hz x 26 Hz per second, 2 Hz a cycle (the fade adds a little).
    const std::vector<double> all = cycleFrequencies(out, 0, 2 * kSoundRate);
    double largest = 0.0;
    for (std::size_t i = 1; i < all.size(); ++i)
        largest = std::max(largest, std::fabs(all[i] - all[i - 1]));
    EXPECT_LT(largest, 4.0);
}

// The builds fade the LFO in alike: the pitch of every cycle through the fade agrees.
TEST(LfoSoundBuilds, DelayFadeInAgrees)
{
    std::vector<std::vector<double>> results;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        std::unique_ptr<Engine> pEngine = makeLfoEngine(level);
        PartParams& p = pEngine->getPart(0)->getParams();
        p.lfo1.delay.setValue(0.5f, &s_plainChange);
        p.getOperators()[0]->getSlot(0).pitchAmount.setValue(1.0f / 12.0f, &s_plainChange);
        pEngine->getMidiQueue().push({0x90, 69, 100, 0});
        const std::vector<float> out = renderLeft(*pEngine, kSoundRate * 3 / 4);
        results.push_back(cycleFrequencies(out, 0, static_cast<int>(out.size())));
    }
    for (std::size_t r = 1; r < results.size(); ++r) {
        ASSERT_EQ(results[r].size(), results[0].size());
        for (std::size_t i = 0; i < results[0].size(); ++i)
            ASSERT_NEAR(results[r][i], results[0][i], 0.05) << "build " << r << " cycle " << i;
    }
}

TEST_P(LfoSound, LfoOnAmplitudeGivesTremoloOfItsAmount)
{
    // The same note without the tremolo, from an engine of its own: the envelope alike in both.
    std::unique_ptr<Engine> pPlain = makeEngine();
    pPlain->getMidiQueue().push({0x90, 69, 100, 0});
    const std::vector<float> plain = renderLeft(*pPlain, kSoundRate);

    // Monopolar at -1: the gain swings between 2^-1 and 2^0, so the level never passes the plain
    // note's and nothing clips.
    lfo1().rate.setNormalised(4.0f / 60.0f, &s_plainChange);
    op1Slot(0).ampPolarity.setValue(1, &s_plainChange);
    op1Slot(0).ampAmount.setValue(-1.0f, &s_plainChange);
    push(0x90, 69, 100);
    const std::vector<float> tremolo = render(kSoundRate);

    const std::vector<float> plainPeaks = windowPeaks(plain, kSoundRate / 8, kSoundRate, 192);
    const std::vector<float> tremoloPeaks = windowPeaks(tremolo, kSoundRate / 8, kSoundRate, 192);
    float highest = 0.0f;
    float lowest = 2.0f;
    for (std::size_t w = 0; w < plainPeaks.size(); ++w) {
        const float gain = tremoloPeaks[w] / plainPeaks[w];
        highest = std::max(highest, gain);
        lowest = std::min(lowest, gain);
    }
    EXPECT_NEAR(highest, 1.0f, 0.01f);
    EXPECT_NEAR(lowest, 0.5f, 0.01f);
}

TEST_P(LfoSound, PolyResetStartsEachVoicesLfoAtItsNoteWhileMonoRunRunsFree)
{
    lfo1().startPhase.setInt(1, &s_plainChange);
    for (const std::uint8_t mode : {std::uint8_t{2}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        lfo1().getAmpScaling().voiceMode.setValue(mode, &s_plainChange);
        op1Slot(0).pitchAmount.setValue(0.01f, &s_plainChange);  // LFO1 in use
        push(0x90, 60, 100);
        render(kBlock);
        Voice& first = newestVoice();
        const double firstPhase = static_cast<LfoEngine&>(first.getModulator(0)).getPhase();
        render(37 * kBlock);
        push(0x90, 64, 100);
        render(kBlock);
        Voice& second = newestVoice();
        ASSERT_NE(&first, &second);
        auto& lfoFirst = static_cast<LfoEngine&>(first.getModulator(0));
        auto& lfoSecond = static_cast<LfoEngine&>(second.getModulator(0));
        if (mode == 2) {
            // Each voice its own LFO, started at "Start Phase" by its note.
            EXPECT_NE(&lfoFirst, &lfoSecond);
            EXPECT_EQ(&lfoSecond, &second.getOwnModulator(0));
            EXPECT_NEAR(lfoSecond.getPhase(), firstPhase, 1e-9);
            EXPECT_GT(std::fabs(lfoFirst.getPhase() - firstPhase), 0.1);
        } else {
            // Both voices read the part's LFO, which a note does not restart.
            EXPECT_EQ(&lfoFirst, &lfoSecond);
            EXPECT_EQ(&lfoSecond, &part().getPartModulator(0));
            EXPECT_GT(std::fabs(lfoSecond.getPhase() - firstPhase), 0.1);
        }
        push(0x80, 60, 0);
        push(0x80, 64, 0);
        render(kSoundRate / 2);
        op1Slot(0).pitchAmount.setValue(0.0f, &s_plainChange);
        render(kBlock);
    }
}

TEST_P(LfoSound, MatrixRoutingToTheRateMovesItWithItsSource)
{
    // The mod wheel, monopolar, at half amount onto "LF1 Rt": 15 Hz with the wheel down, 45 Hz
    // with it up.
    lfo1().rate.setNormalised(0.25f, &s_plainChange);
    ModMatrixGroup::RowParams& row = params().matrix.rowParams(0);
    row.dest.setValue(static_cast<std::int8_t>(16), &s_plainChange);
    row.source.setValue(static_cast<std::int8_t>(4), &s_plainChange);
    row.polarity.setValue(1, &s_plainChange);
    row.amount.setValue(0.5f, &s_plainChange);
    LfoEngine& lfo = part().getLfo(0);
    const double perHz = 2.0 * std::numbers::pi / kSoundRate * lanes();
    render(kBlock);
    EXPECT_NEAR(lfo.getPhaseAdvance(), 15.0 * perHz, 1e-6);
    push(0xB0, 1, 127);
    render(2048);  // the wheel glides up in 1000 frames
    EXPECT_NEAR(lfo.getPhaseAdvance(), 45.0 * perHz, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Builds, LfoSound, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
