// The part render step through the real engine: an engine of each build, configured for 48 kHz,
// with MIDI pushed into its queue and whole blocks rendered by its block driver.

#include "Parameters/LoadContext.h"
#include "Parameters/ParamChangeContext.h"
#include "Parameters/RandomSource.h"
#include "SIMD/CpuFeatures.h"
#include "render/smoothing/SmoothHostRate.h"
#include "render/smoothing/SmoothedParam.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>
#include "common/ChangeContexts.h"
#include "render/RenderTestSupport.h"

namespace {

using namespace Synth;


// Runs a part inside a real engine and checks what comes out of it. Tests edit parameters directly
// or push MIDI into the engine's queue, render, then read the part's state or the copied output.
// Queued events and most structural changes show only after a render, and some only after a
// control step, so the order of edit, render and check matters. Later tests check the smoothing
// records and host-rate picking without an engine, then measure pitch, fades and silence, and
// compare the builds with each other.
class PartRender : public testing::TestWithParam<int>
{
protected:
    // A multiple of both step widths, 4 and 8 frames, so a block is made of whole steps.
    static constexpr int s_blockSize = 64;

    // The skip returns before the engine exists, so pEngine stays null on a processor that cannot
    // run the level. Any derived SetUp must check for the skip before it uses part() or params().
    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        pEngine = std::make_unique<Engine>(2, GetParam());
        pEngine->setup(48000, s_blockSize, 2, 64);
        pEngine->resume();
    }

    // Voices advance in steps of this many frames, 4 at level 1 and 8 above it. Rendering exactly
    // lanes() frames therefore moves the engine by a single step, which several tests use to look
    // at the state between two steps.
    int lanes() const { return GetParam() == 1 ? 4 : 8; }
    PartEngine& part() { return *pEngine->getPart(0); }
    PartParams& params() { return part().getParams(); }
    int activeVoices() { return static_cast<int>(part().getAllocator().getActiveOrder().size()); }

    // Only queues the event. Nothing reaches the allocator until the next render, so
    // activeVoices() is unchanged straight after this call.
    void noteOn(std::uint8_t key, std::uint8_t velocity = 100)
    {
        pEngine->getMidiQueue().push({0x90, key, velocity, 0});
    }
    void noteOff(std::uint8_t key) { pEngine->getMidiQueue().push({0x80, key, 0, 0}); }

    // Renders `frames` frames (whole blocks) and answers both channels, interleaved.
    std::vector<float> render(int frames)
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(2 * frames));
        // Rounds up to whole blocks: a request for 100 frames would give 128. The callers ask for
        // multiples of 64, so their frame indices match the length of the result.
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
        // Renders before it looks, so a counter already at 0 is left behind and the wait runs to
        // the next time it returns there. The counter is read only at block ends, and the control
        // step itself has not run yet when this returns.
        do
            render(s_blockSize);
        while (pEngine->getControlCounter() != 0);
    }

    std::unique_ptr<Engine> pEngine;
};

TEST_P(PartRender, MuteGlidesToSilenceInAThousandFramesAndThenTakesNoMidi)
{
    render(s_blockSize);
    params().mute.setValue(1, &s_plainChange);
    // At 0.001 per frame a level of 1 still has 0.04 left after 960 frames. The next 64 frames
    // take it past the end of the glide, where it must be exactly 0.
    render(960);
    EXPECT_GT(part().getOutputLevelRamp().getCurrent(), 0.0f);
    render(s_blockSize);
    EXPECT_EQ(part().getOutputLevelRamp().getCurrent(), 0.0f);

    // Silent: a note given now is never taken, and is gone when the block ends.
    noteOn(60);
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 0);

    // Unmuted: MIDI at once, the level gliding back up at 0.001 per frame.
    params().mute.setValue(0, &s_plainChange);
    noteOn(62);
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 1);
    // 64 frames at 0.001 each. The tolerance is a tenth of one frame's move, so a glide that
    // starts a single frame early or late fails.
    EXPECT_NEAR(part().getOutputLevelRamp().getCurrent(), 0.064f, 1e-4f);
}

