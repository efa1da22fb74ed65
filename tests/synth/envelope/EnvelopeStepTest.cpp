#include "synth/envelope/EnvelopeTestSupport.h"

#include "SIMD/BuildDispatch.h"
#include "records/PartData.h"
#include "synth/envelope/EnvelopeCore.h"
#include "synth/modulation/EnvelopeRuntime.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace Synth;
using namespace ModSourceTest;
using namespace EnvelopeTest;

constexpr float kRate = 48000.0f;

// Every value finite, within range and never subnormal. The fade's window ripples a little above
// 1 on its way, so a fade into a full level may pass it by as much.
void expectClean(const Trace& t, float limit = 1.04f)
{
    for (float v : t.values) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_TRUE(v == 0.0f || std::fabs(v) >= FLT_MIN) << v;
        ASSERT_LE(std::fabs(v), limit);
    }
}

class OperatorEnvelopeStep : public AtLevel, public OperatorRig
{
protected:
    OperatorEnvelopeStep() : OperatorRig(GetParam()) {}
};

// A stage of T seconds lasts round(T x rate) frames as a whole number of steps (at least 8); the
// remainder goes into the next stage, so the stages' sum stays within one step of the exact sum.
TEST_P(OperatorEnvelopeStep, StageTimesFollowTheSettings)
{
    struct Case
    {
        float delay, attack, decay1, decay2;
    };
    const Case cases[] = {
        {0.01f, 0.005f, 0.02f, 0.03f},
        {0.0f, 0.001f, 0.0011f, 0.0023f},  // no delay at all; lengths not multiples of a step
        {0.0f, 0.0f, 0.0f, 0.0f},          // each timed stage at its minimum of 8 frames
        {0.0001f, 0.25f, 0.5f, 0.0f},
    };
    setLevels(1.0f, 0.7f, 0.5f, 0.0f);
    for (const Case& c : cases) {
        setTimes(c.delay, c.attack, c.decay1, c.decay2);
        noteOn();
        Trace t;
        stepThrough(t, EnvelopeCore::s_decay2Stage);
        EXPECT_EQ(core.getStage(), EnvelopeCore::s_sustainStage);
        const float seconds[] = {c.delay, c.attack, c.decay1, c.decay2};
        float exactSum = 0.0f;
        int sum = 0;
        for (int s = 1; s <= 4; ++s) {
            const float exact = seconds[s - 1] * kRate;
            const int frames = t.framesIn(s);
            SCOPED_TRACE(testing::Message() << "stage " << s << " of " << c.delay << "/" << c.attack << "/"
                                            << c.decay1 << "/" << c.decay2);
            EXPECT_EQ(frames % lanes(), 0);
            if (s == 1 && exact < lanes() / 2.0f) {
                EXPECT_EQ(frames, 0);  // a zero delay renders no step at all
            }
            if (s > 1) {
                EXPECT_GE(frames, EnvelopeCore::s_minStageFrames);
            }
            if (exact >= EnvelopeCore::s_minStageFrames) {
                EXPECT_NEAR(frames, exact, lanes());
            }
            exactSum += std::max(exact, s > 1 ? 8.0f : 0.0f);
            sum += frames;
        }
        EXPECT_NEAR(sum, exactSum, lanes());
    }
}

