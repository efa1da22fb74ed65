/*
 * Checks how the modulation sources of a note (random, velocity, key and pressure) get their
 * values and glide between them, with the parameterised tests run in each SIMD build. RampRecord
 * does the gliding. ModValueRecord adds a target and keeps its output both per oversampled frame
 * and per host frame. ModSourceValues holds such values for a voice, which a Note reads through
 * its VoiceModState, while PartNoteValues holds six records for a part. Note events set targets,
 * steps move the vectors, and reads then apply a polarity, so most tests follow that order. The
 * fixture's helpers choose the member function for the build under test.
 */
#include "Parameters/RandomSource.h"
#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "render/StartupTables.h"
#include "synth/modulation/ModSourceValues.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/modulation/RampRecord.h"
#include "synth/part/NoteSlotTable.h"
#include "synth/part/PartNote.h"
#include "synth/part/PartNoteValues.h"
#include "synth/voice/Note.h"
#include "synth/voice/VoiceModState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Synth::ModSourceValues;
using Synth::ModValueRecord;
using Synth::Note;
using Synth::NoteEvent;
using Synth::NoteSlotTable;
using Synth::PartNote;
using Synth::PartNoteValues;
using Synth::RampRecord;
using Synth::VoiceModState;
using Source = ModSourceValues::Source;
using Value = ModSourceValues::Value;

namespace {

// The value of velocity 0. Velocities map as (v - 64) / 63, so 1 gives -1, 64 gives 0 and 127
// gives 1, and velocity 0 lands slightly below -1, at about -1.0159.
constexpr float kVelocityZero = -64.0f / 63.0f;

// The value the next random draw of this thread's engine gives, without drawing it.
float peekRandomValue()
{
    // Drawing from a copy leaves the thread's engine where it was, so the prediction holds only if
    // nothing else draws before the call under test. A draw is scaled by 2^-32 and then stretched
    // to -1..1. The largest draws round up to 2^32 as floats, so 1 itself can come out.
    std::mt19937 copy = randomEngine32();
    return 2.0f * (static_cast<float>(copy()) * 0x1p-32f) - 1.0f;
}

// Each test runs once per build; a build the processor cannot run is skipped (the emulator run,
// without AVX, runs the SSE build only).
class ModValuesAtLevel : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }

    // Frames one step covers: four for level 1, eight for levels 2 and 3. Expected values that
    // depend on the step length must use this rather than a fixed number.
    int lanes() const { return GetParam() == 1 ? 4 : 8; }

    // Fills the vector before stepping, so a step that writes nothing is visible: the fill comes
    // back. The default of 9 lies outside the -1..1 range the ramps here move in.
    std::vector<float> stepRamp(RampRecord& ramp, bool bSettle, float fill = 9.0f)
    {
        alignas(32) float vector[8];
        for (float& v : vector)
            v = fill;
        (ramp.*Synth::pickBuild(GetParam(), &RampRecord::stepSSE, &RampRecord::stepAVX,
                                &RampRecord::stepAVX2))(vector, bSettle);
        return std::vector<float>(vector, vector + lanes());
    }

    // Sub-steps run from 0 to the oversampling factor minus 1 and together make one host step, so
    // callers must pass them in that order.
    void stepRecord(ModValueRecord& record, int subStep)
    {
        (record.*Synth::pickBuild(GetParam(), &ModValueRecord::stepSSE, &ModValueRecord::stepAVX,
                                  &ModValueRecord::stepAVX2))(subStep);
    }

    std::vector<float> readRecord(const ModValueRecord& record, int polarity, bool bStepLevel)
    {
        // Left unset on purpose to be filled by the read; only the first lanes() entries are
        // returned, as the SSE build deals with four.
        float out[8];
        (record.*Synth::pickBuild(GetParam(), &ModValueRecord::getValueSSE, &ModValueRecord::getValueAVX,
                                  &ModValueRecord::getValueAVX2))(polarity, bStepLevel, out);
        return std::vector<float>(out, out + lanes());
    }

    void stepValues(ModSourceValues& values)
    {
        (values.*Synth::pickBuild(GetParam(), &ModSourceValues::stepSSE, &ModSourceValues::stepAVX,
                                  &ModSourceValues::stepAVX2))();
    }

    // Reads through the note rather than from the values object, so it also covers the mapping
    // from source number to value. It asks for the per-frame value, not the step-level one.
    std::vector<float> readNote(const Note& note, int sourceId, int polarity)
    {
        float out[8];
        (note.*Synth::pickBuild(GetParam(), &Note::getSourceValueSSE, &Note::getSourceValueAVX,
                                &Note::getSourceValueAVX2))(sourceId, polarity, false, out);
        return std::vector<float>(out, out + lanes());
    }

    std::vector<float> every(float value) const { return std::vector<float>(lanes(), value); }
    std::vector<float> first(const float* p) const { return std::vector<float>(p, p + lanes()); }
};

