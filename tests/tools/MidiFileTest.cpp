/*
 * Builds small MIDI files in memory, byte by byte, and checks the events, times and tempo map that
 * the parser makes of them. `track` puts a chunk head before the raw events, and `join` sets such
 * chunks behind a `header`, so a test spells out only its event bytes. Expected times follow from
 * ticks, division and tempo, worked out by hand. Damaged files must end in an exception, and the
 * tempo map is also tested by itself.
 */
#include "vsthost/midi/MidiFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VstHost;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The track count goes into the low byte only, so it must stay below 256. The division is split
// high byte first: 480 becomes 0x01, 0xE0.
Bytes header(int format, int tracks, int division)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            static_cast<std::uint8_t>(format),
            0,
            static_cast<std::uint8_t>(tracks),
            static_cast<std::uint8_t>(division >> 8),
            static_cast<std::uint8_t>(division & 0xFF)};
}

// The length is taken from the body and written in two of its four bytes, so a body may have at
// most 65535 bytes.
Bytes track(const Bytes& body)
{
    Bytes t = {'M',
               'T',
               'r',
               'k',
               0,
               0,
               static_cast<std::uint8_t>(body.size() >> 8),
               static_cast<std::uint8_t>(body.size() & 0xFF)};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(MidiFile, TypeZeroWithRunningStatusAndTempoChange)
{
    // 480 ticks per quarter; 120 BPM, then 60 BPM from tick 960.
    Bytes body = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo 500000 us
        0x00, 0x90, 60,   100,                           // note on at 0
        0x83, 0x60, 60,   0,                             // running status, tick 480: note on velocity 0
        0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 960: tempo 1000000 us
        0x83, 0x60, 0xB0, 7,    99,                      // tick 1440: controller
        0x00, 0xF0, 0x02, 0x01, 0xF7,                    // a sysex is read past
        0x00, 0xC0, 5,                                   // program change, one data byte
        0x00, 0xFF, 0x2F, 0x00,
    };
    MidiFile midi = MidiFile::parse(join({header(0, 1, 480), track(body)}));
    // Two notes, the controller and the program change; tempo, sysex and end of track yield no
    // events. The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter.
    ASSERT_EQ(midi.events.size(), 4u);
    EXPECT_DOUBLE_EQ(midi.events[0].seconds, 0.0);
    // A note on with velocity 0 stays as it is and is not turned into a note off.
    EXPECT_EQ(midi.events[1].bytes, (std::array<std::uint8_t, 3>{0x90, 60, 0}));
    EXPECT_DOUBLE_EQ(midi.events[1].seconds, 0.5);
    EXPECT_DOUBLE_EQ(midi.events[2].seconds, 2.0);  // 1 s to tick 960, then a quarter at 60 BPM
    // The missing second data byte is filled with 0.
    EXPECT_EQ(midi.events[3].bytes, (std::array<std::uint8_t, 3>{0xC0, 5, 0}));
    EXPECT_DOUBLE_EQ(midi.tempoMap.bpmAtSeconds(0.9), 120.0);
    EXPECT_DOUBLE_EQ(midi.tempoMap.bpmAtSeconds(1.5), 60.0);
    // Two quarters in the first second at 120 BPM, then half a second at 60 BPM adds 0.5.
    EXPECT_DOUBLE_EQ(midi.tempoMap.quarterNotesAtSeconds(1.5), 2.5);
}

TEST(MidiFile, TypeOneTakesTheTempoMapFromAnyTrackAndMergesInTrackOrder)
{
    Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 us: 240 BPM
                       0x00, 0xFF, 0x2F, 0x00};
    Bytes first = {0x60, 0x91, 62, 80, 0x00, 0xFF, 0x2F, 0x00};   // tick 96
    Bytes second = {0x60, 0x92, 64, 80, 0x00, 0xFF, 0x2F, 0x00};  // tick 96 too
    MidiFile midi = MidiFile::parse(join({header(1, 3, 96), track(conductor), track(first), track(second)}));
    ASSERT_EQ(midi.events.size(), 2u);
    // Tick 96 is one quarter, 0.25 s at 240 BPM, though the tempo stands in a track without notes.
    EXPECT_DOUBLE_EQ(midi.events[0].seconds, 0.25);
    // Both notes fall on the same tick, so only the track order decides which comes first.
    EXPECT_EQ(midi.events[0].bytes[0], 0x91);
    EXPECT_EQ(midi.events[1].bytes[0], 0x92);
}

