/*
 * Follows a note from the key event it is built from, through its copy into a voice, a legato
 * change and its release, back to the empty state. Other tests check what is derived from its
 * fields, the unison value, spread and frequency, and when a ramp record counts as constant. Built
 * notes draw their alternating bit from a sequence shared by the process, so the tests compare the
 * bits of two notes and expect no fixed value.
 */
#include "synth/voice/Note.h"
#include "synth/modulation/RampRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A note only refers to its modulation state; these stand in for two of them.
alignas(32) unsigned char s_stateStorage[2][64];
// The tests only compare these addresses, so the bytes behind them need not form a real state.
Synth::VoiceModState* const s_pFirstState = reinterpret_cast<Synth::VoiceModState*>(s_stateStorage[0]);
Synth::VoiceModState* const s_pSecondState = reinterpret_cast<Synth::VoiceModState*>(s_stateStorage[1]);

using Synth::Note;
using Synth::NoteEvent;
using Synth::NoteOffEvent;

// Empty means 255 in the channel, key and both velocities, but a unison of one voice at index 0.
// The alternating bit is 0 too, so clear() must not keep the bit the note was built with.
void expectEmpty(const Note& note)
{
    EXPECT_TRUE(note.isEmpty());
    EXPECT_EQ(note.getChannel(), 255);
    EXPECT_EQ(note.getKey(), 255);
    EXPECT_EQ(note.getVelocity(), 255);
    EXPECT_EQ(note.getReleaseVelocity(), 255);
    EXPECT_EQ(note.getStartKind(), Note::StartKind::New);
    EXPECT_EQ(note.getUnisonIndex(), 0);
    EXPECT_EQ(note.getUnisonCount(), 1);
    EXPECT_EQ(note.getAlternatingBit(), 0);
    EXPECT_EQ(note.getModState(), nullptr);
}

TEST(Note, BuiltFromAnEventAndClearedToEmpty)
{
    expectEmpty(Note());

    // Channel, key, velocity, start kind, unison place and state all differ from their empty
    // values, so a field that clear() missed would show.
    Note note(NoteEvent{3, 64, 100}, 1, 2, Note::StartKind::Retrigger, s_pFirstState);
    EXPECT_EQ(note.getChannel(), 3);
    EXPECT_EQ(note.getKey(), 64);
    EXPECT_EQ(note.getVelocity(), 100);
    EXPECT_EQ(note.getReleaseVelocity(), Note::s_notReleased);
    EXPECT_FALSE(note.isReleased());
    EXPECT_EQ(note.getStartKind(), Note::StartKind::Retrigger);
    EXPECT_EQ(note.getUnisonIndex(), 1);
    EXPECT_EQ(note.getUnisonCount(), 2);
    EXPECT_EQ(note.getModState(), s_pFirstState);

    note.clear();
    expectEmpty(note);
}

TEST(Note, SuccessiveBuildsAlternate)
{
    const Note first(NoteEvent{0, 60, 1}, 0, 1, Note::StartKind::New, nullptr);
    const Note second(NoteEvent{0, 60, 1}, 0, 1, Note::StartKind::New, nullptr);
    const Note third(NoteEvent{0, 60, 1}, 0, 1, Note::StartKind::New, nullptr);
    // The first bit depends on how many notes the process has built before, so only its range is
    // known.
    EXPECT_LE(first.getAlternatingBit(), 1);
    EXPECT_EQ(second.getAlternatingBit(), 1 - first.getAlternatingBit());
    EXPECT_EQ(third.getAlternatingBit(), first.getAlternatingBit());
}

TEST(Note, InitTakesEverythingAndLegatoOnlyKeyAndRelease)
{
    Note started(NoteEvent{2, 60, 90}, 1, 3, Note::StartKind::New, s_pFirstState);
    // Released before the copy, so init() has to carry the release velocity over as well.
    started.setRelease(40);

    Note voice;
    voice.init(started);
    EXPECT_EQ(voice.getChannel(), 2);
    EXPECT_EQ(voice.getKey(), 60);
    EXPECT_EQ(voice.getVelocity(), 90);
    EXPECT_EQ(voice.getReleaseVelocity(), 40);
    EXPECT_EQ(voice.getUnisonIndex(), 1);
    EXPECT_EQ(voice.getUnisonCount(), 3);
    // init() copies the bit and draws no new one; the voice stays on its note's side of the
    // alternation.
    EXPECT_EQ(voice.getAlternatingBit(), started.getAlternatingBit());
    EXPECT_EQ(voice.getModState(), s_pFirstState);

    // Differs from the first note in channel, key, velocity, start kind, unison place and state,
    // which shows what legatoUpdate() leaves alone.
    const Note next(NoteEvent{5, 67, 30}, 0, 1, Note::StartKind::Legato, s_pSecondState);
    voice.legatoUpdate(next);
    EXPECT_EQ(voice.getKey(), 67);
    // The new note has no release yet, so the voice's earlier release of 40 is gone and it counts
    // as held again.
    EXPECT_FALSE(voice.isReleased());
    EXPECT_EQ(voice.getChannel(), 2);
    EXPECT_EQ(voice.getVelocity(), 90);
    EXPECT_EQ(voice.getStartKind(), Note::StartKind::New);
    EXPECT_EQ(voice.getUnisonIndex(), 1);
    EXPECT_EQ(voice.getUnisonCount(), 3);
    EXPECT_EQ(voice.getModState(), s_pFirstState);
}