// Levels 1, 2 and 3 are the numbers pickBuild and canRun take; the names only make the test output
// readable.
INSTANTIATE_TEST_SUITE_P(Levels, ModValuesAtLevel, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
                         });

TEST_P(ModValuesAtLevel, RampGlidesAtAThousandthPerFrameWithoutOvershoot)
{
    // Lane k of a step from 0 holds (k + 1) * 0.001. The products are written out as literals
    // because the comparison below is exact.
    const float increments[8] = {0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f, 0.008f};
    RampRecord up(0.0f, 0.0f);
    up.setEnd(1.0f);
    EXPECT_FALSE(up.isConstant());
    const std::vector<float> first = stepRamp(up, true);
    for (int k = 0; k < lanes(); ++k)
        EXPECT_EQ(first[k], increments[k]) << "lane " << k;
    // The last lane becomes the start of the next step, which keeps the glide continuous: 0.004
    // after an SSE step, 0.008 after an AVX one.
    EXPECT_EQ(up.getStart(), increments[lanes() - 1]);
    EXPECT_FALSE(up.isConstant());

    RampRecord down(0.5f, 0.5f);
    down.setEnd(-0.5f);
    EXPECT_EQ(stepRamp(down, true)[0], 0.5f - 0.001f);

    // Close to the end, every lane past it holds the end, and so does the start.
    RampRecord nearly(0.9995f, 1.0f);
    // Lane 0 would already reach 1.0005, so the clamp to the end applies from the first lane on.
    EXPECT_EQ(stepRamp(nearly, true), every(1.0f));
    EXPECT_EQ(nearly.getStart(), 1.0f);
    // Arrived: one more step writes the value and marks it constant; then steps leave it alone.
    EXPECT_EQ(stepRamp(nearly, true), every(1.0f));
    // Arriving and being marked constant are two separate steps: the flag is set by a step that
    // begins at the end value, after that value has filled the whole vector.
    EXPECT_TRUE(nearly.isConstant());
    // The fill survives, so a constant ramp does not touch the vector. Whoever owns the vector
    // must keep its contents from the settling step.
    EXPECT_EQ(stepRamp(nearly, true, 9.0f), every(9.0f));
}

TEST_P(ModValuesAtLevel, ARampFromMinusOneToOneTakesTwoThousandFrames)
{
    // A default ramp starts at -1, which makes this the full bipolar distance of 2.
    RampRecord ramp;
    ramp.setEnd(1.0f);
    int frames = 0;
    // The frame limit ends the loop if the ramp never arrives, so a broken ramp fails the test
    // instead of hanging it.
    while (ramp.getStart() != ramp.getEnd() && frames < 10000) {
        stepRamp(ramp, true);
        frames += lanes();
    }
    // 2 / 0.001 frames, give or take the rounding of the float sums.
    EXPECT_NEAR(frames, 2000, lanes());
}