// Every segment ends at its target; the sustain holds its level exactly; a Release Level of 0
// finishes the envelope at the end stage.
TEST_P(OperatorEnvelopeStep, SegmentsReachTheirLevelsAndTheEndFinishes)
{
    for (int slope : {0, 3, 5, 8}) {
        SCOPED_TRACE(testing::Message() << "slope " << slope);
        setTimes(0.0f, 0.002f, 0.004f, 0.003f);
        setLevels(0.9f, 0.4f, 0.6f, 0.0f);
        setSlopes(slope);
        group.releaseTime.setValue(0.9f, &editContext());
        noteOn();
        Trace t;
        stepThrough(t, EnvelopeCore::s_decay2Stage);
        const int ends[] = {t.firstIn(3) - 1, t.firstIn(4) - 1, t.firstIn(5) - 1};
        EXPECT_NEAR(t.values[ends[0]], 0.9f, 2e-3f);
        EXPECT_NEAR(t.values[ends[1]], 0.4f, 2e-3f);
        EXPECT_NEAR(t.values[ends[2]], 0.6f, 2e-3f);
        EXPECT_LT(t.values[0], 0.5f);  // the attack starts low
        step(t, 16);
        EXPECT_EQ(t.values.back(), 0.6f);
        EXPECT_FALSE(core.isFinished());

        noteOff();
        Trace r;
        stepThrough(r, EnvelopeCore::s_releaseStage);
        const float seconds = group.releaseTime.getSeconds(0.6f);
        EXPECT_NEAR(r.framesIn(EnvelopeCore::s_releaseStage), std::max(seconds * kRate, 8.0f), lanes());
        EXPECT_LT(r.values[r.firstIn(EnvelopeCore::s_endStage) - 1], 1e-3f);
        EXPECT_TRUE(core.isFinished());
        EXPECT_EQ(r.values.back(), 0.0f);
        expectClean(t);
        expectClean(r);
    }

    // A Release Level above 0 holds at the end and never finishes.
    group.releaseLevel.setValue(0.25f, &editContext());
    noteOn();
    Trace t;
    step(t, 8);
    noteOff();
    stepThrough(t, EnvelopeCore::s_releaseStage);
    step(t, 8);
    EXPECT_EQ(core.getStage(), EnvelopeCore::s_endStage);
    EXPECT_EQ(t.values.back(), 0.25f);
    EXPECT_FALSE(core.isFinished());
}

// Looping between "Delay" and "Decay 1" repeats attack and decay 1 while the key is held, each
// jump back hidden by a fade; after the release no loop is taken.
TEST_P(OperatorEnvelopeStep, LoopRepeatsUntilReleaseWithSmoothJumps)
{
    setTimes(0.001f, 0.004f, 0.004f, 0.01f);
    setLevels(1.0f, 0.2f, 0.5f, 0.0f);
    setSlopes(3);
    setLoop(EnvelopeGroup::Delay, EnvelopeGroup::Decay1);
    noteOn();
    Trace t;
    step(t, 2000 / lanes());
    const std::vector<int> visits = t.visits();
    ASSERT_GE(visits.size(), 7u);
    const std::vector<int> expected = {1, 2, 3, 2, 3, 2, 3};
    EXPECT_EQ(std::vector<int>(visits.begin(), visits.begin() + 7), expected);
    EXPECT_EQ(t.framesIn(4), 0);
    // Each restart jumps from 0.2 back to 0 (the attack's start); a straight line at the attack's
    // slope moves 1/192 per frame; the fade keeps every frame's move near that.
    EXPECT_LT(t.maxJump(), 0.03f);
    const int restart = t.firstIn(3) + t.framesIn(3) / 2;  // somewhere past the first decay
    const auto it = std::find(t.stages.begin() + restart, t.stages.end(), 2);
    ASSERT_NE(it, t.stages.end());
    const int first = static_cast<int>(it - t.stages.begin());
    EXPECT_GT(t.values[first], 0.05f);  // the fade starts near 0.2, not at 0

    noteOff();
    Trace r;
    stepThrough(r, EnvelopeCore::s_releaseStage);
    EXPECT_EQ(r.visits(), (std::vector<int>{6, 7}));
    expectClean(t);
}

// With the loop's end at "End", decay 2 runs straight into a release from the sustain level,
// and the loop jumps back after it.
TEST_P(OperatorEnvelopeStep, LoopThroughTheReleaseSkipsTheSustain)
{
    setTimes(0.0f, 0.002f, 0.002f, 0.002f);
    setLevels(1.0f, 0.8f, 0.5f, 0.1f);
    setSlopes(3);
    group.releaseTime.setValue(0.3f, &editContext());
    setLoop(EnvelopeGroup::Attack, EnvelopeGroup::End);
    noteOn();
    Trace t;
    while (t.visits().size() < 6 && t.values.size() < (1u << 20))
        step(t, 64);
    EXPECT_EQ(t.framesIn(5), 0);
    const std::vector<int> visits = t.visits();
    ASSERT_GE(visits.size(), 6u);
    EXPECT_EQ(std::vector<int>(visits.begin(), visits.begin() + 6), (std::vector<int>{2, 3, 4, 6, 3, 4}));
    const int release = t.firstIn(6);
    EXPECT_NEAR(t.values[release - 1], 0.5f, 1e-3f);
    EXPECT_NEAR(t.values[release], 0.5f, 0.02f);  // from the sustain level, not a jump
    EXPECT_FALSE(core.isReleasing());
    expectClean(t);
}

