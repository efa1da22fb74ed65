#include "Effects/FxReverbParams.h"
#include "Parameters/ParamChangeContext.h"
#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "render/RenderTestSupport.h"
#include "render/algorithm/AlgStep.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"
#include "synth/voice/Voice.h"

#include <gtest/gtest.h>

#include "common/ChangeContexts.h"
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Synth;
using Lane = VoiceOperator::Lane;
using Kind = Note::StartKind;

constexpr float kRate = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;

// One part prepared for 48 kHz without oversampling, its voice 0 started and rendered by the build
// of the test's level, as the part render would: what the voices share gathered before each step.
class VoiceRenderTest : public RenderTest::LevelTest
{
protected:
    FxReverbParams reverb{&synth};
    SynthParams synth{reverb};
    MidiEventQueue queue;
    std::unique_ptr<PartEngine> pPart = std::make_unique<PartEngine>(nullptr, synth, queue);
    PartEngine& part = *pPart;
    PartData& data = part.getParams().getPartData();

    void SetUp() override
    {
        RenderTest::LevelTest::SetUp();
        if (IsSkipped())
            return;
        queue.setup(48000, 64, 4);
        part.prepare(OversamplingFilterCache{48000, 1, 2}, 2, 8);
    }

    Voice& voice(int i = 0) { return part.getVoice(i); }

    Note note(std::uint8_t key, Kind kind = Kind::New, std::uint8_t unisonIndex = 0,
              std::uint8_t unisonCount = 1, std::uint8_t velocity = 100)
    {
        return Note(NoteEvent{0, key, velocity}, unisonIndex, unisonCount, kind, nullptr);
    }
    void start(const Note& n, int v = 0)
    {
        if (level() == 1)
            voice(v).startSSE(n);
        else
            voice(v).start(n);
    }
    // One step; the first step after a start is always a control step.
    void render(int v = 0, bool bTick = false)
    {
        Voice& target = voice(v);
        const bool tick = bTick || target.isStarted();
        part.gatherVoicePlan();
        auto entry = pickBuild(level(), &Voice::renderSSE, &Voice::renderAVX, &Voice::renderAVX2);
        (target.*entry)(0, tick, 0, 0, nullptr);
    }
    std::vector<float> lanesOf(const float* p) const { return std::vector<float>(p, p + lanes()); }
    // Only `op` on, and it a carrier of the part's algorithm.
    int soloCarrier()
    {
        int carrier = -1;
        for (int i = 0; i < 6; ++i)
            if (part.getParams().getOperators()[i]->getDepth() == 0 && carrier < 0)
                carrier = i;
        for (int i = 0; i < 6; ++i)
            data.operators[i].on = i == carrier ? 1 : 0;
        return carrier;
    }
};

INSTANTIATE_TEST_SUITE_P(Levels, VoiceRenderTest, testing::Values(1, 2, 3), RenderTest::levelName);

TEST_P(VoiceRenderTest, StartTunesEachOperatorFromTheNoteAndItsFrequencySetting)
{
    struct Case
    {
        std::uint8_t freqMode;
        float frequency;
        std::uint8_t key;
        float expectedHz;
    };
    const Case cases[] = {
        {0, 1.0f, 69, 440.0f},    // "Ratio": key 69 at 12-EDO is A4
        {0, 2.0f, 69, 880.0f},    // a ratio multiplies the note's frequency
        {0, 0.5f, 81, 440.0f},    // an octave up, half the ratio
        {1, 1.5f, 69, 660.0f},    // "Reltv" holds its ratio too
        {2, 100.0f, 69, 100.0f},  // "Fixed" is hertz whatever the key
        {2, 100.0f, 30, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.freqMode) << " value " << c.frequency);
        data.operators[2].freqMode = c.freqMode;
        data.operators[2].frequency = c.frequency;
        start(note(c.key));
        const VoiceOperator& op = voice().getOperator(2);
        EXPECT_NEAR(op.getFrequency(), c.expectedHz, c.expectedHz * 1e-5);
        EXPECT_EQ(op.getGlideOffset(), 0.0f);
        const float omega = static_cast<float>(kTwoPi * c.expectedHz / kRate);
        for (int k = 0; k < lanes(); ++k)
            EXPECT_NEAR(op.lanes(Lane::PhaseIncrement)[k], (k + 1) * omega, (k + 1) * omega * 1e-5)
                << "lane " << k;
    }
}

