// The part's effects through the real engine: a note's delay tail outlives the note and ends when
// the delay is switched off.

#include "Parameters/ParamChangeContext.h"
#include "SIMD/CpuFeatures.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/groups/ModMatrixGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include "common/ChangeContexts.h"

namespace {

using namespace Synth;


class PartEffects : public testing::TestWithParam<int>
{
protected:
    static constexpr int s_blockSize = 64;

    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        pEngine = std::make_unique<Engine>(2, GetParam());
        pEngine->setup(48000, s_blockSize, 2, 64);
        pEngine->resume();
    }

    PartEngine& part() { return *pEngine->getPart(0); }
    int activeVoices() { return static_cast<int>(part().getAllocator().getActiveOrder().size()); }

    // The RMS of both channels over `frames` frames (whole blocks).
    double render(int frames)
    {
        double sum = 0.0;
        for (int done = 0; done < frames; done += s_blockSize) {
            pEngine->render(s_blockSize, false, false);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < s_blockSize; ++k)
                    sum += double{pEngine->getOutputBuffers()[c][k]} * pEngine->getOutputBuffers()[c][k];
        }
        return std::sqrt(sum / (2.0 * frames));
    }

    std::unique_ptr<Engine> pEngine;
};

TEST_P(PartEffects, DelayTailOutlivesTheNoteAndEndsWhenTheDelayIsSwitchedOff)
{
    FxDelayParams& delay = part().getDelay().getGroup();
    delay.time.setValue(0.1f, &s_plainChange);
    delay.level.setValue(0.7f, &s_plainChange);
    // Echoes that never decay, however long the release takes.
    delay.feedback.setValue(1.0f, &s_plainChange);
    // The first preparation switched the delay on: its line fills and the delayed signal fades in.
    render(9600);
    ASSERT_EQ(part().getDelay().getDelayFrames(), 4800);

    pEngine->getMidiQueue().push({0x90, 69, 110, 0});
    const double note = render(2400);
    pEngine->getMidiQueue().push({0x80, 69, 0, 0});
    int frames = 0;
    while (activeVoices() != 0 && frames < 10 * 48000)
        frames += s_blockSize, render(s_blockSize);
    ASSERT_EQ(activeVoices(), 0);
    EXPECT_GT(note, 0.01);
    // The voice is gone; its echoes are not.
    EXPECT_GT(render(4800), 0.1 * note);

    delay.on.setValue(0, &s_plainChange);
    render(48000);
    EXPECT_FALSE(part().getDelay().isActive());
    // What is left is the engine's DC blocker settling from the last frames of the fade, whose
    // gain ends within rounding of 0: some 130 dB below the tail.
    EXPECT_LT(render(4800), 1e-6);
}

// The matrix reaches the effects: "KeyLin" (monopolar, 0.5 before any note) routed to "OD" or
// "Dly Lvl" changes a part whose "Overdrive" and delay "Level" stand at 0.
TEST_P(PartEffects, MatrixRoutingsDriveTheOverdriveAndTheDelayLevel)
{
    auto renderWith = [&](int destination) {
        auto pOther = std::make_unique<Engine>(2, GetParam());
        pOther->setup(48000, s_blockSize, 2, 64);
        pOther->resume();
        PartEngine& p = *pOther->getPart(0);
        p.getDelay().getGroup().time.setValue(0.02f, &s_plainChange);
        ModMatrixGroup::RowParams& row = p.getParams().matrix.rowParams(0);
        row.dest.setValue(static_cast<std::int8_t>(destination), &s_plainChange);
        row.source.setValue(static_cast<std::int8_t>(12), &s_plainChange);
        row.polarity.setValue(1, &s_plainChange);
        row.amount.setValue(1.0f, &s_plainChange);
        std::vector<float> out;
        for (int block = 0; block < 150; ++block) {
            if (block == 60)  // after the delay's fill and fade-in
                pOther->getMidiQueue().push({0x90, 69, 110, 0});
            pOther->render(s_blockSize, false, false);
            out.insert(out.end(), pOther->getOutputBuffers()[0], pOther->getOutputBuffers()[0] + s_blockSize);
        }
        return out;
    };
    // The reference routes the same source to "Chrs Rt" of a chorus that is off: a source in use
    // changes how the voices run, so every render uses it.
    const std::vector<float> dry = renderWith(20);
    auto difference = [&](const std::vector<float>& wet, std::size_t from, std::size_t to) {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i)
            sum += (double{wet[i]} - dry[i]) * (double{wet[i]} - dry[i]);
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const std::size_t noteStart = 60 * s_blockSize;
    // The delayed note arrives 960 frames after the note; before that the delay adds nothing.
    const std::vector<float> delayed = renderWith(23);
    EXPECT_EQ(difference(delayed, noteStart, noteStart + 900), 0.0);
    EXPECT_GT(difference(delayed, noteStart + 1000, dry.size()), 1e-3);
    const std::vector<float> driven = renderWith(19);
    EXPECT_GT(difference(driven, noteStart, noteStart + 900), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Builds, PartEffects, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2");
                         });

}  // namespace