TEST_P(PartRender, MutingAPartAlreadyAtLevelZeroKillsItsVoicesAtTheNextControlStep)
{
    params().outputLevel.setValue(0.0f, &s_plainChange);
    noteOn(60);
    // 1024 frames outlast the longest glide from 1 to 0. A level of zero alone must not end the
    // voice, which the two asserts establish before the mute is set.
    render(1024);
    ASSERT_EQ(part().getOutputLevelRamp().getCurrent(), 0.0f);
    ASSERT_EQ(activeVoices(), 1);
    params().mute.setValue(1, &s_plainChange);
    // With the level already at zero there is no glide whose end could trigger the kill, so the
    // control step has to do it. This call stops just short of that step and the block after it
    // contains it.
    renderToControlTick();
    render(s_blockSize);
    EXPECT_EQ(activeVoices(), 0);
    EXPECT_FALSE(part().isSounding(0));
}

TEST_P(PartRender, OversamplingAndVoicesChangesPrepareThePartAtTheNextControlStep)
{
    // Puts the control step just behind, so that the edits below fall between two control steps.
    // The block rendered right after them must still show the old factor and the old voice count.
    renderToControlTick();
    render(s_blockSize);
    params().oversampling.setValue(3, &s_plainChange);
    params().voices.setValue(8, &s_plainChange);
    render(s_blockSize);
    EXPECT_EQ(part().getFilterCache().getFactor(), 1);
    EXPECT_EQ(part().getVoiceCount(), 64);

    renderToControlTick();
    render(s_blockSize);
    EXPECT_EQ(part().getFilterCache().getFactor(), 3);
    // The rate the parameters see follows the factor: 3 x 48000.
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
    // The request must be used up by one render. If it stayed set, the note given afterwards would
    // be killed too and the last check would find no voice.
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
    for (const Case& c :
         {Case{3, 0, true}, Case{0, 3, true}, Case{1, 2, true}, Case{0, 1, false}, Case{2, 3, false}}) {
        params().voiceMode.setValue(c.from, &s_plainChange);
        // Lets the part take up the starting mode before the note arrives, so that the only switch
        // the voice lives through is the one under test.
        render(s_blockSize);
        noteOn(60);
        render(s_blockSize);
        ASSERT_EQ(activeVoices(), 1) << int(c.from);
        params().voiceMode.setValue(c.to, &s_plainChange);
        render(s_blockSize);
        EXPECT_EQ(activeVoices() == 0, c.bKilled) << int(c.from) << " -> " << int(c.to);
        // Clears the voice that survives a switch within a pair. Otherwise the next case would
        // begin with a voice already held and its count of one would prove nothing.
        pEngine->requestVoicesOff();
        render(s_blockSize);
    }
}

TEST_P(PartRender, ANoteOnAndItsNoteOffInOneStepStartThenReleaseTheVoice)
{
    noteOn(60);
    noteOff(60);
    // One step only, with both events waiting in the queue. The note-off must not swallow the
    // note-on: the voice is Playing after this step and leaves that state in the following one.
    pEngine->render(lanes(), false, false);
    ASSERT_EQ(activeVoices(), 1);
    const int voice = part().getAllocator().getActiveOrder().front();
    EXPECT_EQ(part().getActivityState(voice), Voice::Playing);
    pEngine->render(lanes(), false, false);
    EXPECT_NE(part().getActivityState(voice), Voice::Playing);
    EXPECT_NE(part().getVoice(voice).getState(), Voice::Playing);
}