TEST_P(VoiceRenderTest, OperatorPhaseAdvancesByItsIncrementsAndStaysWithinOneCycle)
{
    data.operators[0].freqMode = 2;
    data.operators[0].frequency = 19000.0f;  // most of a half cycle per frame
    start(note(69));
    const float omega = static_cast<float>(kTwoPi * 19000.0 / kRate);
    double expected = voice().getPhases()[0];
    for (int step = 0; step < 200; ++step) {
        const float before = voice().getPhases()[0];
        render();
        const std::vector<float> phase = lanesOf(voice().getOperator(0).lanes(Lane::Phase));
        for (int k = 0; k < lanes(); ++k)
            ASSERT_NEAR(phase[k], before + k * omega, 1e-4) << "step " << step << " lane " << k;
        for (int i = 0; i < 8; ++i) {
            ASSERT_GE(voice().getPhases()[i], 0.0f);
            ASSERT_LT(voice().getPhases()[i], static_cast<float>(kTwoPi));
        }
        expected = std::fmod(expected + lanes() * omega, kTwoPi);
    }
    EXPECT_NEAR(voice().getPhases()[0], expected, 1e-3);
}

TEST_P(VoiceRenderTest, PitchBendMovesRatioOperatorsButNotFixedOnes)
{
    data.operators[0].freqMode = 0;
    data.operators[1].freqMode = 2;
    data.operators[1].frequency = 440.0f;
    start(note(69));
    render();
    data.pitchBend = 1.0f;  // an octave up
    const float ratioBefore = voice().getPhases()[0];
    const float fixedBefore = voice().getPhases()[1];
    render();
    const double step = lanes() * kTwoPi * 440.0 / kRate;
    auto advance = [](float after, float before) { return std::fmod(after - before + kTwoPi, kTwoPi); };
    EXPECT_NEAR(advance(voice().getPhases()[0], ratioBefore), 2.0 * step, 2.0 * step * 1e-3);
    EXPECT_NEAR(advance(voice().getPhases()[1], fixedBefore), step, step * 1e-4);
}

TEST_P(VoiceRenderTest, NewNoteTakesSyncPhasesAndExtraUnisonVoicesRandomOnes)
{
    // "0", "pi/2", "pi", "3pi/2", "None", "0"
    const std::uint8_t syncs[6] = {0, 1, 2, 3, 4, 0};
    for (int i = 0; i < 6; ++i)
        data.operators[i].sync = syncs[i];
    voice().getPhases()[4] = 1.25f;
    voice().getPhases()[5] = 2.0f;
    start(note(60));
    const float expected[6] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f, 1.25f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(voice().getPhases()[i], expected[i]) << "operator " << i;

    // A restart of the sounding voice keeps the phases it has.
    voice().getPhases()[0] = 0.5f;
    start(note(62, Kind::Retrigger));
    EXPECT_EQ(voice().getPhases()[0], 0.5f);

    start(note(60, Kind::New, 1, 2), 1);
    std::vector<float> phases(voice(1).getPhases(), voice(1).getPhases() + 6);
    for (float p : phases) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, static_cast<float>(kTwoPi));
    }
    EXPECT_NE(phases[0], phases[1]);
    EXPECT_NE(phases[2], phases[3]);
}

TEST_P(VoiceRenderTest, UnisonDetuneSpreadsTheGroupByIndexCountAndAlternatingBit)
{
    struct Case
    {
        std::uint8_t index;
        std::uint8_t count;
        float factor;
    };
    const Case cases[] = {
        {0, 2, 0.020833334f},  {1, 2, 0.020833334f},  {2, 3, 0.0f},
        {2, 4, 0.0069444585f}, {3, 4, 0.0069444585f},
    };
    data.unisonDetune = 0.75f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << int(c.index) << " of " << int(c.count));
        const Note n = note(60, Kind::New, c.index, c.count);
        start(n);
        render();
        const float sign = n.getAlternatingBit() == 0 ? 1.0f : -1.0f;
        for (float d : lanesOf(voice().getDetunePan()))
            EXPECT_FLOAT_EQ(d, sign * c.factor * 0.75f);
    }
}