// Key and velocity rate scaling stretch or shrink every stage by the rate scale.
TEST_P(OperatorEnvelopeStep, KeyAndVelocityScaleTheStageTimes)
{
    setTimes(0.0f, 0.01f, 0.02f, 0.0f);
    group.velOnRateScale.setValue(0.5f, &editContext());
    struct Case
    {
        int key, velocity;
    };
    int neutralDecay = 0;
    for (const Case& c : {Case{60, 64}, Case{127, 64}, Case{60, 127}, Case{60, 1}}) {
        noteOn(c.key, c.velocity);
        Trace t;
        stepThrough(t, EnvelopeCore::s_decay1Stage);
        const float scale = core.getRateScale();
        SCOPED_TRACE(testing::Message()
                     << "key " << c.key << " velocity " << c.velocity << " scale " << scale);
        EXPECT_NEAR(t.framesIn(2), 0.01f * kRate * scale, lanes());
        EXPECT_NEAR(t.framesIn(3), 0.02f * kRate * scale, lanes());
        if (c.key == 60 && c.velocity == 64) {
            EXPECT_EQ(scale, 1.0f);
            neutralDecay = t.framesIn(3);
        } else {
            EXPECT_NE(t.framesIn(3), neutralDecay);
        }
    }
}

// A source at +1 with an amount of 0.5 makes the modulated segments run twice as fast.
TEST_P(OperatorEnvelopeStep, RateModulationSpeedsTheSegments)
{
    setTimes(0.0f, 0.02f, 0.02f, 0.0f);
    setLevels(1.0f, 0.3f, 0.3f, 0.0f);
    group.rateModSrc.setInt(1, &editContext());  // "LFO1"
    group.rateModAmtAttacks.setValue(0.5f, &editContext());
    voice.setSource(0, 1.0f);
    noteOn();
    Trace t;
    stepThrough(t, EnvelopeCore::s_decay1Stage);
    EXPECT_NEAR(t.framesIn(2), 480, 2 * lanes());
    EXPECT_NEAR(t.framesIn(3), 960, 2 * lanes());  // the decays are not modulated
    EXPECT_NEAR(t.values[t.firstIn(3) - 1], 1.0f, 2e-3f);
}

// A release from any stage leaves from the level reached, without a jump, and ends finished.
TEST_P(OperatorEnvelopeStep, ReleaseFromAnyStage)
{
    setTimes(0.002f, 0.004f, 0.004f, 0.004f);
    setLevels(1.0f, 0.5f, 0.7f, 0.0f);
    setSlopes(3);
    group.releaseTime.setValue(0.9f, &editContext());
    for (int stage = 1; stage <= 5; ++stage) {
        SCOPED_TRACE(testing::Message() << "released in stage " << stage);
        noteOn();
        Trace t;
        while (core.getStage() < stage)
            step(t, 1);
        step(t, 2);
        noteOff();
        const float before = t.values.back();
        Trace r;
        stepThrough(r, EnvelopeCore::s_releaseStage);
        EXPECT_EQ(r.stages.front(), EnvelopeCore::s_releaseStage);
        EXPECT_NEAR(r.values.front(), before, 0.03f);
        EXPECT_TRUE(core.isFinished());
        expectClean(r);
    }
}

// A retriggered note during a "Log" release goes on from the level reached instead of starting
// over from the release level.
TEST_P(OperatorEnvelopeStep, RetriggeredLogAttackContinuesFromThePresentLevel)
{
    setTimes(0.0f, 0.01f, 0.01f, 0.0f);
    setLevels(1.0f, 0.8f, 0.8f, 0.0f);
    setSlopes(0);
    group.releaseTime.setValue(0.5f, &editContext());
    noteOn();
    Trace t;
    stepThrough(t, EnvelopeCore::s_decay2Stage);
    noteOff();
    while (t.values.back() > 0.5f && t.values.size() < (1u << 20))
        step(t, 1);
    const float reached = t.values.back();
    ASSERT_GT(reached, 0.1f);
    ASSERT_LT(reached, 0.7f);

    noteOn(60, 64, Note::StartKind::Retrigger);
    Trace r;
    stepThrough(r, EnvelopeCore::s_attackStage);
    EXPECT_NEAR(r.values.front(), reached, 0.02f);
    EXPECT_LT(r.maxJump(), 0.02f);
    EXPECT_NEAR(r.values[r.firstIn(3) - 1], 1.0f, 2e-3f);
    // The rest of the attack's curve, stretched over the attack's whole length.
    EXPECT_NEAR(r.framesIn(2), 480, lanes());
}