// The fields of two voice plans that the voices and the algorithm step read.
void expectSamePlan(const VoiceStepPlan& kept, const VoiceStepPlan& fresh)
{
    // The counts are asserted before the terms are read, so the inner loop cannot index past the
    // shorter list. A failed assert leaves only this function; the calling test goes on with its
    // next change.
    for (int d = 0; d < VoiceStepPlan::s_destinationCount; ++d) {
        ASSERT_EQ(kept.getTermCount(d), fresh.getTermCount(d)) << "destination " << d;
        for (int t = 0; t < kept.getTermCount(d); ++t) {
            EXPECT_EQ(kept.getTerms(d)[t].source, fresh.getTerms(d)[t].source) << "destination " << d;
            EXPECT_EQ(kept.getTerms(d)[t].polarity, fresh.getTerms(d)[t].polarity) << "destination " << d;
            EXPECT_EQ(kept.getTerms(d)[t].amount, fresh.getTerms(d)[t].amount) << "destination " << d;
        }
    }
    EXPECT_EQ(kept.pitchBend, fresh.pitchBend);
    for (int i = 0; i < 6; ++i) {
        const VoiceStepPlan::Operator& a = kept.operators[i];
        const VoiceStepPlan::Operator& b = fresh.operators[i];
        EXPECT_EQ(a.bOn, b.bOn) << "operator " << i;
        EXPECT_EQ(a.bModulator, b.bModulator) << "operator " << i;
        EXPECT_EQ(a.bBend, b.bBend) << "operator " << i;
        EXPECT_EQ(a.feedback, b.feedback) << "operator " << i;
        // Compares the per-frame feedback with the fresh scalar, so a kept plan whose scalar was
        // updated but whose frames were left at the old amount is caught.
        EXPECT_EQ(kept.feedbackFrames[i][7], b.feedback) << "operator " << i;
        ASSERT_EQ(a.routeCount, b.routeCount) << "operator " << i;
        for (int r = 0; r < a.routeCount; ++r) {
            EXPECT_EQ(a.routes[r].source, b.routes[r].source) << "operator " << i;
            EXPECT_EQ(a.routes[r].pitchPolarity, b.routes[r].pitchPolarity) << "operator " << i;
            EXPECT_EQ(a.routes[r].ampPolarity, b.routes[r].ampPolarity) << "operator " << i;
            EXPECT_EQ(a.routes[r].pitchAmount, b.routes[r].pitchAmount) << "operator " << i;
            EXPECT_EQ(a.routes[r].gainAmount, b.routes[r].gainAmount) << "operator " << i;
        }
    }
}

