/*
 * Exercises how MIDI events reach a part, first one event at a time through the static dispatch
 * routine and then through a queue that parts read step by step. A fake part logs notes, pedal and
 * release calls as text and keeps controller values in fields, so each test compares what arrived
 * with what was expected. The queue tests push events, dispatch them with rising step starts and
 * end the block, which clears the events and rewinds the read positions. The last test swaps in a
 * process-wide tuning library and must put the finder back.
 */
#include "synth/midi/MidiEventQueue.h"
#include "records/PartData.h"
#include "synth/midi/MidiPart.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/tuning/MtsEspClient.h"
#include "synth/tuning/MtsEspLibrary.h"
#include "synth/voice/Note.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Synth;
using Event = MidiEventQueue::Event;

// A part that writes down what the dispatch asks of it.
class FakePart : public MidiPart
{
public:
    PartData data;
    std::vector<std::string> calls;
    // Controllers map to -1..1, so -5 marks a value that no event has written.
    float outputLevel = -5.0f;
    float pan = -5.0f;
    // Stands before the four records because members are initialised in declaration order and
    // their initialisers use it.
    std::uint8_t factor = 1;
    ModValueRecord modWheel{factor}, ctl1{factor}, ctl2{factor}, pressure{factor};

    FakePart()
    {
        for (ModValueRecord* pRecord : {&modWheel, &ctl1, &ctl2, &pressure})
            pRecord->setTarget(-5.0f);
    }

    PartData& getMidiPartData() override { return data; }
    void noteOn(std::uint8_t c, std::uint8_t k, std::uint8_t v) override { log("on", c, k, v); }
    void noteOff(std::uint8_t k, std::uint8_t v) override { log("off", k, v); }
    void polyPressure(std::uint8_t c, std::uint8_t k, std::uint8_t v) override { log("poly", c, k, v); }
    void setSustain(std::uint8_t c, bool bDown) override { log("sustain", c, bDown ? 1 : 0); }
    void releaseAll() override { calls.push_back("releaseAll"); }
    ModValueRecord& getModWheelRecord() override { return modWheel; }
    ModValueRecord& getCtl1Record() override { return ctl1; }
    ModValueRecord& getCtl2Record() override { return ctl2; }
    ModValueRecord& getChannelPressureRecord() override { return pressure; }
    void setOutputLevelFromMidi(float value) override { outputLevel = value; }
    void setPanFromMidi(float value) override { pan = value; }

private:
    // The comma fold appends the arguments from left to right, so log("on", 0, 60, 100) stores "on
    // 0 60 100".
    template <typename... Args> void log(const char* name, Args... args)
    {
        std::string text = name;
        ((text += " " + std::to_string(static_cast<int>(args))), ...);
        calls.push_back(text);
    }
};

// Bypasses the queue, so neither read positions nor due times take part; the event's frame offset
// is simply 0.
void apply(FakePart& part, std::uint8_t status, std::uint8_t d1, std::uint8_t d2)
{
    MidiEventQueue::s_applyEvent(part, Event{status, d1, d2, 0});
}

TEST(MidiEventQueue, NotesHonourChannelRangeAndVelocityZero)
{
    struct Case
    {
        // -1 accepts every channel; otherwise it must equal the low four bits of the status, so 3
        // takes 0x93 and ignores 0x92. Both key bounds are inclusive.
        std::int8_t channel;
        std::uint8_t low, high, status, key, velocity;
        const char* expected;  // "" for ignored
    };
    const Case cases[] = {
        {-1, 0, 127, 0x90, 60, 100, "on 0 60 100"},
        {-1, 0, 127, 0x9F, 60, 100, "on 15 60 100"},
        {3, 0, 127, 0x93, 60, 100, "on 3 60 100"},
        {3, 0, 127, 0x92, 60, 100, ""},
        {3, 0, 127, 0x83, 60, 40, "off 60 40"},
        {3, 0, 127, 0x84, 60, 40, ""},
        {-1, 0, 127, 0x90, 60, 0, "off 60 0"},  // note-on velocity 0 releases
        {-1, 40, 60, 0x90, 39, 100, ""},
        {-1, 40, 60, 0x90, 40, 100, "on 0 40 100"},
        {-1, 40, 60, 0x90, 60, 100, "on 0 60 100"},
        {-1, 40, 60, 0x80, 61, 0, ""},
        {-1, 0, 127, 0xA5, 60, 77, "poly 5 60 77"},
        {-1, 0, 127, 0xB2, 64, 64, "sustain 2 1"},
        {-1, 0, 127, 0xB2, 64, 63, "sustain 2 0"},
        {-1, 0, 127, 0xB0, 123, 0, "releaseAll"},
        {-1, 0, 127, 0xC0, 5, 0, ""},
        {-1, 0, 127, 0xF0, 5, 0, ""},
    };
    for (const Case& c : cases) {
        FakePart part;
        part.data.channel = c.channel;
        part.data.rangeLow = c.low;
        part.data.rangeHigh = c.high;
        apply(part, c.status, c.key, c.velocity);
        // An ignored event must leave no log entry, which is an empty vector and not a vector
        // holding one empty string.
        const std::vector<std::string> expected =
            *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
        // The casts to int print numbers, since 8-bit integers would stream as characters.
        EXPECT_EQ(part.calls, expected) << std::hex << "status 0x" << int(c.status) << std::dec << " key "
                                        << int(c.key) << " channel " << int(c.channel);
    }
}