TEST_P(VoiceRenderTest, RetriggeredVoiceGlidesToTheNewPanWhileANewNoteJumps)
{
    data.pan = 0.0f;
    start(note(60));
    render();
    data.pan = 0.5f;
    start(note(60, Kind::Retrigger));
    std::vector<float> pans;
    for (int step = 0; step < 600 / lanes() + 2; ++step) {
        render();
        for (float p : lanesOf(voice().getDetunePan() + Voice::s_lanes))
            pans.push_back(p);
    }
    for (std::size_t k = 0; k < 499; ++k)
        ASSERT_NEAR(pans[k], 0.001f * (k + 1), 1e-5) << "frame " << k;
    EXPECT_FLOAT_EQ(pans.back(), 0.5f);
    // Arrived, it follows the live pan.
    data.pan = -0.25f;
    render();
    EXPECT_FLOAT_EQ(voice().getDetunePan()[Voice::s_lanes], -0.25f);

    // A new note takes the pan at once.
    data.pan = 0.75f;
    start(note(64));
    render();
    for (float p : lanesOf(voice().getDetunePan() + Voice::s_lanes))
        EXPECT_FLOAT_EQ(p, 0.75f);
}

// A voice sums its own destinations (pan, detune, each operator's feedback and depth) over their
// rows, each source with its row's polarity: here the note's unison position, which the voice
// reads without asking the part, and an LFO, which it asks for.
TEST_P(VoiceRenderTest, OwnDestinationsSumTheirRowsWithEachPolarity)
{
    struct Row
    {
        std::int8_t destination;
        std::int8_t source;
        std::uint8_t polarity;
        float amount;
    };
    constexpr std::int8_t pan = 0, feedback1 = 2, unison = 17, lfo1 = 0;
    const Row rows[] = {
        {pan, unison, 0, 0.25f},        // bipolar: -1 for the group's second voice
        {pan, unison, 1, 0.5f},         // monopolar: 0
        {feedback1, unison, 2, 0.25f},  // rectified: 1
        {feedback1, lfo1, 0, 0.25f},    // as the voice reads the LFO in this step
    };
    for (int r = 0; r < 4; ++r) {
        ModMatrixGroup::RowParams& row = part.getParams().matrix.rowParams(r);
        row.dest.setValue(rows[r].destination, &s_plainChange);
        row.source.setValue(rows[r].source, &s_plainChange);
        row.polarity.setValue(rows[r].polarity, &s_plainChange);
        row.amount.setValue(rows[r].amount, &s_plainChange);
    }
    data.pan = 0.5f;
    data.operators[0].feedback = 0.25f;
    start(note(60, Kind::New, 1, 2));
    render();

    alignas(32) float lfo[8];
    auto getModSource =
        pickBuild(level(), &Voice::getModSourceSSE, &Voice::getModSourceAVX, &Voice::getModSourceAVX2);
    (voice().*getModSource)(lfo1, 0, false, lfo);
    for (int k = 0; k < lanes(); ++k) {
        EXPECT_FLOAT_EQ(voice().getDetunePan()[Voice::s_lanes + k], 0.5f - 0.25f + 0.0f) << "frame " << k;
        EXPECT_NEAR(voice().getOperator(0).lanes(Lane::FeedbackAmount)[k], 0.25f + 0.25f + 0.25f * lfo[k],
                    1e-6f)
            << "frame " << k;
    }
}

TEST_P(VoiceRenderTest, VoiceFinishesOnlyWhenNoCarrierKeepsItAlive)
{
    const int carrier = soloCarrier();
    ASSERT_GE(carrier, 0);
    struct Case
    {
        const char* what;
        bool bCarrierOn;
        bool bModulatorsOn;
        bool bFinished;
    };
    const Case cases[] = {
        {"every operator off", false, false, true},
        {"only modulators on", false, true, true},
        {"a carrier on, its envelope running", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 6; ++i) {
            const bool bCarrier = part.getParams().getOperators()[i]->getDepth() == 0;
            data.operators[i].on = (bCarrier ? c.bCarrierOn && i == carrier : c.bModulatorsOn) ? 1 : 0;
        }
        start(note(60));
        render();
        EXPECT_EQ(voice().getState(), c.bFinished ? Voice::Finished : Voice::Playing);
        for (int i = 0; i < 6; ++i) {
            if (data.operators[i].on.load() == 0) {
                for (float a : lanesOf(voice().getOperator(i).lanes(Lane::Amplitude)))
                    EXPECT_EQ(a, 0.0f);
            }
        }
    }
}