// The part gathers its voice plan only when something the plan reads has changed: whatever changes
// between two steps that are not control steps, the plan the next step's voices read is the one a
// fresh gathering gives.
TEST_P(PartRender, EveryChangeTheVoicePlanReadsReachesTheNextStep)
{
    // The array counts from 0 while the labels below count from 1, so ops[2] is "Op3".
    const std::array<OperatorParams*, 6> ops = params().getOperators();
    ModMatrixGroup::RowParams& row1 = params().matrix.rowParams(0);
    ModMatrixGroup::RowParams& row2 = params().matrix.rowParams(1);
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    // The changes pile up and are never undone in between, so their order matters. The polarity
    // and amount edits of matrix row 1, for example, have an effect to check only because an
    // earlier entry routed that row.
    const Change changes[] = {
        {"Op3 Feedback", [&] { ops[2]->feedback.setNormalised(0.7f, &s_plainChange); }},
        {"Op2 On", [&] { ops[1]->on.setInt(0, &s_plainChange); }},
        {"Op1 LFO1 P.Mod", [&] { ops[0]->getSlot(0).pitchAmount.setNormalised(0.8f, &s_plainChange); }},
        {"Op1 LFO1 P.Mod Range", [&] { ops[0]->getSlot(0).pitchRange.setInt(2, &s_plainChange); }},
        {"Op1 LFO1 P.Mod Polarity", [&] { ops[0]->getSlot(0).pitchPolarity.setInt(2, &s_plainChange); }},
        {"Op4 Src3 A.Mod", [&] { ops[3]->getSlot(2).ampAmount.setNormalised(0.3f, &s_plainChange); }},
        {"Op4 Src3 A.Mod Polarity", [&] { ops[3]->getSlot(2).ampPolarity.setInt(1, &s_plainChange); }},
        {"Op4 Mod Src 3", [&] { ops[3]->getModSource(2).setInt(3, &s_plainChange); }},
        {"pitch bend",
         [&] {
             // Data bytes 0 and 100 make 100 x 128 = 12800, which is 4608 above the centre of
             // 8192. Unlike the parameter edits around it, this takes effect only when the next
             // render reads the queue.
             pEngine->getMidiQueue().push({0xE0, 0, 100, 0});
         }},
        {"Op1 Freq Mode", [&] { ops[0]->freqMode.setInt(2, &s_plainChange); }},
        {"MM row 1 to FB 2",
         [&] {
             row1.source.setValue(static_cast<std::int8_t>(0), &s_plainChange);
             // Destinations of one kind lie side by side, one per operator from 0, so the first
             // feedback destination plus 1 is "FB 2". The depth row further down works the same
             // way, with plus 2 for "Dpth 3".
             row1.dest.setValue(static_cast<std::int8_t>(VoiceStepPlan::s_destinationFeedback + 1), &s_plainChange);
             row1.amount.setValue(0.9f, &s_plainChange);
         }},
        {"MM Polarity 1", [&] { row1.polarity.setValue(2, &s_plainChange); }},
        {"MM Amt 1", [&] { row1.amount.setValue(-0.4f, &s_plainChange); }},
        {"MM row 2 to Dpth 3",
         [&] {
             row2.source.setValue(static_cast<std::int8_t>(4), &s_plainChange);
             row2.dest.setValue(static_cast<std::int8_t>(VoiceStepPlan::s_destinationDepth + 2), &s_plainChange);
             row2.amount.setValue(0.5f, &s_plainChange);
         }},
        {"Algorithm", [&] { params().algorithm.setInt(30, &s_plainChange); }},
        {"MM Dest 1", [&] { row1.dest.setValue(static_cast<std::int8_t>(-1), &s_plainChange); }},
        // The ways in besides an edit: the host, a part read from text, an operator randomised,
        // the part reverted.
        {"Op5 Feedback from the host", [&] { ops[4]->feedback.setNormalisedFromHost(0.6f, false); }},
        {"a part read from text",
         [&] {
             // A separate set of parameters supplies the text, so the live part sees these values
             // only through readText and not through the edits that produced them.
             DetachedPartParams source(nullptr);
             source.algorithm.setInt(12, &s_plainChange);
             source.getOperators()[1]->on.setInt(0, &s_plainChange);
             source.getOperators()[5]->feedback.setNormalised(0.4f, &s_plainChange);
             source.getOperators()[3]->getSlot(1).ampAmount.setNormalised(0.9f, &s_plainChange);
             ModMatrixGroup::RowParams& row = source.matrix.rowParams(2);
             row.source.setValue(static_cast<std::int8_t>(1), &s_plainChange);
             row.dest.setValue(static_cast<std::int8_t>(VoiceStepPlan::s_destinationDepth + 4), &s_plainChange);
             row.amount.setValue(0.7f, &s_plainChange);
             std::ostringstream os;
             source.writeText(os, false);
             std::istringstream is(os.str());
             const ParamChangeContext load =
                 ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
             LoadContext lc(&load, 8);
             // Inside a lambda a failed assert returns from the lambda alone, so the step and the
             // plan comparison after it still run.
             ASSERT_TRUE(params().readText(is, lc));
         }},
        {"Op3 randomised",
         [&] {
             // A fixed seed makes the randomised operator the same in every run, so a failure can
             // be repeated.
             std::uint32_t state = 12345;
             RandomSource source(
                 [&state](int) {
                     state = state * 1664525u + 1013904223u;
                     // The shift keeps the top 24 bits and the factor is 2 to the power -24, so
                     // the result runs from 0 to 16777215/16777216. It never reaches 1, and 24
                     // bits fit a float without rounding.
                     return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
                 },
                 1.0f, 1.0f, RandomSource::s_noLimit);
             const ParamChangeContext randomise = ParamChangeContext::partRandomise(false, false);
             ops[2]->randomiseAll(source, &randomise);
         }},
        {"the part reverted",
         [&] {
             const ParamChangeContext revert = ParamChangeContext::revertPart(true, false);
             params().revertAll(&revert);
         }},
    };
    noteOn(60);
    render(s_blockSize);
    for (const Change& change : changes) {
        // The next step is no control step, which gathers the plan anyway.
        if (pEngine->getControlCounter() == 0)
            pEngine->render(lanes(), false, false);
        change.apply();
        // Exactly one step, so a plan that caught up only at a later step or at the next control
        // step would still be out of date when compared.
        pEngine->render(lanes(), false, false);
        ASSERT_EQ(activeVoices(), 1);
        VoiceStepPlan fresh;
        std::array<const float*, 6> depthLanes;
        for (int n = 0; n < 6; ++n)
            depthLanes[static_cast<std::size_t>(n)] = part().getOperatorDepthLanes(n);
        // Built after the step from the same parameters, part data and depth lanes that the part
        // holds now, so any difference means the part did not notice the change.
        fresh.build(params().matrix, params().getPartData(), ops, depthLanes);
        SCOPED_TRACE(change.what);
        expectSamePlan(part().getVoicePlan(), fresh);
    }
}