// A 7-bit value v becomes 2v / 127 - 1: 0 gives -1, 127 gives 1, and 64 gives 1/127, about
// 0.00787, so the middle controller position is not exactly 0.
TEST(MidiEventQueue, ControllersAndPressureMapToTheirValues)
{
    FakePart part;
    part.data.controller1 = 7;  // volume stays volume
    part.data.controller2 = 20;
    apply(part, 0xB0, 1, 0);
    apply(part, 0xB0, 7, 127);
    apply(part, 0xB0, 10, 64);
    // Channel pressure has a single data byte, so its value travels in the first one.
    apply(part, 0xD0, 127, 0);
    EXPECT_FLOAT_EQ(part.modWheel.getRamp().getEnd(), -1.0f);
    EXPECT_FLOAT_EQ(part.outputLevel, 1.0f);
    EXPECT_FLOAT_EQ(part.pan, 0.0078740157f);
    EXPECT_FLOAT_EQ(part.pressure.getRamp().getEnd(), 1.0f);
    // Controller 7 was also assigned to CTL1, yet the fixed volume meaning won and CTL1 kept its
    // marker.
    EXPECT_EQ(part.ctl1.getRamp().getEnd(), -5.0f);

    apply(part, 0xB0, 20, 127);
    EXPECT_FLOAT_EQ(part.ctl2.getRamp().getEnd(), 1.0f);

    // The same controller for both: only CTL1 hears it.
    part.data.controller1 = 20;
    apply(part, 0xB0, 20, 0);
    EXPECT_FLOAT_EQ(part.ctl1.getRamp().getEnd(), -1.0f);
    // Still the 1 from the earlier event; had CTL2 also heard the 0, it would be -1 now.
    EXPECT_FLOAT_EQ(part.ctl2.getRamp().getEnd(), 1.0f);
    EXPECT_TRUE(part.calls.empty());
}

// The bend is (msb * 128 + lsb - 8192) / 8192 * range / 12. Full down at range 2 gives -2/12
// octave, while full up reaches only 8191/8192 of the range because the centre is 8192 and the top
// 16383.
TEST(MidiEventQueue, PitchBendInOctaves)
{
    struct Case
    {
        std::uint8_t range, lsb, msb;
        float octaves;
    };
    const Case cases[] = {
        {12, 0x00, 0x40, 0.0f},         {12, 0x00, 0x00, -1.0f}, {12, 0x7F, 0x7F, 8191.0f / 8192.0f},
        {2, 0x00, 0x00, -2.0f / 12.0f}, {0, 0x7F, 0x7F, 0.0f},
    };
    for (const Case& c : cases) {
        FakePart part;
        part.data.pitchBendRange = c.range;
        apply(part, 0xE0, c.lsb, c.msb);
        EXPECT_NEAR(part.data.pitchBend, c.octaves, 1e-6f) << "range " << int(c.range);
    }
}

TEST(MidiEventQueue, DispatchAppliesDueEventsOncePerPartAndRewindsAtBlockEnd)
{
    MidiEventQueue queue;
    // 480 frames at 48000 Hz last 10 ms; the step length L is 8 frames.
    queue.setup(48000, 480, 8);
    EXPECT_TRUE(queue.isConfigured());
    EXPECT_FLOAT_EQ(queue.getMsPerBlock(), 10.0f);

    FakePart a, b;
    b.data.rangeLow = 61;
    queue.push({0x90, 60, 100, 8});  // exactly s + L: due in the step at 0
    queue.push({0x90, 61, 100, 9});
    queue.push({0x80, 60, 0, 3});     // not sorted: waits behind the event at 9
    queue.push({0x90, 62, 100, -1});  // a faulty negative offset must not hold anything back

    queue.dispatchToPart(a, 0);
    EXPECT_EQ(a.calls, (std::vector<std::string>{"on 0 60 100"}));
    EXPECT_EQ(queue.getReadPosition(a), 1u);
    EXPECT_EQ(queue.getReadPosition(b), 0u);

    queue.dispatchToPart(a, 0);  // nothing twice
    EXPECT_EQ(a.calls.size(), 1u);

    // This step reaches up to frame 16, so the event at 9 is due and the two behind it follow in
    // push order, not in order of their offsets.
    queue.dispatchToPart(a, 8);
    EXPECT_EQ(a.calls, (std::vector<std::string>{"on 0 60 100", "on 0 61 100", "off 60 0", "on 0 62 100"}));
    EXPECT_EQ(queue.getStepStart(), 8);

    // The second part on the same channel reads the same events at its own pace; skipped events
    // still move its position.
    queue.dispatchToPart(b, 8);
    EXPECT_EQ(b.calls, (std::vector<std::string>{"on 0 61 100", "on 0 62 100"}));
    EXPECT_EQ(queue.getReadPosition(b), 4u);

    // Positions must rewind along with the clearing: left at 4, part a would pass over the event
    // pushed next.
    queue.endBlock();
    EXPECT_TRUE(queue.getEvents().empty());
    EXPECT_EQ(queue.getReadPosition(a), 0u);
    queue.push({0x90, 70, 1, 0});
    queue.dispatchToPart(a, 0);
    EXPECT_EQ(a.calls.back(), "on 0 70 1");

    // One event was read since the rewind, so the position was 1; a part the queue no longer knows
    // reads as 0.
    queue.removePart(a);
    EXPECT_EQ(queue.getReadPosition(a), 0u);
}