TEST_P(VoiceRenderTest, RetriggerAtAnotherVelocityGlidesTheOperatorLevel)
{
    const ParamChangeContext edit{};
    part.getParams().getEnvelopes()[0]->velAmpScale.setValue(1.0f, &edit);
    start(note(60, Kind::New, 0, 1, 127));
    render();
    const float loud = voice().getEnvelope(0).getAmplitudeScale();
    start(note(60, Kind::Retrigger, 0, 1, 20));
    const float quiet = voice().getEnvelope(0).getAmplitudeScale();
    ASSERT_GT(loud - quiet, 0.05f);
    const VoiceOperator::LevelGlide& glide = voice().getOperator(0).levelGlide();
    EXPECT_EQ(glide.current, loud);
    EXPECT_EQ(glide.target, quiet);
    int frames = 0;
    float last = glide.current;
    while (glide.bSettled == 0 && frames < 100000) {
        render();
        frames += lanes();
        if (glide.current != glide.target) {
            EXPECT_NEAR(last - glide.current, 0.001f * lanes(), 1e-5f);
        }
        last = glide.current;
    }
    EXPECT_NEAR(frames, (loud - quiet) / 0.001f, 2 * lanes());

    // A new note cut into a glide; a retrigger at the same velocity then does not resume it.
    start(note(60, Kind::Retrigger, 0, 1, 127));
    render();
    ASSERT_EQ(glide.bSettled, 0);
    start(note(60, Kind::New, 0, 1, 60));
    start(note(60, Kind::Retrigger, 0, 1, 60));
    EXPECT_EQ(glide.bSettled, 1);
    EXPECT_EQ(glide.current, glide.target);
    EXPECT_EQ(glide.target, voice().getEnvelope(0).getAmplitudeScale());
}

// The portamento glide: frames from the start of the new note until the operator's glide offset
// reaches 0, which it approaches monotonically.
class PortamentoTest : public VoiceRenderTest
{
protected:
    int glideFrames()
    {
        const VoiceOperator& op = voice().getOperator(0);
        int frames = 0;
        float last = op.getGlideOffset();
        while (op.getGlideOffset() != 0.0f && frames < 400000) {
            render();
            frames += lanes();
            EXPECT_LE(std::fabs(op.getGlideOffset()), std::fabs(last));
            last = op.getGlideOffset();
        }
        return frames;
    }
};

INSTANTIATE_TEST_SUITE_P(Levels, PortamentoTest, testing::Values(1, 2, 3), RenderTest::levelName);

TEST_P(PortamentoTest, GlideTimeFollowsRateOrTimeMode)
{
    struct Case
    {
        std::uint8_t timeMode;
        std::uint8_t toKey;
        float startOffset;
        int frames;
    };
    const Case cases[] = {
        {0, 81, -1.0f, 48000},                         // "Rate": an octave per second
        {0, 93, -2.0f, 96000}, {1, 81, -1.0f, 48000},  // "Time": one second for any interval
        {1, 93, -2.0f, 48000}, {1, 57, 1.0f, 48000},   // downward
    };
    data.portamentoMode = 1;  // "Normal"
    data.portamentoRate = 1.0f;
    ASSERT_FLOAT_EQ(part.getParams().portamentoRate.getSeconds(), 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time mode " << int(c.timeMode) << " to key " << int(c.toKey));
        data.portamentoTimeMode = c.timeMode;
        data.portamentoMode = 0;
        start(note(69));
        data.portamentoMode = 1;
        start(note(c.toKey));
        EXPECT_NEAR(voice().getOperator(0).getGlideOffset(), c.startOffset, 1e-5);
        // The offset accumulates in floats: a few frames either way over a long glide.
        EXPECT_NEAR(glideFrames(), c.frames, lanes() + c.frames * 2e-4);
    }
}

TEST_P(PortamentoTest, LegatoGlidesOnlyIntoAPlayingVoice)
{
    data.portamentoMode = 2;  // "Legato"
    start(note(69));          // a free voice
    EXPECT_EQ(voice().getOperator(0).getGlideOffset(), 0.0f);
    start(note(81, Kind::Legato));
    EXPECT_NEAR(voice().getOperator(0).getGlideOffset(), -1.0f, 1e-5);
    voice().release(64);
    start(note(69));
    EXPECT_EQ(voice().getOperator(0).getGlideOffset(), 0.0f);
}

TEST_P(PortamentoTest, FixedOperatorGlidesOnlyWhenItsOwnFrequencyChanges)
{
    data.portamentoMode = 1;
    data.operators[1].freqMode = 2;
    data.operators[1].frequency = 100.0f;
    start(note(69));
    start(note(81));
    EXPECT_NEAR(voice().getOperator(0).getGlideOffset(), -1.0f, 1e-5);
    EXPECT_EQ(voice().getOperator(1).getGlideOffset(), 0.0f);  // the note's pitch does not reach it
    data.operators[1].frequency = 200.0f;
    start(note(81));
    EXPECT_NEAR(voice().getOperator(1).getGlideOffset(), -1.0f, 1e-5);
}