// The part step leaves alone the glides and controller values that stand still; a change still
// moves each of them from the next step on, toward its new value.
TEST_P(PartRender, ValuesThatStoodStillMoveAgainAtTheNextStep)
{
    OperatorParams& op1 = *params().getOperators()[0];
    OperatorParams& op2 = *params().getOperators()[1];
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Called again after every render instead of keeping one pointer, so each reading comes
        // from the step just rendered.
        std::function<const float*()> lanesOf;
    };
    const Case cases[] = {
        {"Op1 Amplitude", [&] { op1.amplitude.setNormalised(0.2f, &s_plainChange); },
         [&] { return part().getOperatorAmplitudeLanes(0); }},
        {"Op2 Depth", [&] { op2.depth.setNormalised(0.3f, &s_plainChange); },
         [&] { return part().getOperatorDepthLanes(1); }},
        {"MW",
         [&] {
             pEngine->getMidiQueue().push({0xB0, 1, 90, 0});
         },
         [&] { return part().getModWheelRecord().getVector(ModValueRecord::s_perSample); }},
        {"AT C",
         [&] {
             pEngine->getMidiQueue().push({0xD0, 70, 0, 0});
         },
         [&] { return part().getChannelPressureRecord().getVector(ModValueRecord::s_perSample); }},
        {"Vel of the last note", [&] { noteOn(72, 20); },
         [&] {
             return part().getPartNoteRecord().getValues().getRecord(5).getVector(
                 ModValueRecord::s_perSample);
         }},
    };
    // Velocity 120 here against 20 in the last case. With equal velocities that value would have
    // nowhere to move and the test could not tell a glide from a standstill.
    noteOn(60, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Twice the 1000 frames a full glide needs, so the value is at rest before each change,
        // including what the previous case set moving.
        render(2048);
        const float before = c.lanesOf()[lanes() - 1];
        c.change();
        pEngine->render(lanes(), false, false);
        const float moved = c.lanesOf()[lanes() - 1];
        EXPECT_NE(moved, before);
        // One step moves by 0.004 at 4 lanes and 0.008 at 8. The last lane is the step's latest
        // frame, and the absolute value is taken because some changes go down. Each change has to
        // be larger than one step's move, or the glide would already stop short inside it.
        EXPECT_NEAR(std::fabs(moved - before), 0.001f * static_cast<float>(lanes()), 1e-5f);
        render(2048);
        EXPECT_NE(c.lanesOf()[0], before);
        // First and last lane being equal shows that the glide has ended, and differing from the
        // old value shows that it ended somewhere new.
        EXPECT_EQ(c.lanesOf()[0], c.lanesOf()[lanes() - 1]);
    }
}

// While the part oversamples, a value that has long stood still is picked for a routing that reads
// it once per host step as soon as that routing exists.
TEST_P(PartRender, AStillValueReachesANewStepLevelRouting)
{
    params().oversampling.setValue(2, &s_plainChange);
    renderToControlTick();
    pEngine->getMidiQueue().push({0xB0, 1, 90, 0});
    render(2048);
    const ModValueRecord& wheel = part().getModWheelRecord();
    ASSERT_EQ(part().getFilterCache().getFactor(), 2);
    // The case under test needs a wheel that has stopped moving. If it were still gliding, its own
    // movement could refresh the per-step values and hide a missed pick.
    ASSERT_TRUE(wheel.getRamp().isConstant());
    // Row 1: "MW" to "OD", which the overdrive reads once per step.
    ModMatrixGroup::RowParams& row = params().matrix.rowParams(0);
    row.source.setValue(static_cast<std::int8_t>(4), &s_plainChange);
    row.dest.setValue(static_cast<std::int8_t>(ModMatrixGroup::s_firstStepDestination), &s_plainChange);
    row.amount.setValue(1.0f, &s_plainChange);
    // Nothing but the routing has changed since the wheel came to rest, and one step must be
    // enough to fill the per-step values. Because the wheel is constant, they can be compared lane
    // by lane with the per-sample ones although the two stand for different frames.
    pEngine->render(lanes(), false, false);
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(wheel.getVector(ModValueRecord::s_perStep)[k],
                  wheel.getVector(ModValueRecord::s_perSample)[k]);
}

