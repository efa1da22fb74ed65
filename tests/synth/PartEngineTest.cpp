/*
 * Drives a single synth part directly, without the engine around it, and checks its voices,
 * modulators, effects and MIDI handling through its accessors. The fixture owns the synth root,
 * the queue and the part. A test sets parameters, calls prepare(), pushes MIDI into the queue and
 * calls renderStep(), which hands those events to the part and closes the block. Events have no
 * effect on the part until that render, so checks on voices follow a step. Some tests skip the
 * queue and start notes, set sample counters or overwrite modulator output by hand to reach exact
 * values.
 */
#include "synth/PartEngine.h"
#include "Effects/FxReverbParams.h"
#include "SIMD/CpuFeatures.h"
#include "synth/EditorNotifier.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>
#include "common/ChangeContexts.h"

namespace {

using namespace Synth;


// A part of a synth root and a MIDI queue, as the engine builds it, prepared for 48 kHz.
class PartEngineTest : public ::testing::Test
{
protected:
    // Members are constructed in this order. reverb takes only the address of synth, which does
    // not exist yet, and synth then receives the finished reverb, so the two lines cannot simply
    // be swapped.
    FxReverbParams reverb{&synth};
    SynthParams synth{reverb};
    MidiEventQueue queue;
    // Held by pointer so that a test can destroy the part while synth is still alive to be asked
    // about it. It stands after synth and queue because it is built from both, and so it is also
    // destroyed before them. After pPart.reset() the reference below must not be used.
    std::unique_ptr<PartEngine> pPart = std::make_unique<PartEngine>(nullptr, synth, queue);
    PartEngine& part = *pPart;
    const OversamplingFilterCache format{48000, 1, 2};

    void SetUp() override { queue.setup(48000, 64, 4); }

    void prepare(int voicesPerPart = 64) { part.prepare(format, 2, voicesPerPart); }
    // Sets only the parameter. The tests follow it with prepare() before they look at the number
    // of voices.
    void setVoices(int n) { part.getParams().voices.setValue(static_cast<std::uint8_t>(n), &s_plainChange); }

    // One step of the part render with the events pushed since the last block.
    void renderStep()
    {
        PartStepContext step;
        // Two output and two send channels of eight frames, zeroed on each call so that nothing
        // carries over from the step before. The alignment is what aligned SIMD stores need.
        alignas(32) float buffers[4][8] = {};
        float* outputs[2] = {buffers[0], buffers[1]};
        float* sends[2] = {buffers[2], buffers[3]};
        part.renderSSE(outputs, 0, sends, &step);
        // Ending the block after the render keeps the events of this step apart from those pushed
        // for the next one.
        queue.endBlock();
    }
    void push(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) { queue.push({status, d1, d2, 0}); }
    void play(std::uint8_t key, std::uint8_t velocity = 100) { push(0x90, key, velocity); }