TEST(Note, ReleaseVelocityZeroTakesTheNoteOnVelocity)
{
    Note note(NoteEvent{0, 60, 77}, 0, 1, Note::StartKind::New, nullptr);
    // A note-off velocity of 0 is replaced by the note's own 77. The second call shows that 12 is
    // taken as it is and overwrites the earlier value.
    note.setReleaseVelocity(NoteOffEvent{60, 0});
    EXPECT_EQ(note.getReleaseVelocity(), 77);
    note.setReleaseVelocity(NoteOffEvent{60, 12});
    EXPECT_EQ(note.getReleaseVelocity(), 12);
    EXPECT_TRUE(note.isReleased());
}

TEST(Note, UnisonValuesAndSpreads)
{
    struct Case
    {
        int count, index;
        float value, spread;
    };
    // Values run evenly from 1 down to -1 across a group, and a single voice sits at 0. An index
    // past the group takes the last voice's value but not its spread: index 3 of 2 gives -1 like
    // index 1, yet a spread of 0.9667 and not 0.9.
    const Case cases[] = {
        {1, 0, 0.0f, 1.0f},
        {2, 0, 1.0f, 1.1f},
        {2, 1, -1.0f, 0.9f},
        {3, 0, 1.0f, 1.1f},
        {3, 1, 0.0f, 0.9f},
        {3, 2, -1.0f, 1.0f},
        {4, 0, 1.0f, 1.1f},
        {4, 1, 0.333f, 0.9f},
        {4, 2, -0.333f, 1.0333333f},
        {4, 3, -1.0f, 0.96666664f},
        // Counts outside 1..4 read the 4-voice row; indexes past a group's last voice read the
        // last voice's value, so every note has an answer.
        {0, 1, 0.333f, 0.9f},
        {9, 7, -1.0f, 0.96666664f},
        {2, 3, -1.0f, 0.96666664f},
        {1, 5, 0.0f, 0.96666664f},
    };
    for (const Case& c : cases) {
        const Note note(NoteEvent{0, 60, 100}, static_cast<std::uint8_t>(c.index),
                        static_cast<std::uint8_t>(c.count), Note::StartKind::New, nullptr);
        // Compared exactly, so 0.333f must not become 1/3.
        EXPECT_EQ(note.getUnisonValue(), c.value) << "count " << c.count << ", index " << c.index;
        EXPECT_EQ(note.getUnisonSpread(), c.spread) << "count " << c.count << ", index " << c.index;
    }
}

TEST(Note, FrequencyOfItsKeyByThePartsScale)
{
    const Note a4(NoteEvent{0, 69, 100}, 0, 1, Note::StartKind::New, nullptr);
    EXPECT_FLOAT_EQ(a4.getFrequency(440.0f, 0, 0, 4), 440.0f);
    EXPECT_FLOAT_EQ(a4.getFrequency(440.0f, 12, 0, 0), 880.0f);
    // Scale 1 on key 9 moves four degrees to the ratio 5/4: 440 * 5 / 4 = 550, where 12-EDO would
    // give about 554.4.
    EXPECT_FLOAT_EQ(a4.getFrequency(440.0f, 4, 1, 9), 550.0f);
}

TEST(RampRecord, ConstantUntilAnUpdateMoves)
{
    Synth::RampRecord ramp;
    EXPECT_EQ(ramp.getStart(), -1.0f);
    EXPECT_EQ(ramp.getEnd(), -1.0f);
    EXPECT_TRUE(ramp.isConstant());

    // Only the new start and end are compared; the jump from -1 to 0.5 does not count as movement.
    ramp.update(0.5f, 0.5f);
    EXPECT_TRUE(ramp.isConstant());
    ramp.update(0.5f, 0.6f);
    EXPECT_FALSE(ramp.isConstant());
    EXPECT_EQ(ramp.getStart(), 0.5f);
    EXPECT_EQ(ramp.getEnd(), 0.6f);
    // Once an update has moved, equal ends no longer make the record constant.
    ramp.update(0.6f, 0.6f);
    EXPECT_FALSE(ramp.isConstant());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    Synth::RampRecord voiceRamp(0.0f, 0.0f);
    EXPECT_TRUE(voiceRamp.isConstant());
    // NaN is not equal to itself, so two NaN ends count as movement.
    voiceRamp.update(nan, nan);
    EXPECT_FALSE(voiceRamp.isConstant());
}

}  // namespace