// A loop of the delay alone with no delay time would pass its stage again and again without a
// frame: the envelope still answers and moves on; a delay of one SSE step never cuts a fade below
// the shortest window.
TEST_P(OperatorEnvelopeStep, LoopOfEmptyStagesStillAdvances)
{
    setLevels(1.0f, 0.5f, 0.5f, 0.0f);
    setLoop(EnvelopeGroup::Start, EnvelopeGroup::Delay);
    for (float delay : {0.0f, 4.0f / kRate}) {
        setTimes(delay, 0.001f, 0.001f, 0.001f);
        noteOn();
        Trace t;
        step(t, 4000 / lanes());  // fails on a fade exponent outside 3..8
        if (delay == 0.0f) {
            EXPECT_EQ(core.getStage(), EnvelopeCore::s_sustainStage);
        }
        expectClean(t);
    }
}

// Stages stretched to their minimum lend their excess to the next stage only once: a long-held
// loop of such stages leaves the release its own length.
TEST_P(OperatorEnvelopeStep, LoopOfMinimumStagesKeepsTheReleaseLength)
{
    setTimes(0.0f, 0.0f, 0.0f, 0.0f);
    setLevels(1.0f, 0.5f, 0.5f, 0.0f);
    setSlopes(3);
    group.releaseTime.setValue(0.5f, &editContext());
    setLoop(EnvelopeGroup::Delay, EnvelopeGroup::Decay1);
    noteOn();
    Trace t;
    step(t, 48000 / lanes());
    EXPECT_EQ(t.framesIn(4), 0);
    noteOff();
    const float seconds = group.releaseTime.getSeconds(t.values.back());
    ASSERT_GT(seconds * kRate, 200.0f);
    Trace r;
    stepThrough(r, EnvelopeCore::s_releaseStage);
    EXPECT_NEAR(r.framesIn(EnvelopeCore::s_releaseStage), seconds * kRate,
                EnvelopeCore::s_minStageFrames + lanes());
}

// The three builds render the same envelope alike: a loop with fades, with stage times whole in
// both step widths.
}  // namespace

namespace Synth {
namespace sse {
void probeStepOperatorInline(EnvelopeCore& core, bool bTick, float* pOut);
}
namespace avx {
void probeStepOperatorInline(EnvelopeCore& core, bool bTick, float* pOut);
}
namespace avx2 {
void probeStepOperatorInline(EnvelopeCore& core, bool bTick, float* pOut);
}
}  // namespace Synth