    std::set<int> activeVoices()
    {
        // Copying into a set drops the allocator's order, so comparisons ask only which voices are
        // active, and begin() gives the lowest index. A test that needs the newest voice reads the
        // active order itself.
        const auto& order = part.getAllocator().getActiveOrder();
        return {order.begin(), order.end()};
    }
};

TEST_F(PartEngineTest, JoinsTheSynthAndLeavesItWhenDestroyed)
{
    EXPECT_EQ(synth.getPartCount(), 1);
    EXPECT_EQ(synth.getPart(0), &part.getParams());
    // Goes through the pointer, because the destructor is what takes the part out of the synth's
    // list.
    pPart.reset();
    EXPECT_EQ(synth.getPartCount(), 0);
}

TEST_F(PartEngineTest, RunStateIsPublishedByPrepareAndAdvancedByTheRender)
{
    EXPECT_EQ(part.getRunState(), PartEngine::NeverPrepared);
    EXPECT_EQ(part.getVoiceCount(), 1);  // the one voice made at construction
    prepare();
    EXPECT_EQ(part.getRunState(), PartEngine::Prepared);
    EXPECT_NE(part.getOversampledBuffer(1), nullptr);
    EXPECT_NE(part.getHostRateBuffer(1), nullptr);
    EXPECT_EQ(part.getParams().getSampleRateParam().getValue(), 48000.0f);
    EXPECT_EQ(part.getDelay().getGroup().on.getValue(), 1);  // the first preparation switches it on
    renderStep();
    // Preparation alone stops at Prepared; it takes a rendered step to move the state on.
    EXPECT_EQ(part.getRunState(), PartEngine::Running);
}

TEST_F(PartEngineTest, LoweringVoicesDestroysTheHighestAndLatchesTheSoundingOnes)
{
    setVoices(16);
    prepare();
    ASSERT_EQ(part.getVoiceCount(), 16);
    // Twelve keys, 40 to 51, on sixteen voices leave four voices silent. At most eight of the
    // twelve can survive the cut to eight voices, so at least four voices are removed while they
    // sound and the check below cannot pass for want of a case.
    for (std::uint8_t key = 40; key < 52; ++key)
        play(key);
    renderStep();
    const std::set<int> sounding = activeVoices();
    ASSERT_EQ(sounding.size(), 12u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(part.isSounding(i), sounding.count(i) == 1) << i;
        // Reading the flag also clears it. This uses up the changes caused by the note starts, so
        // the second loop sees only what the smaller prepare() caused.
        part.takeActivityChanged(i);
    }

    setVoices(8);
    prepare();
    ASSERT_EQ(part.getVoiceCount(), 8);
    EXPECT_EQ(part.getAllocator().getVoiceCount(), 8);
    // Runs over all sixteen old indexes though only eight voices are left: the activity flags must
    // still be readable for a voice that is gone, or its end would go unnoticed. Voices that stay
    // report no change.
    for (int i = 0; i < 16; ++i) {
        const bool bRemovedWhileSounding = i >= 8 && sounding.count(i) == 1;
        EXPECT_EQ(part.takeActivityChanged(i), bRemovedWhileSounding) << i;
        EXPECT_EQ(part.isSounding(i), i < 8 && sounding.count(i) == 1) << i;
    }
}

TEST_F(PartEngineTest, RaisingVoicesKeepsEveryVoiceInPlaceAndPlaying)
{
    setVoices(8);
    prepare();
    std::vector<const Voice*> before;
    // Addresses rather than states are kept, since a voice that was moved or rebuilt while the
    // pool grew would show up as a different pointer.
    for (int i = 0; i < 8; ++i)
        before.push_back(&part.getVoice(i));
    play(60);
    play(64);
    renderStep();
    const std::set<int> playing = activeVoices();
    ASSERT_EQ(playing.size(), 2u);

    // Growing happens while two notes sound, and no step is rendered before the checks, so
    // whatever changed was done by prepare().
    setVoices(64);
    prepare();
    ASSERT_EQ(part.getVoiceCount(), 64);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(&part.getVoice(i), before[static_cast<std::size_t>(i)]) << i;
    for (int i : playing)
        EXPECT_EQ(part.getVoice(i).getState(), Voice::Playing) << i;
    EXPECT_EQ(activeVoices(), playing);
}

TEST_F(PartEngineTest, ResumeSilencesTheDelayLine)
{
    prepare();
    AlignedFloatBuffer& line = part.getDelay().getLine();
    ASSERT_GE(line.length(), 2u * 5u * 48000u);  // five seconds of both channels
    // Marks both ends of the line, so a clear that stops short, for instance after one channel, is
    // caught.
    line.samples()[0] = 0.5f;
    line.samples()[line.length() - 1] = -0.5f;
    part.resume();
    EXPECT_EQ(line.samples()[0], 0.0f);
    EXPECT_EQ(line.samples()[line.length() - 1], 0.0f);
}

TEST_F(PartEngineTest, SecondPrepareWithTheSameSettingsChangesNothing)
{
    prepare();
    play(60);
    renderStep();
    const int voice = *activeVoices().begin();
    const float* pBuffer = part.getOversampledBuffer(0);
    // Only the first preparation switches the delay on. Turning it off here shows that a later one
    // leaves the user's setting alone, while the unchanged buffer pointer and the playing voice
    // show that nothing was rebuilt.
    part.getDelay().getGroup().on.setValue(0, &s_plainChange);

    prepare();
    EXPECT_EQ(part.getOversampledBuffer(0), pBuffer);
    EXPECT_EQ(part.getVoice(voice).getState(), Voice::Playing);
    EXPECT_EQ(activeVoices(), std::set<int>{voice});
    EXPECT_EQ(part.getDelay().getGroup().on.getValue(), 0);
}

TEST_F(PartEngineTest, ModulatorMasksFollowVoiceModeUsesAndSampling)
{
    struct Case
    {
        std::uint8_t lfoMode;
        bool bLfoUsed;
        std::uint8_t snhMode;
        bool bSnhUsed;
        std::uint8_t snhSource;  // mask: 1 LFO1, 8 noise
        bool bNotePlaying;
        bool bShared, bPerVoice, bRetrigger;  // LFO1's bits
    };
    // The modes are 0 "Mono Reset", 1 "Mono Run" and 2 "Poly Reset". Being used passes down a
    // chain: in the sixth row nothing reads LFO1 directly, but the S&H is used and samples it, so
    // both are retriggered. In the seventh row the S&H has no use of its own, and LFO1's retrigger
    // bit stays clear.
    const Case cases[] = {
        {1, false, 1, false, 8, false, true, false, false},  // "Mono Run" always runs shared
        {0, false, 1, false, 8, false, false, true, false},  // "Mono Reset" without a voice
        {0, false, 1, false, 8, true, true, true, false},    // ... and with one
        {2, false, 1, false, 8, false, false, true, false},  // "Poly Reset" unused
        {2, true, 1, false, 8, false, false, true, true},    // ... used by a routing
        {2, false, 2, true, 1, false, false, true, true},    // ... sampled by a retriggered S&H
        {2, false, 2, false, 1, false, false, true, false},  // ... by an S&H nobody reads
        {0, false, 1, false, 1, false, true, true, false},   // sampled by a shared S&H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.lfoMode) << " used " << c.bLfoUsed << " S&H mode "
                                        << int(c.snhMode) << " source " << int(c.snhSource));
        // The rows share one part, so a note left over from an earlier row would count as a
        // playing voice in this one.
        part.killAllVoices();
        part.getParams().lfo1.getAmpScaling().voiceMode.setValue(c.lfoMode, &s_plainChange);
        part.getParams().snh.getAmpScaling().voiceMode.setValue(c.snhMode, &s_plainChange);
        part.getParams().snh.source.setValue(c.snhSource, &s_plainChange);
        // Source 0 is LFO1 and source 3 the S&H. Each use begun here is ended at the bottom of the
        // loop, which keeps the counts balanced for the next row.
        if (c.bLfoUsed)
            part.changeSourceUse(true, 0, 0);
        if (c.bSnhUsed)
            part.changeSourceUse(true, 3, 0);
        prepare();
        if (c.bNotePlaying) {
            play(60);
            renderStep();
        }
        // The masks are worked out on request from the modes, uses and voices of the moment, so
        // this comes after the note has started. Bit 0 of each mask belongs to LFO1.
        part.updateModSourceMasks();
        EXPECT_EQ(part.getModulatorMode(0), c.lfoMode);
        EXPECT_EQ((part.getRunSharedMask() & 1) != 0, c.bShared);
        EXPECT_EQ((part.getPerVoiceMask() & 1) != 0, c.bPerVoice);
        EXPECT_EQ((part.getRetriggerMask() & 1) != 0, c.bRetrigger);

        // The uses end: a "Poly Reset" modulator is no longer retriggered.
        if (c.bLfoUsed)
            part.changeSourceUse(false, 0, 0);
        if (c.bSnhUsed)
            part.changeSourceUse(false, 3, 0);
        // The masks do not have to follow a change of use by themselves; they are recomputed
        // before they are read again.
        part.updateModSourceMasks();
        EXPECT_EQ(part.getRetriggerMask() & 1, 0);
    }
}