TEST_P(ModValuesAtLevel, OversampledRecordSettlesOnlyInTheLastSubStep)
{
    // The record follows this variable instead of copying its value, so it has to be a named
    // object that outlives the record.
    const std::uint8_t factor = 2;
    ModValueRecord record(factor);
    record.setTarget(-1.0f);  // where it already is: still constant
    EXPECT_TRUE(record.getRamp().isConstant());
    // Only 0.001 away from -1, a single frame's increment, so one step is enough to arrive.
    record.setTarget(-0.999f);
    stepRecord(record, 1);  // glides the rest of the way in the host step's last sub-step
    EXPECT_EQ(record.getRamp().getStart(), -0.999f);
    EXPECT_FALSE(record.getRamp().isConstant());
    stepRecord(record, 0);  // arrived, but only the last sub-step may mark it
    EXPECT_FALSE(record.getRamp().isConstant());
    stepRecord(record, 1);
    EXPECT_TRUE(record.getRamp().isConstant());
    EXPECT_EQ(first(record.getVector(0)), every(-0.999f));
}

// With a factor of f, host frame j is oversampled frame j * f. For factor 3 and four lanes these
// are frames 0, 3, 6 and 9, taken from sub-steps 0, 0, 1 and 2, so the sub-steps do not contribute
// equally.
TEST_P(ModValuesAtLevel, StepLevelVectorPicksTheHostFramesOfEachSubStep)
{
    for (const int f : {2, 3, 4}) {
        const std::uint8_t factor = static_cast<std::uint8_t>(f);
        ModValueRecord record(factor);
        // The step-level vector is filled only while a per-step use is counted, so the use has to
        // begin before the first sub-step.
        record.changeUse(true, ModValueRecord::s_perStep);
        // A distant target keeps the ramp moving through all frames, at most 32 of them, so each
        // frame has its own value and a wrong pick shows.
        record.setTarget(1.0f);
        std::vector<float> oversampled;
        for (int w = 0; w < f; ++w) {
            stepRecord(record, w);
            const std::vector<float> frames = first(record.getVector(0));
            oversampled.insert(oversampled.end(), frames.begin(), frames.end());
        }
        for (int j = 0; j < lanes(); ++j)
            EXPECT_EQ(record.getVector(1)[j], oversampled[j * f]) << "factor " << f << ", host frame " << j;
        // The step-level flag selects vector 1, the host-rate one; without it the read returns
        // vector 0, which by now holds the frames of the last sub-step.
        EXPECT_EQ(readRecord(record, 0, true), first(record.getVector(1))) << "factor " << f;
        EXPECT_EQ(readRecord(record, 0, false), first(record.getVector(0))) << "factor " << f;
    }
}

TEST_P(ModValuesAtLevel, StepLevelVectorOnlyWhileReadPerStepAndOversampled)
{
    // Not const, because the test changes it later to show that the record sees the new factor at
    // its next read.
    std::uint8_t factor = 2;
    ModValueRecord record(factor);
    record.changeUse(true, ModValueRecord::s_perSample);
    record.setTarget(0.0f);
    stepRecord(record, 0);
    stepRecord(record, 1);
    // The ramp has moved off -1 by now, but with only a per-sample use counted the host-rate
    // vector still holds its initial value.
    EXPECT_EQ(first(record.getVector(1)), every(-1.0f));

    // Without oversampling the per-frame vector is the host-rate one.
    factor = 1;
    EXPECT_EQ(readRecord(record, 0, true), first(record.getVector(0)));
}

// Polarity 0 returns the value v as it is, 1 returns 0.5 * v + 0.5, and 2 returns its absolute
// value. The initial -1 therefore reads as -1, 0 and 1.
TEST_P(ModValuesAtLevel, PolarityOfARecordsValue)
{
    const std::uint8_t factor = 1;
    ModValueRecord record(factor);
    EXPECT_EQ(readRecord(record, 0, false), every(-1.0f));
    EXPECT_EQ(readRecord(record, 1, false), every(0.0f));
    EXPECT_EQ(readRecord(record, 2, false), every(1.0f));
    record.setTarget(0.5f);
    // From -1 to 0.5 takes about 1500 frames, or 375 SSE steps, so 1000 steps end well after
    // arrival and the exact comparison holds.
    for (int i = 0; i < 1000; ++i)
        stepRecord(record, 0);
    EXPECT_EQ(readRecord(record, 1, false), every(0.75f));
}