TEST_P(PortamentoTest, RetuneOnATickCancelsTheGlideUnlessTheFrequencyIsZero)
{
    data.portamentoMode = 1;
    data.operators[1].freqMode = 2;
    data.operators[1].frequency = 100.0f;
    start(note(69));
    data.operators[1].frequency = 200.0f;
    start(note(81));
    render();
    ASSERT_NE(voice().getOperator(0).getGlideOffset(), 0.0f);
    ASSERT_NE(voice().getOperator(1).getGlideOffset(), 0.0f);

    data.operators[1].frequency = 0.0f;
    const float phase = voice().getPhases()[1];
    part.setControlStepWords(0, 0x03);
    render(0, true);
    part.setControlStepWords(0, 0);
    // Operator 0 jumps to its pitch.
    EXPECT_EQ(voice().getOperator(0).getGlideOffset(), 0.0f);
    EXPECT_NEAR(voice().getOperator(0).getFrequency(), 880.0f, 0.01f);
    // Operator 1 stops where it is and keeps its glide for when it has a frequency again.
    EXPECT_EQ(voice().getOperator(1).getFrequency(), 0.0f);
    EXPECT_NE(voice().getOperator(1).getGlideOffset(), 0.0f);
    for (float inc : lanesOf(voice().getOperator(1).lanes(Lane::PhaseIncrement)))
        EXPECT_EQ(inc, 0.0f);
    EXPECT_EQ(voice().getPhases()[1], phase);
}

TEST_P(PortamentoTest, TuningAnOperatorGlidesFromThePitchItSoundsAt)
{
    auto tune = [&](int i, bool bGlideOn) {
        VoiceOperator& op = voice().getOperator(i);
        if (level() == 1)
            voice().tuneOperatorSSE(op, bGlideOn);
        else
            voice().tuneOperator(op, bGlideOn);
    };
    data.portamentoTimeMode = 0;  // "Rate": an octave per second
    data.portamentoRate = 1.0f;
    start(note(69));
    const VoiceOperator& op = voice().getOperator(0);
    ASSERT_NEAR(op.getFrequency(), 440.0f, 0.01f);

    // A ratio doubled with the glide on: the operator starts an octave below its new pitch.
    data.operators[0].frequency = 2.0f;
    tune(0, true);
    EXPECT_NEAR(op.getFrequency(), 880.0f, 0.01f);
    EXPECT_NEAR(op.getGlideOffset(), -1.0f, 1e-5);
    for (int k = 0; k < lanes(); ++k) {
        EXPECT_NEAR(op.lanes(Lane::GlideRamp)[k], (k + 1) / kRate, 1e-9) << "lane " << k;
        EXPECT_NEAR(op.lanes(Lane::PhaseIncrement)[k], (k + 1) * kTwoPi * 880.0 / kRate, 1e-5)
            << "lane " << k;
    }
    // A frequency of 0 stops the phase and keeps the glide for later.
    data.operators[0].frequency = 0.0f;
    tune(0, true);
    EXPECT_EQ(op.getFrequency(), 0.0f);
    EXPECT_NEAR(op.getGlideOffset(), -1.0f, 1e-5);
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(op.lanes(Lane::PhaseIncrement)[k], 0.0f) << "lane " << k;
    // Without the glide the operator jumps to its pitch.
    data.operators[0].frequency = 1.0f;
    tune(0, false);
    EXPECT_NEAR(op.getFrequency(), 440.0f, 0.01f);
    EXPECT_EQ(op.getGlideOffset(), 0.0f);
}