// Every use count the part keeps for a modulation source.
std::vector<int> useCounts(PartEngine& part)
{
    // A flat snapshot in a fixed order. Comparing two of them shows a change in any of these
    // counters without knowing which one a source belongs to.
    std::vector<int> counts;
    for (int pos = 0; pos < 2; ++pos) {
        for (int k = 0; k < 4; ++k)
            counts.push_back(part.getPartModulator(k).useCount(pos));
        for (ModValueRecord* pRecord : {&part.getModWheelRecord(), &part.getCtl1Record(),
                                        &part.getCtl2Record(), &part.getChannelPressureRecord()})
            counts.push_back(pRecord->getUseCount(pos));
        counts.push_back(part.getNoteSlotTable().getPressureUseCount(pos));
        for (int i = 0; i < PartNoteValues::s_recordCount; ++i)
            counts.push_back(part.getPartNoteRecord().getValues().getRecord(i).getUseCount(pos));
    }
    // These counts are kept once per modulator, not per position, so they stand outside the loop
    // over pos.
    for (int k = 0; k < 4; ++k)
        counts.push_back(part.getModulatorUseCount(k));
    return counts;
}

TEST_F(PartEngineTest, ChangeSourceUseCountsOnlySourcesThePartComputes)
{
    struct Case
    {
        int source;
        bool bCounted;
    };
    const Case cases[] = {{0, true}, {3, true}, {4, true},  {5, false},  {6, false},  {7, true},
                          {8, true}, {9, true}, {11, true}, {12, false}, {13, false}, {16, true}};
    for (const Case& c : cases) {
        for (int pos = 0; pos < 2; ++pos) {
            SCOPED_TRACE(testing::Message() << "source " << c.source << " pos " << pos);
            const std::vector<int> before = useCounts(part);
            part.changeSourceUse(true, c.source, pos);
            EXPECT_EQ(useCounts(part) != before, c.bCounted);
            // The snapshot must match again for uncounted sources too: ending a use that was not
            // counted must not take a counter down.
            part.changeSourceUse(false, c.source, pos);
            EXPECT_EQ(useCounts(part), before);
        }
    }
}