// The last step of a render takes every event left, however late the host stamped it; a silent
// part takes everything but note-ons.
TEST(MidiEventQueue, LastStepTakesLateEventsAndASilentPartStartsNoNote)
{
    MidiEventQueue queue;
    queue.setup(48000, 64, 8);
    queue.push({0x90, 60, 100, 0});
    queue.push({0x90, 62, 100, 40});
    queue.push({0xB0, 64, 127, 41});
    queue.push({0x80, 60, 0, 71});
    queue.push({0x90, 64, 0, 100000});
    queue.push({0xB0, 123, 0, 64});

    FakePart heard, silent;
    // Steps 0 to 48 reach frame 56 at most. The events at 0, 40 and 41 come due, while the one at
    // 71 holds back both behind it, even the one at 64.
    for (int step = 0; step < 56; step += 8) {
        queue.dispatchToPart(heard, step);
        queue.dispatchToPart(silent, step, MidiEventQueue::Silent);
    }
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"on 0 60 100", "on 0 62 100", "sustain 0 1"}));
    // The silent part still moves past the note-ons, otherwise the pedal event behind them would
    // not arrive.
    EXPECT_EQ(silent.calls, (std::vector<std::string>{"sustain 0 1"}));

    // Without the flag this step would reach only frame 64, and the event at 71 would go on
    // blocking the rest.
    queue.dispatchToPart(heard, 56, MidiEventQueue::LastStep);
    queue.dispatchToPart(silent, 56, MidiEventQueue::LastStep | MidiEventQueue::Silent);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"on 0 60 100", "on 0 62 100", "sustain 0 1", "off 60 0",
                                                     "off 64 0", "releaseAll"}));
    // The note-on with velocity 0 counts as a release, so silence does not drop it.
    EXPECT_EQ(silent.calls, (std::vector<std::string>{"sustain 0 1", "off 60 0", "off 64 0", "releaseAll"}));
}

// A tuning master that filters key 61.
const MtsEspLibrary* findFilteringMaster()
{
    // Static, so the returned pointer stays valid; both filter functions give the same answer,
    // whichever one the dispatch asks.
    static const MtsEspLibrary s_library = [] {
        MtsEspLibrary lib;
        lib.pRegisterClient = [] {};
        lib.pDeregisterClient = [] {};
        lib.pHasMaster = [] { return true; };
        lib.pShouldFilterNote = [](char key) { return key == 61; };
        lib.pShouldFilterNoteMultiChannel = [](char key, char) { return key == 61; };
        lib.pGetTuningTable = []() -> const double* { return nullptr; };
        lib.pGetMultiChannelTuningTable = [](char) -> const double* { return nullptr; };
        lib.pUseMultiChannelTuning = [](char) { return false; };
        lib.pGetScaleName = [] { return ""; };
        return lib;
    }();
    return &s_library;
}

TEST(MidiEventQueue, MtsEspFilterDropsOnlyTheNoteOnAndOnlyForScale13)
{
    ASSERT_EQ(MtsClientHold::s_count(), 0);
    // Must come before the queue is built, since its constructor registers the client.
    MtsEspLibrary::s_setFinder(&findFilteringMaster);
    {
        MidiEventQueue queue;  // registers the client
        EXPECT_EQ(MtsClientHold::s_count(), 1);
        EXPECT_TRUE(MtsEspClient::s_hasProcessClient());
        FakePart mts, plain;
        mts.data.scale = 13;
        for (FakePart* pPart : {&mts, &plain}) {
            apply(*pPart, 0x90, 61, 100);
            apply(*pPart, 0x90, 60, 100);
            apply(*pPart, 0x80, 61, 0);
        }
        // The release of key 61 passes although its note-on was dropped, so a release must be
        // harmless to send without a started note.
        EXPECT_EQ(mts.calls, (std::vector<std::string>{"on 0 60 100", "off 61 0"}));
        EXPECT_EQ(plain.calls, (std::vector<std::string>{"on 0 61 100", "on 0 60 100", "off 61 0"}));
    }
    // The queue's destructor at the end of the inner scope has given up the hold.
    EXPECT_EQ(MtsClientHold::s_count(), 0);
    EXPECT_FALSE(MtsEspClient::s_hasProcessClient());
    // The finder is static and would otherwise carry over into later tests.
    MtsEspLibrary::s_setFinder(nullptr);
}

}  // namespace
