// The part's effects through the real engine: a note's delay tail outlives the note and ends when
// the delay is switched off.

#include "Parameters/ParamChangeContext.h"
#include "SIMD/CpuFeatures.h"
#include "synth/Engine.h"
#include "synth/MidiEventQueue.h"
#include "synth/PartEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Synth;

const ParamChangeContext s_edit{};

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
    delay.time.setValue(0.1f, &s_edit);
    delay.level.setValue(0.7f, &s_edit);
    // Echoes that never decay, however long the release takes.
    delay.feedback.setValue(1.0f, &s_edit);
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

    delay.on.setValue(0, &s_edit);
    render(48000);
    EXPECT_FALSE(part().getDelay().isActive());
    // What is left is the engine's DC blocker settling from the last frames of the fade, whose
    // gain ends within rounding of 0: some 130 dB below the tail.
    EXPECT_LT(render(4800), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Builds, PartEffects, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2");
                         });

}  // namespace