TEST_P(ModValuesAtLevel, ReleasedNoteValuesGlideToTheirNoteOffValues)
{
    NoteSlotTable table;
    ModSourceValues values(table);
    values.noteOn(0, 60, 127);
    const float randomOn = values.getRandomOn();
    // A note-on sets the vectors at once, without a glide, so they can be read before any step.
    EXPECT_EQ(first(values.getVector(Source::Random)), every(randomOn));
    EXPECT_EQ(first(values.getVector(Source::Velocity)), every(1.0f));
    // Held, nothing moves: the steps settle and then skip until the note-off.
    for (int i = 0; i < 3; ++i)
        stepValues(values);
    EXPECT_EQ(first(values.getVector(Source::Velocity)), every(1.0f));

    // Has to come directly before the note-off, which makes the draw being predicted.
    const float randomOff = peekRandomValue();
    values.noteOff(0);
    // The targets move; the vectors and the starts stay until the render steps.
    EXPECT_EQ(values.getRamp(Source::Velocity).getStart(), 1.0f);
    EXPECT_EQ(values.getRamp(Source::Velocity).getEnd(), kVelocityZero);
    EXPECT_EQ(first(values.getVector(Source::Velocity)), every(1.0f));

    stepValues(values);
    EXPECT_EQ(values.getVector(Source::Velocity)[0], 1.0f - 0.001f);
    // The note-off velocity starts from 0, not from the note-on velocity, so its first frame is
    // one increment below 0.
    EXPECT_EQ(values.getVector(Source::VelocityOff)[0], -0.001f);
    // The longest possible glide here, from 1 to -64/63, needs about 2016 frames; 3000 steps cover
    // at least 12000.
    for (int i = 0; i < 3000; ++i)
        stepValues(values);
    EXPECT_EQ(first(values.getVector(Source::RandomOff)), every(randomOff));
    EXPECT_EQ(first(values.getVector(Source::Random)), every(randomOff));
    EXPECT_EQ(first(values.getVector(Source::VelocityOff)), every(kVelocityZero));
    EXPECT_EQ(first(values.getVector(Source::Velocity)), every(kVelocityZero));
    EXPECT_TRUE(values.getRamp(Source::Velocity).isConstant());
    // "? On" and "Vel On" keep their note-on values for the whole note.
    EXPECT_EQ(values.getRandomOn(), randomOn);
    EXPECT_EQ(values.getVelocityOn(), 1.0f);
}