TEST_F(PartEngineTest, VelocityScaleFollowsTheOperatorsVelAmpScale)
{
    prepare();
    for (int op = 0; op <= 6; ++op) {
        EXPECT_EQ(part.getVelocityScale(op), 1.0f) << op;
        EXPECT_EQ(part.getVoice(0).getVelocityScale(op), 1.0f) << op;
    }
    struct Case
    {
        float scale;
        std::uint8_t velocity;
        float expected;
    };
    // A positive scale lowers soft notes: 1 at velocity 0 gives 0, and 0.5 gives 0.5. A negative
    // one turns this round, so -1 gives 0 at velocity 127 and 1 at velocity 0.
    const Case cases[] = {
        {1.0f, 127, 1.0f}, {1.0f, 0, 0.0f}, {-1.0f, 127, 0.0f}, {-1.0f, 0, 1.0f}, {0.5f, 0, 0.5f}};
    EnvelopeGroup& envelope = *part.getParams().getEnvelopes()[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " velocity " << int(c.velocity));
        envelope.velAmpScale.setValue(c.scale, &s_plainChange);
        // The note is built directly because velocity 0 is among the cases, and in MIDI a note-on
        // with velocity 0 means note-off.
        const Note note(NoteEvent{0, 60, c.velocity}, 0, 1, Note::StartKind::New, nullptr);
        // The voice and the part's note record each hold a velocity scale of their own, so both
        // are given the note after the parameter has changed.
        part.getVoice(0).start(note);
        part.getPartNoteRecord().init(note);
        EXPECT_NEAR(part.getVoice(0).getVelocityScale(2), c.expected, 1e-6f);
        EXPECT_NEAR(part.getVelocityScale(2), c.expected, 1e-6f);
        EXPECT_EQ(part.getVoice(0).getVelocityScale(3), part.getVelocityScale(3));  // another group
    }
}