TEST(MidiFile, FileWithoutTempoEventsKeepsTheDefaultTempo)
{
    Bytes body = {0x60, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};  // tick 96: one quarter
    MidiFile standard = MidiFile::parse(join({header(0, 1, 96), track(body)}));
    EXPECT_DOUBLE_EQ(standard.events[0].seconds, 0.5);
    // The second argument replaces the default of 120 BPM for files that set no tempo.
    MidiFile slow = MidiFile::parse(join({header(0, 1, 96), track(body)}), 60.0);
    EXPECT_DOUBLE_EQ(slow.events[0].seconds, 1.0);
    EXPECT_DOUBLE_EQ(slow.tempoMap.bpmAtSeconds(0.0), 60.0);
}

TEST(MidiFile, SmpteDivisionTimesByFrames)
{
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    Bytes body = {0x87, 0x68, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};  // tick 1000
    // The high byte 0xE7 is -25 as a signed byte, the frame rate; 0x28 is 40 ticks. The delta 0x87
    // 0x68 is 7 * 128 + 104 = 1000.
    MidiFile midi = MidiFile::parse(join({header(0, 1, 0xE728), track(body)}));
    ASSERT_EQ(midi.events.size(), 1u);
    EXPECT_DOUBLE_EQ(midi.events[0].seconds, 1.0);
}

TEST(MidiFile, DamagedFilesAreRefusedWithAReason)
{
    Bytes good = join({header(0, 1, 96), track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00})});
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The track still announces 8 bytes but only 3 are left, ending inside the note on.
    Bytes truncated(good.begin(), good.end() - 5);
    Bytes noStatus = join({header(0, 1, 96), track({0x00, 60, 100})});
    // Four bytes with the top bit set call for a fifth, and a MIDI file's number may have four at
    // most.
    Bytes longNumber = join({header(0, 1, 96), track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})});
    Bytes statusAsData = join({header(0, 1, 96), track({0x00, 0x90, 0x90, 1})});
    Bytes missingTrack = header(1, 2, 96);
    // Well formed apart from its type, so the type alone must cause the refusal.
    Bytes typeTwo = join({header(2, 1, 96), track({0x00, 0xFF, 0x2F, 0x00})});
    const Case cases[] = {
        {"empty", {}},
        {"not a MIDI file", Bytes(20, 'x')},
        {"truncated", truncated},
        {"data byte without status", noStatus},
        {"five-byte number", longNumber},
        {"status where data was due", statusAsData},
        {"missing track", missingTrack},
        {"type 2", typeTwo},
        {"zero division", header(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(MidiFile::parse(c.bytes), std::runtime_error) << c.what;
}

TEST(TempoMap, ChangesInAnyOrderGiveTheSameMap)
{
    TempoMap forward(120.0, 100), backward(120.0, 100);
    forward.addChange(100, 1'000'000);
    forward.addChange(300, 250'000);
    backward.addChange(300, 250'000);
    backward.addChange(100, 1'000'000);
    for (std::uint64_t tick : {0u, 50u, 100u, 200u, 300u, 700u})
        EXPECT_DOUBLE_EQ(forward.secondsAtTick(tick), backward.secondsAtTick(tick)) << tick;
    // 100 ticks at 120 BPM take 0.5 s, the next 200 at 60 BPM take 2 s; the 400 after them at 240
    // BPM take 1 s.
    EXPECT_DOUBLE_EQ(forward.secondsAtTick(300), 0.5 + 2.0);
    EXPECT_DOUBLE_EQ(forward.secondsAtTick(700), 2.5 + 1.0);
    // Three quarters are done at 2.5 s; the last half second at 240 BPM adds two.
    EXPECT_DOUBLE_EQ(forward.quarterNotesAtSeconds(3.0), 5.0);
}
