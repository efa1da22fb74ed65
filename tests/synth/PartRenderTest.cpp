// The part render step through the real engine: an engine of each build, configured for 48 kHz,
// with MIDI pushed into its queue and whole blocks rendered by its block driver.

#include "Parameters/ParamChangeContext.h"
#include "SIMD/CpuFeatures.h"
#include "render/SmoothHostRate.h"
#include "render/SmoothedParam.h"
#include "synth/Engine.h"
#include "synth/MidiEventQueue.h"
#include "synth/PartEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Synth;

const ParamChangeContext s_edit{};

const char* levelName(const testing::TestParamInfo<int>& info)
{
    return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
}

class PartRender : public testing::TestWithParam<int>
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

    int lanes() const { return GetParam() == 1 ? 4 : 8; }
    PartEngine& part() { return *pEngine->getPart(0); }
    PartParams& params() { return part().getParams(); }
    int activeVoices() { return static_cast<int>(part().getAllocator().getActiveOrder().size()); }

    void noteOn(std::uint8_t key, std::uint8_t velocity = 100) { pEngine->getMidiQueue().push({0x90, key, velocity, 0}); }
    void noteOff(std::uint8_t key) { pEngine->getMidiQueue().push({0x80, key, 0, 0}); }

    // Renders `frames` frames (whole blocks) and answers both channels, interleaved.
    std::vector<float> render(int frames)
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(2 * frames));
        for (int done = 0; done < frames; done += s_blockSize) {
            pEngine->render(s_blockSize, false, false);
            for (int k = 0; k < s_blockSize; ++k)
                for (int c = 0; c < 2; ++c)
                    out.push_back(pEngine->getOutputBuffers()[c][k]);
        }
        return out;
    }
    // Renders single steps until the engine's control counter stands at 0 again: the next step is
    // a control step.
    void renderToControlTick()
    {
        do
            render(s_blockSize);
        while (pEngine->getControlCounter() != 0);
    }

    std::unique_ptr<Engine> pEngine;
};

TEST_P(PartRender, MuteGlidesToSilenceInAThousandFramesAndThenTakesNoMidi)
{
    render(s_blockSize);
    params().mute.setValue(1, &s_edit);
    render(960);
    EXPECT_GT(part().getOutputLevelRamp().getCurrent(), 0.0f);
    render(s_blockSize);
    EXPECT_EQ(part().getOutputLevelRamp().getCurrent(), 0.0f);

    // Silent: a note given now is never taken, and is gone when the block ends.
    noteOn(60);
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 0);

    // Unmuted: MIDI at once, the level gliding back up at 0.001 per frame.
    params().mute.setValue(0, &s_edit);
    noteOn(62);
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 1);
    EXPECT_NEAR(part().getOutputLevelRamp().getCurrent(), 0.064f, 1e-4f);
}

TEST_P(PartRender, MutingAPartAlreadyAtLevelZeroKillsItsVoicesAtTheNextControlStep)
{
    params().outputLevel.setValue(0.0f, &s_edit);
    noteOn(60);
    render(1024);
    ASSERT_EQ(part().getOutputLevelRamp().getCurrent(), 0.0f);
    ASSERT_EQ(activeVoices(), 1);
    params().mute.setValue(1, &s_edit);
    renderToControlTick();
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 0);
    EXPECT_FALSE(part().isSounding(0));
}

TEST_P(PartRender, OversamplingAndVoicesChangesPrepareThePartAtTheNextControlStep)
{
    renderToControlTick();
    render(s_blockSize);
    params().oversampling.setValue(3, &s_edit);
    params().voices.setValue(8, &s_edit);
    render(s_blockSize);
    EXPECT_EQ(part().getFilterCache().getFactor(), 1);
    EXPECT_EQ(part().getVoiceCount(), 64);

    renderToControlTick();
    render(s_blockSize);
    EXPECT_EQ(part().getFilterCache().getFactor(), 3);
    EXPECT_EQ(params().getSampleRateParam().getValue(), 144000.0f);
    EXPECT_EQ(part().getVoiceCount(), 8);
    EXPECT_EQ(part().getRunState(), PartEngine::Running);
    // The part renders on at the new factor.
    noteOn(60);
    const std::vector<float> out = render(4 * s_blockSize);
    EXPECT_EQ(activeVoices(), 1);
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

TEST_P(PartRender, VoicesOffRequestKillsEveryVoiceOnce)
{
    noteOn(60);
    noteOn(64);
    render(s_blockSize);
    ASSERT_EQ(activeVoices(), 2);
    pEngine->requestVoicesOff();
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 0);
    noteOn(67);
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 1);
}