INSTANTIATE_TEST_SUITE_P(Builds, PartRender, testing::Values(1, 2, 3), RenderTest::levelName);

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
    // Calls the kernel of the level under test directly, without an engine to choose it. The skip
    // in SetUp keeps an unsupported instruction set from being reached.
    void advance(SmoothedParam& ramp)
    {
        GetParam() == 1 ? ramp.advanceSSE() : GetParam() == 2 ? ramp.advanceAVX() : ramp.advanceAVX2();
    }

    // The ramps follow later assignments to this member, so it has to outlive them; the tests keep
    // each ramp local for that reason.
    RelaxedValue<float> value = 0.5f;
};

TEST_P(SmoothedParamTest, GlidesAtOneThousandthPerFrameWithoutOvershootAndSettles)
{
    SmoothedParam ramp(value);
    EXPECT_TRUE(ramp.isSettled());
    EXPECT_EQ(ramp.getRamp()[lanes() - 1], 0.5f);

    // Ten and a half steps away, so the target lies between two frames. With 8 lanes the ends of
    // the steps are 0.508 and then 0.5105, where an unclamped glide would give 0.516. With 4 lanes
    // they are 0.504, 0.508 and 0.5105.
    value = 0.5105f;
    advance(ramp);
    EXPECT_FALSE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_NEAR(ramp.getRamp()[k], 0.5f + 0.001f * static_cast<float>(k + 1), 1e-6f) << k;
    for (int i = 0; i < 3 && ramp.getRamp()[lanes() - 1] != value.load(); ++i)
        advance(ramp);
    EXPECT_EQ(ramp.getRamp()[lanes() - 1], value.load());  // never past it
    // The step that arrives still holds moving frames, at 4 lanes 0.509, 0.510, 0.5105, 0.5105.
    // Only the next advance, with the target in every lane, counts as settled.
    EXPECT_FALSE(ramp.isSettled());
    advance(ramp);
    EXPECT_TRUE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(ramp.getRamp()[k], value.load());
}

TEST_P(SmoothedParamTest, AParameterReturningToWhereTheRampEndsSettlesWithTheNextAdvance)
{
    SmoothedParam ramp(value);
    value = 0.6f;
    advance(ramp);
    // Leaves no distance to travel while the lanes still hold the old slope. The next advance must
    // fill them all with the end value, not just find the target reached and leave them as they
    // are.
    value = ramp.getRamp()[lanes() - 1];
    advance(ramp);
    EXPECT_TRUE(ramp.isSettled());
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(ramp.getRamp()[k], value.load());
}

INSTANTIATE_TEST_SUITE_P(Builds, SmoothedParamTest, testing::Values(1, 2, 3), RenderTest::levelName);