// Through the algorithm step: a single carrier sounds a sine at the note's pitch.
TEST_P(VoiceRenderTest, SingleCarrierSoundsASineOfTheNotesPitch)
{
    soloCarrier();
    data.operators[0].frequency = 1.0f;
    for (int i = 0; i < 6; ++i)
        data.operators[i].freqMode = 0;
    start(note(69));
    VoiceBatch batch{};
    batch.voices[0] = &voice().getLanes();
    batch.count = 1;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> expected;
    const VoiceOperator& op = voice().getOperator(soloCarrier());
    const AlgRenderer& renderer = part.getAlgRenderer();
    auto run = pickBuild(level(), &AlgRenderer::runSSE, &AlgRenderer::runAVX, &AlgRenderer::runAVX2);
    for (int frame = 0; frame < 48000; frame += lanes()) {
        render();
        // The fields no voice modulates come from the part, as in its own render.
        part.getVoicePlan().shareFields(batch);
        alignas(32) float l[8];
        alignas(32) float r[8];
        (renderer.*run)(batch, l, r);
        left.insert(left.end(), l, l + lanes());
        right.insert(right.end(), r, r + lanes());
        // Centred, half of the operator's output goes to each side.
        for (int k = 0; k < lanes(); ++k)
            expected.push_back(0.5f * op.lanes(Lane::Amplitude)[k] * std::sin(op.lanes(Lane::Phase)[k]));
    }
    int crossings = 0;
    float peak = 0.0f;
    for (std::size_t n = 1; n < left.size(); ++n) {
        ASSERT_TRUE(std::isfinite(left[n]));
        ASSERT_EQ(left[n], right[n]);  // centred
        crossings += (left[n - 1] < 0.0f) != (left[n] < 0.0f);
        peak = std::max(peak, std::fabs(left[n]));
    }
    EXPECT_NEAR(crossings / 2.0, 440.0, 1.0);
    EXPECT_GT(peak, 0.01f);
    for (std::size_t n = 0; n < left.size(); ++n)
        ASSERT_NEAR(left[n], expected[n], 1e-3) << "frame " << n;
}

// The three builds render the same voice alike (the fused multiply-adds of the AVX2 build differ
// in the last bits).
TEST(VoiceRenderBuilds, AgreeWithinATolerance)
{
    std::vector<std::vector<float>> results;
    for (int lvl = 1; lvl <= 3; ++lvl) {
        if (!CpuFeatures::get(0).canRun(lvl))
            continue;
        RenderTest::ScopedRenderFloatMode mode;
        struct Rig
        {
            FxReverbParams reverb{&synth};
            SynthParams synth{reverb};
            MidiEventQueue queue;
        };
        auto pRig = std::make_unique<Rig>();
        pRig->queue.setup(48000, 64, 4);
        PartEngine part(nullptr, pRig->synth, pRig->queue);
        part.prepare(OversamplingFilterCache{48000, 1, 2}, 2, 8);
        PartData& data = part.getParams().getPartData();
        // No portamento: a glide's pitch is sampled once per step, so its phase depends on the
        // step length by design.
        data.unisonDetune = 0.4f;
        data.operators[1].frequency = 3.0f;
        Voice& voice = part.getVoice(0);
        std::vector<float> series[4];
        const int lanes = lvl == 1 ? 4 : 8;
        auto entry = pickBuild(lvl, &Voice::renderSSE, &Voice::renderAVX, &Voice::renderAVX2);
        const Note first(NoteEvent{0, 57, 90}, 0, 2, Note::StartKind::New, nullptr);
        lvl == 1 ? voice.startSSE(first) : voice.start(first);
        for (int step = 0; step < 2048 / lanes; ++step) {
            if (step == 512 / lanes) {
                data.pitchBend = 0.25f;
                const Note second(NoteEvent{0, 64, 90}, 0, 2, Note::StartKind::New, nullptr);
                lvl == 1 ? voice.startSSE(second) : voice.start(second);
            }
            part.gatherVoicePlan();
            (voice.*entry)(0, voice.isStarted(), 0, 0, nullptr);
            for (int op = 0; op < 2; ++op) {
                const VoiceOperator& o = voice.getOperator(op);
                // The running phase wraps at each build's own steps: compare where it points.
                for (int k = 0; k < lanes; ++k)
                    series[2 * op].push_back(std::sin(o.lanes(Lane::Phase)[k]));
                series[2 * op + 1].insert(series[2 * op + 1].end(), o.lanes(Lane::Amplitude),
                                          o.lanes(Lane::Amplitude) + lanes);
            }
        }
        std::vector<float> frames;
        for (const std::vector<float>& one : series)
            frames.insert(frames.end(), one.begin(), one.end());
        results.push_back(frames);
    }
    ASSERT_FALSE(results.empty());
    for (std::size_t r = 1; r < results.size(); ++r) {
        ASSERT_EQ(results[r].size(), results[0].size());
        for (std::size_t i = 0; i < results[0].size(); ++i)
            ASSERT_NEAR(results[r][i], results[0][i], 2e-3) << "build " << r << " value " << i;
    }
}

}  // namespace