TEST_P(ModValuesAtLevel, VoiceNoteSourceValues)
{
    NoteSlotTable table;
    VoiceModState state(table);
    // A reference into the state, so note events and steps made through it are what the note
    // reads.
    ModSourceValues& values = state.getValues();
    const Note note(NoteEvent{0, 64, 100}, 1, 3, Note::StartKind::New, &state);

    // Before the note-on the state has no key: every source but "Uni #" is 0, without polarity.
    for (int id = 8; id <= 16; ++id)
        EXPECT_EQ(readNote(note, id, 1), every(0.0f)) << "source " << id;
    // This source comes from the note's own constructor arguments and needs no key: the pair 1, 3
    // gives the bipolar value 0, which reads as 0.5 here, and the pair 0, 2 below gives 1.
    EXPECT_EQ(readNote(note, 17, 1), every(0.5f));
    const Note stateless(NoteEvent{0, 64, 100}, 0, 2, Note::StartKind::New, nullptr);
    EXPECT_EQ(readNote(stateless, 11, 0), every(0.0f));
    EXPECT_EQ(readNote(stateless, 17, 0), every(1.0f));

    // Velocity 1 here differs from the 100 in the note's event, so reading -1 from source 14
    // proves the value comes from the state. The event's velocity would give 36/63.
    values.noteOn(0, 64, 1);
    values.noteOff(127);
    stepValues(values);
    const float velocityOn = -1.0f;
    EXPECT_EQ(readNote(note, 9, 0), every(values.getRandomOn()));
    EXPECT_EQ(readNote(note, 14, 0), every(velocityOn));
    EXPECT_EQ(readNote(note, 14, 2), every(std::fabs(velocityOn)));
    EXPECT_EQ(readNote(note, 10, 0), first(values.getVector(Source::RandomOff)));
    EXPECT_EQ(readNote(note, 11, 0), first(values.getVector(Source::Random)));
    EXPECT_EQ(readNote(note, 15, 0), first(values.getVector(Source::VelocityOff)));
    EXPECT_EQ(readNote(note, 16, 0), first(values.getVector(Source::Velocity)));
    // One step after the note-off the release velocity has moved from 0 to 0.001, and the current
    // velocity from -1 to -0.999.
    EXPECT_EQ(readNote(note, 15, 0)[0], 0.001f);
    EXPECT_FLOAT_EQ(readNote(note, 16, 1)[0], 0.5f * (velocityOn + 0.001f) + 0.5f);
    EXPECT_EQ(readNote(note, 12, 0), every(Synth::StartupTables::s_keyLin[64]));
    EXPECT_EQ(readNote(note, 13, 0), every(Synth::StartupTables::s_keyExp[64]));
    // Key 64 gives 2 * 64 / 127 - 1 = 1/127 on the linear scale; the exponential one gives
    // 0.0000620, which equals the square of 1/127.
    EXPECT_NEAR(readNote(note, 12, 0)[0], 0.0078740f, 1e-7f);
    EXPECT_NEAR(readNote(note, 13, 0)[0], 0.0000620f, 1e-7f);
    EXPECT_EQ(readNote(note, 17, 0), every(0.0f));
    // No key of the table holds a slot, so there is no key pressure: 0, the middle of a
    // monopolar routing.
    EXPECT_EQ(readNote(note, 8, 0), every(0.0f));
    EXPECT_EQ(readNote(note, 8, 1), every(0.5f));
    EXPECT_EQ(readNote(note, 8, 2), every(0.0f));

    // Both notes share a state whose key is 64, yet they read the ends of the scales, so the key
    // sources follow the note's own key.
    const Note low(NoteEvent{0, 0, 100}, 0, 1, Note::StartKind::New, &state);
    const Note high(NoteEvent{0, 127, 100}, 0, 1, Note::StartKind::New, &state);
    EXPECT_EQ(readNote(low, 12, 0), every(-1.0f));
    EXPECT_EQ(readNote(low, 13, 0), every(-1.0f));
    EXPECT_EQ(readNote(high, 12, 0), every(1.0f));
    EXPECT_EQ(readNote(high, 13, 0), every(1.0f));
}

TEST_P(ModValuesAtLevel, StepLevelPressureTakesThePolarityToo)
{
    const std::uint8_t factor = 2;
    const NoteSlotTable table(factor);
    alignas(32) float out[8];
    for (int polarity = 0; polarity < 3; ++polarity) {
        (table.*Synth::pickBuild(GetParam(), &NoteSlotTable::getPressureSSE, &NoteSlotTable::getPressureAVX,
                                 &NoteSlotTable::getPressureAVX2))(64, polarity, true, out);
        for (int j = 0; j < lanes(); ++j) {
            // The expectation starts from the table's own pressure, so the check covers the
            // polarity whatever that pressure is.
            const float v = table.getStepPressure()[j];
            EXPECT_EQ(out[j], polarity == 0 ? v : polarity == 1 ? 0.5f * v + 0.5f : std::fabs(v)) << polarity;
        }
    }
}

TEST(ModSourceValues, BeforeTheFirstNoteEveryVectorReadsMinusOne)
{
    NoteSlotTable table;
    const ModSourceValues values(table);
    for (const Source source : {Source::RandomOff, Source::Random, Source::VelocityOff, Source::Velocity})
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(values.getVector(source)[k], -1.0f);
    // 255 marks "no key"; it lies outside the MIDI key range of 0 to 127.
    EXPECT_EQ(values.getKey(), 255);
    EXPECT_EQ(&values.getOwner(), &table);
}