// Host frame j takes oversampled frame j x F; each sub-step writes only the positions it owns.
TEST(SmoothHostRate, EachSubStepWritesTheHostFramesItHolds)
{
    struct Case
    {
        int level, factor;
        std::vector<std::vector<int>>
            framesBySubStep;  // host position j <- frame of that sub-step, -1 unwritten
    };
    // Take level 3 with factor 3: sub-step 1 holds oversampled frames 8 to 15, of which 9, 12 and
    // 15 are multiples of 3. They belong to host frames 3, 4 and 5 and sit at positions 1, 4 and 7
    // of the sub-step.
    const Case cases[] = {
        {3, 2, {{0, 2, 4, 6, -1, -1, -1, -1}, {-1, -1, -1, -1, 0, 2, 4, 6}}},
        {3,
         3,
         {{0, 3, 6, -1, -1, -1, -1, -1}, {-1, -1, -1, 1, 4, 7, -1, -1}, {-1, -1, -1, -1, -1, -1, 2, 5}}},
        {3,
         4,
         {{0, 4, -1, -1, -1, -1, -1, -1},
          {-1, -1, 0, 4, -1, -1, -1, -1},
          {-1, -1, -1, -1, 0, 4, -1, -1},
          {-1, -1, -1, -1, -1, -1, 0, 4}}},
        {1, 3, {{0, 3, -1, -1}, {-1, -1, 2, -1}, {-1, -1, -1, 1}}},
        {1, 4, {{0, -1, -1, -1}, {-1, 0, -1, -1}, {-1, -1, 0, -1}, {-1, -1, -1, 0}}},
    };
    for (const Case& c : cases) {
        if (!CpuFeatures::get(0).canRun(c.level))
            continue;
        const auto pick = c.level == 1 ? &pickHostRateSSE : &pickHostRateAVX2;
        for (int w = 0; w < c.factor; ++w) {
            // Each value is 100 plus its position, so a result names the frame it came from and
            // cannot be mistaken for the -1 that marks an unwritten place.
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

namespace {

// ---- sound --------------------------------------------------------------------------------------

// The frequency of one channel by its rising zero crossings (interpolated), over frames
// [from, to) of an interleaved stereo render.
double risingCrossingFrequency(const std::vector<float>& out, int channel, int from, int to, double rate)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    // Starts one frame in because each pass also reads the frame before, which must not lie ahead
    // of the window.
    for (int k = from + 1; k < to; ++k) {
        const float a = out[static_cast<std::size_t>(2 * (k - 1) + channel)];
        const float b = out[static_cast<std::size_t>(2 * k + channel)];
        if (a < 0.0f && b >= 0.0f) {
            // Straight-line interpolation between the two frames: a = -0.1 and b = 0.3 give -0.1 /
            // -0.4 = 0.25 of a frame after k - 1. The condition above keeps a below b, so the
            // divisor is never zero.
            const double at = (k - 1) + static_cast<double>(a / (a - b));
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only opens the span, so the count is of whole periods. Fewer than two
    // crossings give 0, which fails any comparison with a real pitch.
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

float peak(const std::vector<float>& out, int from, int to)
{
    float m = 0.0f;
    for (int i = 2 * from; i < 2 * to; ++i)
        m = std::max(m, std::fabs(out[static_cast<std::size_t>(i)]));
    return m;
}

// A part with Op1 alone: a plain sine at the note's pitch.
class PartSound : public PartRender
{
protected:
    void SetUp() override
    {
        PartRender::SetUp();
        // The skip in the base class returns from the base SetUp only. Without this check the loop
        // below would go through a null engine.
        if (IsSkipped())
            return;
        for (int op = 1; op < 6; ++op)
            params().getOperators()[static_cast<std::size_t>(op)]->on.setValue(0, &s_plainChange);
    }
};

TEST_P(PartSound, ANoteSoundsAtItsPitchAtEveryOversamplingFactor)
{
    struct Case
    {
        std::uint8_t key;
        std::uint8_t oversampling;
        double hz;
    };
    for (const Case& c :
         {Case{69, 1, 440.0}, Case{57, 2, 220.0}, Case{81, 3, 880.0}, Case{64, 4, 329.6276}}) {
        params().oversampling.setValue(c.oversampling, &s_plainChange);
        // The previous case's note was released just one block ago and may still be sounding.
        // Ending it here keeps its pitch out of this measurement, and the wait after it makes the
        // new factor take hold in the first step of the note.
        pEngine->requestVoicesOff();
        renderToControlTick();
        noteOn(c.key);
        const std::vector<float> out = render(24000);
        // The first 2400 frames, 50 ms, are left out so the attack does not disturb the crossings.
        // The rate stays 48000 at every factor, because the output is at the host rate.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(risingCrossingFrequency(out, channel, 2400, 24000, 48000.0), c.hz, 0.05)
                << "key " << int(c.key) << " F " << int(c.oversampling) << " channel " << channel;
        EXPECT_GT(peak(out, 2400, 24000), 0.05f);
        noteOff(c.key);
        render(s_blockSize);
    }
}

TEST_P(PartSound, MuteFadesTheSoundOutOverAThousandFramesAndUnmuteBringsItBack)
{
    noteOn(69);
    const float full = peak(render(4800), 4320, 4800);
    ASSERT_GT(full, 0.05f);
    params().mute.setValue(1, &s_plainChange);
    const std::vector<float> fade = render(1152);
    // The level is still 0.9 after 100 frames and at most 0.1 from frame 900 on, so the bounds of
    // 0.85 and 0.15 leave room on either side. From frame 1088 the glide of 1000 frames is over.
    EXPECT_GT(peak(fade, 0, 100), 0.85f * full);
    EXPECT_LT(peak(fade, 900, 1000), 0.15f * full);
    EXPECT_LT(peak(fade, 1088, 1152), 1e-3f);

    params().mute.setValue(0, &s_plainChange);
    const std::vector<float> back = render(2048);
    EXPECT_GT(peak(back, 1500, 2048), 0.95f * full);
}

// A patch that mutes a part, loaded just before a chord: the mute holds for the chord's notes
// although the level has a whole fade ahead of it.
TEST_P(PartSound, ANoteInTheBlockThatMutesThePartIsNotHeard)
{
    render(s_blockSize);
    params().mute.setValue(1, &s_plainChange);
    noteOn(69);
    const std::vector<float> out = render(1152);
    EXPECT_EQ(activeVoices(), 0);
    // Exactly zero, not merely quiet: the level is still near full while it fades, so a voice that
    // had started would be plainly heard.
    EXPECT_EQ(peak(out, 0, 1152), 0.0f);
}

TEST_P(PartSound, AReleasedVoiceIsFreedAndFallsSilent)
{
    params().getEnvelopes()[0]->releaseTime.setValue(0.05f, &s_plainChange);
    noteOn(60);
    render(4800);
    ASSERT_EQ(activeVoices(), 1);
    // Noted before the release, since a freed voice is no longer in the active order and could not
    // be found there afterwards.
    const int voice = part().getAllocator().getActiveOrder().front();
    noteOff(60);
    render(48000);
    EXPECT_EQ(activeVoices(), 0);
    EXPECT_EQ(part().getActivityState(voice), Voice::Off);
}

INSTANTIATE_TEST_SUITE_P(Builds, PartSound, testing::Values(1, 2, 3), RenderTest::levelName);

// The full default sound (a modulated carrier), a chord with a held controller: every build gives
// the same audio up to rounding, and nothing that is not a number or is denormal comes out.
TEST(PartRenderBuilds, AgreeWithinRoundingAndStayFiniteAndNormal)
{
    std::vector<std::vector<float>> renders;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        Engine engine(2, level);
        engine.setup(48000, 64, 2, 64);
        engine.resume();
        engine.getPart(0)->getParams().oversampling.setValue(2, &s_plainChange);
        std::vector<float> out;
        // 1500 blocks are 96000 frames, two seconds. The chord starts at frame 128, the controller
        // moves at 2560 and the keys are released at 44800, so the later loudness check over the
        // first 40000 frames sees only the held chord.
        for (int block = 0; block < 1500; ++block) {
            if (block == 2)
                for (std::uint8_t key : {48, 55, 64, 71})
                    engine.getMidiQueue().push({0x90, key, 100, 0});
            if (block == 40)
                engine.getMidiQueue().push({0xB0, 1, 100, 0});
            if (block == 700)
                for (std::uint8_t key : {48, 55, 64, 71})
                    engine.getMidiQueue().push({0x80, key, 64, 0});
            engine.render(64, false, false);
            for (int k = 0; k < 64; ++k)
                for (int c = 0; c < 2; ++c)
                    out.push_back(engine.getOutputBuffers()[c][k]);
        }
        renders.push_back(std::move(out));
    }
    ASSERT_FALSE(renders.empty());
    EXPECT_GT(peak(renders[0], 0, 40000), 0.05f);
    // The bound is the smallest normal float; anything smaller but not zero is denormal. This must
    // run before the builds are compared, because a NaN fails every greater-than test and would
    // slip through the search for the worst difference.
    for (const std::vector<float>& out : renders)
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i]) && (out[i] == 0.0f || std::fabs(out[i]) >= 1.17549435e-38f))
                << "sample " << i << " = " << out[i];
    // The 8-lane builds differ only by fused rounding; the 4-lane build also steps its envelopes,
    // glides and modulators every 4 frames instead of 8, which moves the sound by a little more.
    const float scale = peak(renders[0], 0, static_cast<int>(renders[0].size() / 2));
    for (std::size_t r = 1; r < renders.size(); ++r) {
        // The third render is measured against the second, both with 8 lanes, and the second
        // against the first, with 4. This relies on the supported levels being a run from 1
        // upwards, so that a render's index is its level minus one.
        const std::vector<float>& reference = renders[r == 2 ? 1 : 0];
        const float tolerance = (r == 2 ? 1e-4f : 1e-2f) * scale;
        float worst = 0.0f;
        std::size_t at = 0;
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (std::fabs(renders[r][i] - reference[i]) > worst) {
                worst = std::fabs(renders[r][i] - reference[i]);
                at = i;
            }
        // The samples are interleaved in pairs, so half the index is the frame.
        EXPECT_LT(worst, tolerance) << "build " << r << " at frame " << at / 2 << " of a peak " << scale;
    }
}

}  // namespace