TEST_F(PartEngineTest, PerNoteSourcesBeforeAnyNoteReadZero)
{
    prepare();
    // The part's per-note sources read 0 and then take the polarity; a voice's give 0 as they are.
    const float partExpected[3] = {0.0f, 0.5f, 0.0f};
    for (int source = 8; source <= 16; ++source) {
        for (int polarity = 0; polarity < 3; ++polarity) {
            SCOPED_TRACE(testing::Message() << "source " << source << " polarity " << polarity);
            // The fill value of -7 is none of the expected results, so a lane that was not written
            // fails. Lanes 0 and 3 are the first and last of an SSE vector.
            alignas(32) float out[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
            part.getSourceValueSSE(source, polarity, false, out);
            EXPECT_EQ(out[0], partExpected[polarity]);
            EXPECT_EQ(out[3], partExpected[polarity]);
            part.getVoice(0).getSourceValueSSE(source, polarity, false, out);
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(out[3], 0.0f);
        }
    }
}

// The destination sum of a provider at a processor level, lane 0 and the last lane compared.
float destinationSum(ModProvider& provider, int level, int destination)
{
    // If a provider wrote nothing, both compared lanes would still hold -7 and agree, but the
    // caller's check of the returned value would fail.
    alignas(32) float out[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    const int lanes = level == 1 ? 4 : 8;
    if (level == 1)
        provider.getDestinationSumSSE(destination, out);
    else if (level == 2)
        provider.getDestinationSumAVX(destination, out);
    else
        provider.getDestinationSumAVX2(destination, out);
    EXPECT_EQ(out[0], out[lanes - 1]);
    return out[0];
}

TEST_F(PartEngineTest, DestinationSumsReadThePartLevelRoutings)
{
    prepare();
    // Row 2: "KeyLin", monopolar, at half amount to "LF1 Rt".
    ModMatrixGroup::RowParams& row = part.getParams().matrix.rowParams(1);
    // The first part destination in the matrix is destination 0 in the calls below, and the one
    // after it is 1. The sums are read straight after these changes, with no further prepare() or
    // step.
    row.dest.setValue(static_cast<std::int8_t>(ModMatrixGroup::s_firstPartDestination), &s_plainChange);
    row.source.setValue(static_cast<std::int8_t>(12), &s_plainChange);
    row.polarity.setValue(1, &s_plainChange);
    row.amount.setValue(0.5f, &s_plainChange);

    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        SCOPED_TRACE(level);
        // Before any note the part's key source reads 0, monopolar 0.5.
        EXPECT_EQ(destinationSum(part, level, 0), 0.25f);
        EXPECT_EQ(destinationSum(part, level, 1), 0.0f);  // "LF2 Rt" has no routing
        EXPECT_EQ(destinationSum(part.getVoice(0), level, 1), 0.0f);
    }
    // The step is needed for the note to reach a voice and the part's own note record. Both then
    // read (1 + 1) / 2 = 1, and the amount of 0.5 halves it.
    play(127);
    renderStep();
    Voice& voice = part.getVoice(*activeVoices().begin());
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        SCOPED_TRACE(level);
        EXPECT_EQ(destinationSum(voice, level, 0), 0.5f);  // key 127 is +1, monopolar 1
        EXPECT_EQ(destinationSum(part, level, 0), 0.5f);   // the part's last note
        EXPECT_EQ(destinationSum(voice, level, 1), 0.0f);
    }
}

// LFO1 of a voice as a routing reads it, at a processor level.
void voiceSource(Voice& voice, int level, int polarity, float* pOut)
{
    if (level == 1)
        voice.getSourceValueSSE(0, polarity, false, pOut);
    else if (level == 2)
        voice.getSourceValueAVX(0, polarity, false, pOut);
    else
        voice.getSourceValueAVX2(0, polarity, false, pOut);
}