namespace {

// The inlined step counts the curve's steps ahead instead of looking at the stage each step: it
// must give every value of the full step, through control steps that change the rate modulation,
// a release and a retrigger in the middle of a segment, and a loop's jumps with their fades.
TEST_P(OperatorEnvelopeStep, InlinedStepGivesTheFullStepsValues)
{
    setTimes(0.001f, 0.03f, 0.05f, 0.04f);
    setLevels(1.0f, 0.4f, 0.6f, 0.0f);
    group.releaseTime.setValue(0.3f, &editContext());
    group.rateModSrc.setInt(1, &editContext());  // "LFO1"
    group.rateModAmtAttacks.setValue(0.5f, &editContext());
    group.rateModAmtDecays.setValue(-0.3f, &editContext());
    OperatorRig inlined(rigLevel);
    inlined.setTimes(0.001f, 0.03f, 0.05f, 0.04f);
    inlined.group.releaseTime.setValue(0.3f, &editContext());
    inlined.setLevels(1.0f, 0.4f, 0.6f, 0.0f);
    inlined.group.rateModSrc.setInt(1, &editContext());
    inlined.group.rateModAmtAttacks.setValue(0.5f, &editContext());
    inlined.group.rateModAmtDecays.setValue(-0.3f, &editContext());
    auto stepFull = pickBuild(rigLevel, &EnvelopeCore::stepOperatorSSE, &EnvelopeCore::stepOperatorAVX,
                              &EnvelopeCore::stepOperatorAVX2);
    auto stepInline = pickBuild(rigLevel, sse::probeStepOperatorInline, avx::probeStepOperatorInline,
                                avx2::probeStepOperatorInline);

    int stepCount = 0;
    auto run = [&](int steps) {
        alignas(32) float full[8];
        alignas(32) float fast[8];
        for (int i = 0; i < steps; ++i, ++stepCount) {
            // A control step every 16th step, with the rate modulation moving now and then.
            const bool bTick = stepCount % 16 == 0;
            if (bTick && stepCount % 64 == 0) {
                const float value = 0.25f * static_cast<float>((stepCount / 64) % 5) - 0.5f;
                voice.setSource(0, value);
                inlined.voice.setSource(0, value);
            }
            (core.*stepFull)(bTick, full);
            stepInline(inlined.core, bTick, fast);
            for (int k = 0; k < lanes(); ++k)
                ASSERT_EQ(fast[k], full[k]) << "step " << stepCount << " lane " << k;
            ASSERT_EQ(inlined.core.getStage(), core.getStage()) << "step " << stepCount;
        }
    };
    struct Phase
    {
        const char* what;
        std::function<void(OperatorRig&)> action;
        int steps;
    };
    const Phase phases[] = {
        {"note on", [](OperatorRig& r) { r.noteOn(60, 90); }, 501},
        {"release in a decay", [](OperatorRig& r) { r.noteOff(); }, 303},
        {"retrigger in the release", [](OperatorRig& r) { r.noteOn(64, 40, Note::StartKind::Retrigger); },
         702},
        {"loop of attack and decays", [](OperatorRig& r) { r.setLoop(1, 4); }, 1501},
        {"release in the loop", [](OperatorRig& r) { r.noteOff(); }, 3000},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.what);
        p.action(*this);
        p.action(inlined);
        run(p.steps);
    }
}

TEST(OperatorEnvelopeBuilds, AgreeWithinRounding)
{
    std::vector<Trace> runs;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        OperatorRig rig(level);
        rig.setTimes(0.001f, 0.005f, 0.01f, 0.02f);
        rig.setLevels(0.9f, 0.3f, 0.6f, 0.0f);
        rig.group.attackSlope.setInt(1, &editContext());
        rig.group.decay1Slope.setInt(6, &editContext());
        rig.setLoop(EnvelopeGroup::Attack, EnvelopeGroup::Decay2);
        rig.noteOn();
        Trace t;
        rig.step(t, 9600 / (level == 1 ? 4 : 8));
        runs.push_back(t);
        // The release's length from the level reached may round to another step width.
        rig.noteOff();
        Trace r;
        rig.stepThrough(r, EnvelopeCore::s_releaseStage);
        EXPECT_TRUE(rig.core.isFinished());
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].stages, runs[0].stages);
        for (std::size_t i = 0; i < runs[0].values.size(); ++i)
            ASSERT_NEAR(runs[r].values[i], runs[0].values[i], 1e-4f) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, OperatorEnvelopeStep, testing::Values(1, 2, 3), levelName);

// The modulation envelope of a part, run at one build.
struct ModEnvRig
{
    explicit ModEnvRig(int level) : rigLevel(level) {}

    void setTimes(float delay, float attack, float decay1, float decay2)
    {
        groups.modEnv.delayTime.setValue(delay, &editContext());
        groups.modEnv.attackTime.setValue(attack, &editContext());
        groups.modEnv.decay1Time.setValue(decay1, &editContext());
        groups.modEnv.decay2Time.setValue(decay2, &editContext());
    }
    void setLevels(float attack, float decay1, float sustain, float release)
    {
        groups.modEnv.attackLevel.setValue(attack, &editContext());
        groups.modEnv.decay1Level.setValue(decay1, &editContext());
        groups.modEnv.sustainLevel.setValue(sustain, &editContext());
        groups.modEnv.releaseLevel.setValue(release, &editContext());
    }
    void step(Trace& t, int steps, bool bUpdate = true)
    {
        for (int i = 0; i < steps; ++i) {
            switch (rigLevel) {
            case 1:
                env.renderSSE(bUpdate);
                break;
            case 2:
                env.renderAVX(bUpdate);
                break;
            default:
                env.renderAVX2(bUpdate);
                break;
            }
            const EnvelopeCore::StageState& st = env.getCore().stageState();
            if (st.fadeLeft > 0) {
                ASSERT_GE(st.fadeExponent, 3);
                ASSERT_LE(st.fadeExponent, 8);
            }
            for (int k = 0; k < (rigLevel == 1 ? 4 : 8); ++k) {
                t.values.push_back(env.getOutput()[k]);
                t.stages.push_back(env.getCore().getStage());
            }
        }
    }
    void stepThrough(Trace& t, int stage, int limit = 1 << 20)
    {
        while (static_cast<int>(t.values.size()) < limit) {
            step(t, 1);
            if (env.getCore().getStage() > stage)
                return;
        }
    }
    void noteOn()
    {
        provider.note = makeNote(60, 64);
        env.trigger(provider.note, true, false);
    }
    void noteOff()
    {
        provider.note.setRelease(64);
        env.release(provider.note);
    }