// A switch between the mono modes (0, 1) and the poly modes (2, 3) ends every voice; a switch
// within either pair does not.
TEST_P(PartRender, VoiceModeSwitchBetweenMonoAndPolyEndsTheVoices)
{
    struct Case
    {
        std::uint8_t from, to;
        bool bKilled;
    };
    for (const Case& c : {Case{3, 0, true}, Case{0, 3, true}, Case{1, 2, true}, Case{0, 1, false}, Case{2, 3, false}}) {
        params().voiceMode.setValue(c.from, &s_edit);
        render(s_blockSize);
        noteOn(60);
        render(s_blockSize);
        ASSERT_EQ(activeVoices(), 1) << int(c.from);
        params().voiceMode.setValue(c.to, &s_edit);
        render(s_blockSize);
        EXPECT_EQ(activeVoices() == 0, c.bKilled) << int(c.from) << " -> " << int(c.to);
        pEngine->requestVoicesOff();
        render(s_blockSize);
    }
}

TEST_P(PartRender, ANoteOnAndItsNoteOffInOneStepStartThenReleaseTheVoice)
{
    noteOn(60);
    noteOff(60);
    render(s_blockSize);
    ASSERT_EQ(activeVoices(), 1);
    EXPECT_EQ(part().getActivityState(part().getAllocator().getActiveOrder().front()), Voice::Releasing);
}

INSTANTIATE_TEST_SUITE_P(Builds, PartRender, testing::Values(1, 2, 3), levelName);

// ---- the smoothing records ----------------------------------------------------------------------

class SmoothedParamTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }
    int lanes() const { return GetParam() == 1 ? 4 : 8; }
    void advance(SmoothedParam& ramp)
    {
        GetParam() == 1 ? ramp.advanceSSE() : GetParam() == 2 ? ramp.advanceAVX() : ramp.advanceAVX2();
    }

    float value = 0.5f;
};

TEST_P(SmoothedParamTest, GlidesAtOneThousandthPerFrameWithoutOvershootAndSettles)
{
    SmoothedParam ramp(value);
    EXPECT_TRUE(ramp.isSettled());
    EXPECT_EQ(ramp.getRamp()[lanes() - 1], 0.5f);

    value = 0.5105f;
    advance(ramp);
    EXPECT_FALSE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_NEAR(ramp.getRamp()[k], 0.5f + 0.001f * static_cast<float>(k + 1), 1e-6f) << k;
    for (int i = 0; i < 3 && ramp.getRamp()[lanes() - 1] != value; ++i)
        advance(ramp);
    EXPECT_EQ(ramp.getRamp()[lanes() - 1], value);  // never past it
    EXPECT_FALSE(ramp.isSettled());
    advance(ramp);
    EXPECT_TRUE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(ramp.getRamp()[k], value);
}

TEST_P(SmoothedParamTest, AParameterReturningToWhereTheRampEndsSettlesWithTheNextAdvance)
{
    SmoothedParam ramp(value);
    value = 0.6f;
    advance(ramp);
    value = ramp.getRamp()[lanes() - 1];
    advance(ramp);
    EXPECT_TRUE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(ramp.getRamp()[k], value);
}

INSTANTIATE_TEST_SUITE_P(Builds, SmoothedParamTest, testing::Values(1, 2, 3), levelName);

// Host frame j takes oversampled frame j x F; each sub-step writes only the positions it owns.
TEST(SmoothHostRate, EachSubStepWritesTheHostFramesItHolds)
{
    struct Case
    {
        int level, factor;
        std::vector<std::vector<int>> framesBySubStep;  // host position j <- frame of that sub-step, -1 unwritten
    };
    const Case cases[] = {
        {3, 2, {{0, 2, 4, 6, -1, -1, -1, -1}, {-1, -1, -1, -1, 0, 2, 4, 6}}},
        {3, 3, {{0, 3, 6, -1, -1, -1, -1, -1}, {-1, -1, -1, 1, 4, 7, -1, -1}, {-1, -1, -1, -1, -1, -1, 2, 5}}},
        {3, 4, {{0, 4, -1, -1, -1, -1, -1, -1}, {-1, -1, 0, 4, -1, -1, -1, -1}, {-1, -1, -1, -1, 0, 4, -1, -1},
                {-1, -1, -1, -1, -1, -1, 0, 4}}},
        {1, 3, {{0, 3, -1, -1}, {-1, -1, 2, -1}, {-1, -1, -1, 1}}},
        {1, 4, {{0, -1, -1, -1}, {-1, 0, -1, -1}, {-1, -1, 0, -1}, {-1, -1, -1, 0}}},
    };
    for (const Case& c : cases) {
        if (!CpuFeatures::get(0).canRun(c.level))
            continue;
        const auto pick = c.level == 1 ? &pickHostRateSSE : &pickHostRateAVX2;
        for (int w = 0; w < c.factor; ++w) {
            const float subStep[8] = {100, 101, 102, 103, 104, 105, 106, 107};
            float hostRate[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
            pick(c.factor, w, subStep, hostRate);
            const std::vector<int>& expected = c.framesBySubStep[static_cast<std::size_t>(w)];
            for (std::size_t j = 0; j < expected.size(); ++j)
                EXPECT_EQ(hostRate[j], expected[j] < 0 ? -1.0f : 100.0f + static_cast<float>(expected[j]))
                    << "level " << c.level << " F " << c.factor << " w " << w << " j " << j;
        }
    }
}

}  // namespace