TEST_F(PartEngineTest, VoiceModulatorIsSilentThenFadesInToBeWholeAtTheEndOfItsDelay)
{
    part.getParams().lfo1.getAmpScaling().voiceMode.setValue(2, &s_plainChange);  // the voice's own LFO1
    prepare();
    play(60);
    renderStep();
    Voice& voice = part.getVoice(*activeVoices().begin());
    // Makes sure the voice reads its own LFO1 and not the part's shared one; otherwise the output
    // written below would not be what is measured.
    ASSERT_EQ(&voice.getModulator(0), &voice.getOwnModulator(0));
    struct Case
    {
        std::int32_t delay;  // samples
        std::int32_t sampleCounter;
        int polarity;
        float lane0, lane3;
    };
    // The last second of a delay (all of a shorter one) fades in along t^2, t rising from 0 to
    // 1 frame by frame.
    auto faded = [](double t) { return static_cast<float>(t * t); };
    // For a delay of 96000 the fade starts at 96000 - 48000 = 48000. At 72000, t is 24000 / 48000
    // = 0.5 and lane 0 is 0.25; monopolar makes that 0.5 * 0.25 + 0.5 = 0.625. Lane 3 is three
    // frames later. Delays and counters are multiples of eight, the length of a step.
    const Case cases[] = {
        {96000, 0, 0, 0.0f, 0.0f},                    // long before the delay
        {96000, 0, 1, 0.5f, 0.5f},                    // the polarity applies to the silence too
        {96000, 47992, 0, 0.0f, 0.0f},                // the last silent step
        {96000, 48000, 0, 0.0f, faded(3.0 / 48000)},  // the fade-in begins
        {96000, 72000, 0, 0.25f, faded(24003.0 / 48000)},
        {96000, 72000, 1, 0.625f, 0.5f * faded(24003.0 / 48000) + 0.5f},
        {96000, 95992, 0, faded(47992.0 / 48000), faded(47995.0 / 48000)},  // the last step before
        {96000, 96000, 0, 1.0f, 1.0f},                                      // whole at the delay
        {96000, 96000, 1, 1.0f, 1.0f},
        {16, 0, 0, 0.0f, faded(3.0 / 16)},  // a short delay fades in all the way
        {16, 8, 0, 0.25f, faded(11.0 / 16)},
        {16, 16, 0, 1.0f, 1.0f},
        {0, 0, 0, 1.0f, 1.0f},  // no delay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " at " << c.sampleCounter);
        part.getParams().lfo1.getAmpScaling().updateDelaySamples(static_cast<float>(c.delay) / 48000.0f,
                                                                 48000.0f, 8);
        ASSERT_EQ(voice.getModulatorDelay(0), c.delay);
        // The counter can only be moved by a difference, so the current value is subtracted to
        // land on the wanted one. The difference is negative where a row starts again from 0.
        voice.advanceSampleCounter(c.sampleCounter - voice.getSampleCounter());
        for (int level = 1; level <= 3; ++level) {
            if (!CpuFeatures::get(0).canRun(level))
                continue;
            SCOPED_TRACE(level);
            // The voice keeps the value for the step, so it has to be dropped before each level,
            // or the second level would just return the first one's result.
            voice.clearModulatorCache();
            ModSourceEngine& lfo = voice.getOwnModulator(0);
            lfo.clearEvaluated();
            // With the modulator's output at 1 throughout, the value read is the fade gain itself
            // and can be compared with t^2.
            for (int k = 0; k < 8; ++k)
                lfo.getOutput()[k] = 1.0f;
            alignas(32) float out[8] = {};
            voiceSource(voice, level, c.polarity, out);
            EXPECT_NEAR(out[0], c.lane0, 1e-6f);
            EXPECT_NEAR(out[3], c.lane3, 1e-6f);

            // Within the step the value is kept, whatever the modulator does meanwhile.
            lfo.getOutput()[0] = -5.0f;
            lfo.clearEvaluated();
            alignas(32) float again[8] = {};
            voiceSource(voice, level, c.polarity, again);
            EXPECT_EQ(again[0], out[0]);
        }
    }
}

TEST_F(PartEngineTest, MidiThroughTheQueueReachesVoicesControllersAndParameters)
{
    prepare();
    play(60, 90);
    push(0xB0, 7, 127);  // volume
    push(0xB0, 10, 0);   // pan
    push(0xB0, 1, 127);  // modulation wheel
    push(0xD0, 0, 0);    // channel pressure
    renderStep();

    ASSERT_EQ(activeVoices().size(), 1u);
    Voice& voice = part.getVoice(*activeVoices().begin());
    EXPECT_EQ(voice.getState(), Voice::Playing);
    EXPECT_EQ(voice.getNote().getKey(), 60);
    EXPECT_EQ(voice.getNote().getVelocity(), 90);
    EXPECT_EQ(part.getPartNote().getKey(), 60);
    EXPECT_TRUE(part.isSounding(voice.getIndex()));
    // Volume and pan arrive as parameter values: 127 becomes full level and 0 becomes hard left.
    // The wheel and pressure records run from -1 to 1, so pressure 0 reads -1. Their ramps are
    // checked at the end, where the new value is reached.
    EXPECT_NEAR(part.getParams().outputLevel.getValue(), 1.0f, 1e-6f);
    EXPECT_NEAR(part.getParams().pan.getValue(), -1.0f, 1e-6f);
    EXPECT_NEAR(part.getModWheelRecord().getRamp().getEnd(), 1.0f, 1e-6f);
    EXPECT_NEAR(part.getChannelPressureRecord().getRamp().getEnd(), -1.0f, 1e-6f);

    push(0x80, 60, 30);
    renderStep();
    // Released; an envelope with nothing left to release may end the voice in the same step.
    EXPECT_NE(voice.getState(), Voice::Playing);
    EXPECT_EQ(voice.getNote().getReleaseVelocity(), 30);
}