TEST(ModSourceValues, NoteOnAndNoteOffValues)
{
    struct Case
    {
        int velocity;
        float value;
    };
    // Each velocity is used for both the note-on and the note-off, which must map it the same way.
    for (const Case c : {Case{0, kVelocityZero}, Case{64, 0.0f}, Case{127, 1.0f}, Case{1, -1.0f}}) {
        NoteSlotTable table;
        ModSourceValues values(table);
        const float randomOn = peekRandomValue();
        values.noteOn(3, 61, static_cast<std::uint8_t>(c.velocity));
        EXPECT_EQ(values.getKey(), 61);
        EXPECT_EQ(values.getRandomOn(), randomOn);
        EXPECT_GE(randomOn, -1.0f);
        EXPECT_LE(randomOn, 1.0f);
        EXPECT_FLOAT_EQ(values.getVelocityOn(), c.value) << "velocity " << c.velocity;
        EXPECT_EQ(values.getValue(Value::RandomOn), randomOn);
        EXPECT_EQ(values.getValue(Value::VelocityOn), values.getVelocityOn());
        // "? Off" and "Vel Off" are 0 until the note-off; "?" and "Vel" start at the note-on values.
        EXPECT_EQ(values.getValue(Value::RandomOff), 0.0f);
        EXPECT_EQ(values.getValue(Value::VelocityOff), 0.0f);
        EXPECT_EQ(values.getVector(Source::RandomOff)[7], 0.0f);
        EXPECT_EQ(values.getVector(Source::Random)[7], randomOn);
        EXPECT_EQ(values.getVector(Source::Velocity)[7], values.getVelocityOn());

        const float randomOff = peekRandomValue();
        values.noteOff(static_cast<std::uint8_t>(c.velocity));
        EXPECT_EQ(values.getValue(Value::RandomOff), randomOff);
        // The current random value glides to the same draw that the release value takes: one
        // note-off makes one draw for both.
        EXPECT_EQ(values.getRamp(Source::Random).getEnd(), randomOff);
        EXPECT_FLOAT_EQ(values.getValue(Value::VelocityOff), c.value);
        EXPECT_EQ(values.getRamp(Source::Velocity).getEnd(), values.getValue(Value::VelocityOff));

        // A reset drops the key and sets the note-on values to 0.
        values.reset();
        EXPECT_EQ(values.getKey(), 255);
        EXPECT_EQ(values.getRandomOn(), 0.0f);
        EXPECT_EQ(values.getVelocityOn(), 0.0f);
    }
    // Exact, unlike the comparisons above: the scale is the float nearest 1/63, and the product
    // must be formed from it.
    EXPECT_EQ(ModSourceValues::velocityValue(0), -64.0f * 0.015873017f);
}