    int rigLevel;
    ModulatorGroups groups;
    FakeProvider provider;
    EnvelopeRuntime env{provider, groups.modEnv, groups.rateRecord, true};
};

class ModEnvStep : public AtLevel, public ModEnvRig
{
protected:
    ModEnvStep() : ModEnvRig(GetParam()) {}
};

// Bipolar levels: a segment from +0.5 to -0.5 on "Exp16" runs in two exponential parts through
// +-2^-10, its frames split by their spans (equal here); stages and levels as the operator's.
TEST_P(ModEnvStep, SegmentThroughZeroRunsInTwoParts)
{
    groups.modEnv.looping.setInt(0, &editContext());
    setTimes(0.0f, 0.005f, 0.02f, 0.005f);
    setLevels(0.5f, -0.5f, -0.25f, 0.0f);
    groups.modEnv.decay1Slope.setInt(8, &editContext());
    noteOn();
    Trace t;
    stepThrough(t, EnvelopeCore::s_decay2Stage);
    EXPECT_EQ(t.framesIn(1), 0);
    EXPECT_NEAR(t.framesIn(2), 240, lanes());
    EXPECT_NEAR(t.framesIn(3), 960, lanes());
    const int d1 = t.firstIn(3);
    EXPECT_NEAR(t.values[d1], 0.5f, 1e-3f);
    // Falling by magnitude to 2^-10 over the first half, rising from -2^-10 over the second.
    for (int i = d1 + 1; i < d1 + 480; ++i)
        ASSERT_LT(t.values[i], t.values[i - 1]) << i;
    EXPECT_NEAR(t.values[d1 + 478], 0.0f, 2e-3f);
    EXPECT_NEAR(t.values[d1 + 482], 0.0f, 2e-3f);
    EXPECT_LT(t.values[d1 + 700], -0.01f);
    EXPECT_NEAR(t.values[d1 + 959], -0.5f, 0.01f);
    step(t, 4);
    EXPECT_EQ(t.values.back(), -0.25f);  // the sustain
    expectClean(t);

    noteOff();
    Trace r;
    stepThrough(r, EnvelopeCore::s_releaseStage);
    EXPECT_TRUE(env.isFinished());
    EXPECT_EQ(r.values.back(), 0.0f);
}

// A segment from exactly +2^-10 to exactly -2^-10 has no octave on either side of zero to split
// its frames by: it still runs its time, half on each side, and stays within the two levels.
TEST_P(ModEnvStep, SegmentBetweenTheTwoFloorsSplitsInTheMiddle)
{
    groups.modEnv.looping.setInt(0, &editContext());
    setTimes(0.0f, 0.005f, 0.02f, 0.005f);
    setLevels(EnvelopeCore::s_curveFloor, -EnvelopeCore::s_curveFloor, -0.25f, 0.0f);
    ASSERT_EQ(groups.modEnv.decay1Level.getValue(), -EnvelopeCore::s_curveFloor);
    noteOn();
    Trace t;
    stepThrough(t, EnvelopeCore::s_attackStage);
    const EnvelopeCore::StageState& st = env.getCore().stageState();
    ASSERT_EQ(env.getCore().getStage(), EnvelopeCore::s_decay1Stage);
    EXPECT_EQ(st.partFrames[0] + st.partFrames[1], 960);
    EXPECT_NEAR(st.partFrames[0], 480, lanes());
    stepThrough(t, EnvelopeCore::s_decay1Stage);
    EXPECT_NEAR(t.framesIn(3), 960, lanes());
    for (int i = t.firstIn(3); i < t.firstIn(3) + t.framesIn(3); ++i)
        ASSERT_LE(std::fabs(t.values[static_cast<std::size_t>(i)]), EnvelopeCore::s_curveFloor * 1.01f) << i;
    expectClean(t);
}