// The render skips its walk for pending events while every voice just plays on; a note-off that
// the pedal holds back must still arrive at the step after the pedal goes up, with no other MIDI.
TEST_F(PartEngineTest, ANoteOffHeldBackByThePedalArrivesWhenThePedalGoesUp)
{
    prepare();
    play(62);
    push(0xB0, 64, 127);
    renderStep();
    push(0x80, 62, 64);
    renderStep();
    // A step with no events at all: the note-off has already been taken from the queue, and the
    // part has to remember it while the pedal is down.
    renderStep();
    ASSERT_EQ(activeVoices().size(), 1u);
    const Voice& voice = part.getVoice(*activeVoices().begin());
    EXPECT_EQ(voice.getState(), Voice::Playing);
    push(0xB0, 64, 0);
    renderStep();
    EXPECT_NE(voice.getState(), Voice::Playing);
}

TEST_F(PartEngineTest, SharedModEnvelopeIsReleasedOnceNoVoiceHoldsANote)
{
    prepare();                                             // "ModEnv" runs shared ("Mono Run") by default
    part.getParams().modEnv.looping.setValue(0, &s_plainChange);  // a looping one waits for its sustain stage
    play(60);
    play(64);
    renderStep();
    push(0x80, 60, 64);
    renderStep();
    // One of two notes is still held, so the envelope they share has to go on; only the second
    // note-off may release it.
    EXPECT_FALSE(part.getModEnv().getCore().isReleasing());
    push(0x80, 64, 64);
    renderStep();
    EXPECT_TRUE(part.getModEnv().getCore().isReleasing());

    // "Poly Reset": each voice releases its own envelope with its note.
    part.getParams().modEnv.getAmpScaling().voiceMode.setValue(2, &s_plainChange);
    // The mode was changed without a prepare(), so the masks are brought up to date before the
    // next note starts.
    part.updateModSourceMasks();
    play(67);
    renderStep();
    // Takes the newest voice from the end of the active order, since the earlier notes may still
    // be active in their release and the lowest index could be one of them.
    Voice& voice = part.getVoice(part.getAllocator().getActiveOrder().back());
    ASSERT_EQ(&voice.getModulator(2), &voice.getModEnv());
    EXPECT_FALSE(voice.getModEnv().getCore().isReleasing());
    push(0x80, 67, 64);
    renderStep();
    EXPECT_TRUE(voice.getModEnv().getCore().isReleasing());
}

TEST_F(PartEngineTest, KillAllVoicesStopsEveryVoiceAtOnce)
{
    prepare();
    play(60);
    play(62);
    renderStep();
    const std::set<int> playing = activeVoices();
    ASSERT_EQ(playing.size(), 2u);
    struct Notifier : EditorNotifier
    {
        int voicesChangedCalls = 0;
        void processingStarted() override {}
        void processingStopped() override {}
        void blockOutput(int, int, float* const*) override {}
        void partStepOutput() override {}
        void midiActivity() override {}
        void voicesChanged() override { ++voicesChangedCalls; }
    } notifier;
    // Attached only after the notes have started, so the count covers killAllVoices() alone: one
    // call for the two voices together, not one for each.
    part.setEditorNotifier(&notifier);
    part.killAllVoices();
    EXPECT_EQ(notifier.voicesChangedCalls, 1);
    // The notifier is a local of this test while the part lives on until the fixture is destroyed,
    // so the pointer is taken back first.
    part.setEditorNotifier(nullptr);
    EXPECT_TRUE(part.getAllocator().getActiveOrder().empty());
    for (int i : playing) {
        // No step is rendered after the kill, so the voices must be off at once, without a
        // release.
        EXPECT_EQ(part.getVoice(i).getState(), Voice::Off);
        EXPECT_FALSE(part.isSounding(i));
    }
}

}  // namespace