TEST(PartNoteValues, NoteOnAndNoteOffSetTheTargetsOfTheirRecords)
{
    NoteSlotTable table;
    const std::uint8_t factor = 1;
    PartNoteValues values(table, factor);
    EXPECT_EQ(values.getLastKey(), 255);
    for (int i = 0; i < PartNoteValues::s_recordCount; ++i) {
        EXPECT_EQ(values.getRecord(i).getRamp().getEnd(), -1.0f);
        EXPECT_EQ(values.getRecord(i).getVector(0)[0], -1.0f);
    }

    values.noteOn(70, 0.25f, 0.5f);
    EXPECT_EQ(values.getLastKey(), 70);
    EXPECT_EQ(table.getCurrentKey(), 70);
    // Records 0 to 2 are random at note-on, at note-off and current; 3 to 5 are the same for
    // velocity. A note-on sets the first and the last of each three and leaves the note-off
    // record's target alone.
    const float afterNoteOn[6] = {0.25f, -1.0f, 0.25f, 0.5f, -1.0f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(values.getRecord(i).getRamp().getEnd(), afterNoteOn[i]) << "record " << i;
        // Only the ends move: the part's records glide at a note-on too, where a voice's values
        // jump.
        EXPECT_EQ(values.getRecord(i).getRamp().getStart(), -1.0f) << "record " << i;
    }

    values.noteOff(-0.75f, 0.125f);
    // The note-off sets the note-off and the current records, so records 0 and 3 keep their
    // note-on targets.
    const float afterNoteOff[6] = {0.25f, -0.75f, -0.75f, 0.5f, 0.125f, 0.125f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(values.getRecord(i).getRamp().getEnd(), afterNoteOff[i]) << "record " << i;
    // The last key outlives the release.
    EXPECT_EQ(values.getLastKey(), 70);
}

TEST(PartNoteValues, SourceUseCountsReachTheRecordOfTheirSource)
{
    NoteSlotTable table;
    const std::uint8_t factor = 2;
    PartNoteValues values(table, factor);
    // Sources 9 to 11 map to records 0 to 2 and sources 14 to 16 to records 3 to 5. The others
    // have no record, shown by -1 and a null pointer from findRecord.
    const int records[18] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, -1, -1, 3, 4, 5, -1};
    for (int id = 0; id < 18; ++id) {
        EXPECT_EQ(PartNoteValues::recordIndex(id), records[id]) << "source " << id;
        EXPECT_EQ(values.findRecord(id), records[id] < 0 ? nullptr : &values.getRecord(records[id]));
    }

    // Uses are counted, not flagged: two begun and one ended on source 11 leave one. Per-sample
    // and per-step uses have separate counts.
    values.changeUse(true, 11, ModValueRecord::s_perStep);
    values.changeUse(true, 11, ModValueRecord::s_perStep);
    values.changeUse(true, 16, ModValueRecord::s_perSample);
    values.changeUse(true, 12, ModValueRecord::s_perSample);  // "KeyLin": no record, nothing counted
    values.changeUse(false, 11, ModValueRecord::s_perStep);
    EXPECT_EQ(values.getRecord(2).getUseCount(ModValueRecord::s_perStep), 1);
    EXPECT_EQ(values.getRecord(2).getUseCount(ModValueRecord::s_perSample), 0);
    EXPECT_EQ(values.getRecord(5).getUseCount(ModValueRecord::s_perSample), 1);
    for (const int i : {0, 1, 3, 4}) {
        EXPECT_EQ(values.getRecord(i).getUseCount(ModValueRecord::s_perSample), 0);
        EXPECT_EQ(values.getRecord(i).getUseCount(ModValueRecord::s_perStep), 0);
    }
}

TEST(PartNote, FollowsTheDeliveredNotesValues)
{
    NoteSlotTable table;
    const std::uint8_t factor = 1;
    PartNote partNote(table, factor);
    EXPECT_TRUE(partNote.isEmpty());

    VoiceModState state(table);
    // The state must have had its note-on before the part takes the note, because init copies the
    // targets from the state's values.
    state.getValues().noteOn(0, 62, 127);
    const Note delivered(NoteEvent{0, 62, 127}, 0, 1, Note::StartKind::New, &state);
    partNote.init(delivered);
    const PartNoteValues& values = partNote.getValues();
    EXPECT_EQ(partNote.getKey(), 62);
    EXPECT_EQ(values.getLastKey(), 62);
    EXPECT_EQ(table.getCurrentKey(), 62);
    EXPECT_EQ(values.getRecord(0).getRamp().getEnd(), state.getValues().getRandomOn());
    EXPECT_EQ(values.getRecord(3).getRamp().getEnd(), 1.0f);

    // Taking the note's release: the note-off values become the targets.
    state.getValues().noteOff(64);
    Note released = delivered;
    released.setRelease(64);
    partNote.legatoUpdate(released);
    EXPECT_EQ(partNote.getReleaseVelocity(), 64);
    EXPECT_EQ(values.getRecord(1).getRamp().getEnd(), state.getValues().getValue(Value::RandomOff));
    EXPECT_EQ(values.getRecord(4).getRamp().getEnd(), 0.0f);
    EXPECT_EQ(values.getRecord(5).getRamp().getEnd(), 0.0f);

    // A voice's note keeps no values of its own: starting one leaves the part's values alone.
    PartNote other(table, factor);
    Note voiceNote;
    voiceNote.init(Note(NoteEvent{0, 40, 1}, 0, 1, Note::StartKind::New, &state));
    EXPECT_EQ(table.getCurrentKey(), 62);
    // A note without a modulation state has no values to take.
    other.init(Note());
    // With no state to read, the part's values remain as constructed, with no last key.
    EXPECT_EQ(other.getValues().getLastKey(), 255);
}

}  // namespace