// The ModEnv loops until release; rate modulation doubles the speed of the segments that rise in
// magnitude (the attacks) and leaves those that fall; output values are clamped after the
// amplitude scale.
TEST_P(ModEnvStep, LoopsRateModulationAndClamp)
{
    setTimes(0.0f, 0.01f, 0.01f, 0.01f);
    setLevels(1.0f, -0.5f, 0.5f, 0.0f);
    groups.modEnv.loopStart.setInt(EnvelopeGroup::Delay, &editContext());
    groups.modEnv.loopEnd.setInt(EnvelopeGroup::Decay1, &editContext());
    groups.modEnv.looping.setInt(1, &editContext());
    groups.modEnv.rateModSrc.setInt(1, &editContext());  // "LFO1"
    groups.modEnv.rateModAmtAttacks.setValue(0.5f, &editContext());
    provider.setSource(0, 1.0f);
    noteOn();
    Trace t;
    step(t, 4800 / lanes());
    const std::vector<int> visits = t.visits();
    ASSERT_GE(visits.size(), 5u);
    EXPECT_EQ(std::vector<int>(visits.begin(), visits.begin() + 5), (std::vector<int>{2, 3, 2, 3, 2}));
    EXPECT_NEAR(t.framesIn(2) / (t.framesIn(3) + 0.0), 0.5, 0.05);
    EXPECT_LT(t.maxJump(), 0.1f);  // restarts from -0.5 to 0 hidden by the fade
    noteOff();
    Trace r;
    stepThrough(r, EnvelopeCore::s_releaseStage);
    EXPECT_EQ(r.visits(), (std::vector<int>{6, 7}));

    // An amplitude scale above 1 is clamped to -1..1.
    groups.modEnv.looping.setInt(0, &editContext());
    groups.modEnv.rateModAmtAttacks.setValue(0.0f, &editContext());
    provider.velocityScale[EnvelopeCore::s_modEnvIndex] = 2.0f;
    noteOn();
    ASSERT_EQ(env.getCore().getAmplitudeScale(), 2.0f);
    Trace s;
    stepThrough(s, EnvelopeCore::s_decay1Stage);
    EXPECT_EQ(*std::max_element(s.values.begin(), s.values.end()), 1.0f);
    expectClean(s, 1.0f);
}

// A loop of the delay alone with no delay time still answers and moves on.
TEST_P(ModEnvStep, LoopOfEmptyStagesStillAdvances)
{
    setTimes(0.0f, 0.001f, 0.001f, 0.001f);
    groups.modEnv.loopStart.setInt(EnvelopeGroup::Start, &editContext());
    groups.modEnv.loopEnd.setInt(EnvelopeGroup::Delay, &editContext());
    groups.modEnv.looping.setInt(1, &editContext());
    noteOn();
    Trace t;
    step(t, 1000 / lanes());
    EXPECT_EQ(env.getCore().getStage(), EnvelopeCore::s_sustainStage);
}

INSTANTIATE_TEST_SUITE_P(Builds, ModEnvStep, testing::Values(1, 2, 3), levelName);

TEST(ModEnvBuilds, AgreeWithinRounding)
{
    std::vector<Trace> runs;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        ModEnvRig rig(level);
        rig.setTimes(0.001f, 0.005f, 0.01f, 0.02f);
        rig.setLevels(0.9f, 0.3f, 0.6f, 0.0f);
        rig.groups.modEnv.loopStart.setInt(EnvelopeGroup::Attack, &editContext());
        rig.groups.modEnv.loopEnd.setInt(EnvelopeGroup::Decay2, &editContext());
        rig.noteOn();
        Trace t;
        rig.step(t, 9600 / (level == 1 ? 4 : 8));
        runs.push_back(t);
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].stages, runs[0].stages);
        for (std::size_t i = 0; i < runs[0].values.size(); ++i)
            ASSERT_NEAR(runs[r].values[i], runs[0].values[i], 1e-4f) << "frame " << i;
    }
}

}  // namespace
