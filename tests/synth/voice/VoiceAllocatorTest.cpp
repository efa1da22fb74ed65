/*
 * Drives a voice allocator with scripted MIDI and compares, as text, the events a render step
 * takes from it. run() feeds in one action after another, renderStep() walks the active order and
 * collects pending starts, releases and kills, and checkInvariants() recounts the bookkeeping
 * after each action. Mode, unison and voice count reach the allocator through parameters bound to
 * bytes of the fixture, so a script changes them without telling it. Only resize() changes the
 * number of slots. Later tests look directly at the modulation states, the held keys and the note
 * slot table.
 */
#include "synth/params/ParamsTestSupport.h"

#include "Parameters/ParameterChoice.h"
#include "synth/params/values/PartChoiceParams.h"
#include "synth/part/NoteSlotTable.h"
#include "synth/voice/VoiceAllocator.h"
#include "synth/voice/VoiceModState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Synth;

using ByteChoice4 = ParameterChoiceT<std::uint8_t, 4, BoundValueT<std::uint8_t>>;
using ByteChoice65 = ParameterChoiceT<std::uint8_t, 65, BoundValueT<std::uint8_t>>;
// In the order of Mode's values, because the bound byte stores the choice as that number.
const char* const s_voiceModes[] = {"Mono", "M.Legato", "P.Retrig", "Poly"};

enum Mode : std::uint8_t
{
    Mono = 0,
    Legato = 1,
    Retrig = 2,
    Poly = 3,
};

// One scripted action on the allocator: MIDI in, a render step, a voice finishing, or a change
// of the "Unison Voices" and "Voices" values between notes.
struct Op
{
    enum Kind
    {
        On,
        Off,
        Step,
        SustainDown,
        SustainUp,
        AllOff,
        Finish,
        Unison,
        Voices,
    } kind;
    // The key, the voice number or the new parameter value, depending on the kind; b is a velocity
    // and matters only to On and Off.
    int a = 0;
    int b = 0;
};

Op on(int key, int velocity = 100)
{
    return {Op::On, key, velocity};
}
// With the default velocity of 0 the release takes the note's own velocity, so a plain off(60)
// after on(60) shows as @100.
Op off(int key, int velocity = 0)
{
    return {Op::Off, key, velocity};
}
Op step()
{
    return {Op::Step};
}
// Takes a voice number, not a key. The voice must be active when the action runs, or the test
// fails.
Op finish(int voice)
{
    return {Op::Finish, voice};
}

class VoiceAllocation : public ::testing::Test
{
protected:
    // Leaves as many slots as "Voices" says, until a script changes the byte alone. Voices below
    // the new count keep sounding, so a test that needs an empty allocator calls reset() as well.
    void configure(std::uint8_t mode, std::uint8_t unison, std::uint8_t voices)
    {
        modeValue = mode;
        unisonValue = unison;
        voicesValue = voices;
        allocator.resize(voices);
    }

    // One render step: the events the render takes, voice by voice in the active order.
    // "S<voice>:<key>k<start kind>u<unison index>/<count>" start, "R<voice>:<key>@<release
    // velocity>" release, "K<voice>" kill (the voice is then freed).
    std::string renderStep()
    {
        std::string out;
        auto add = [&out](const std::string& event) { out += (out.empty() ? "" : " ") + event; };
        // The header has no increment, because freeing a voice shortens the order under the loop.
        for (int position = 0; position < static_cast<int>(allocator.getActiveOrder().size());) {
            const int voice = allocator.getActiveOrder()[position];
            if (allocator.hasPendingEvent(voice)) {
                // At most one event per voice and step. A start is asked for first, so a note
                // released before it started starts in this step and releases in the next. The
                // release is asked for before the kill, so the allocator itself must withhold a
                // release that a kill outranks.
                if (const Note* pNote = allocator.takeNoteOn(voice)) {
                    add("S" + std::to_string(voice) + ":" + std::to_string(pNote->getKey()) + "k" +
                        std::to_string(static_cast<int>(pNote->getStartKind())) + "u" +
                        std::to_string(pNote->getUnisonIndex()) + "/" +
                        std::to_string(pNote->getUnisonCount()));
                } else if (const Note* pOff = allocator.takeNoteOff(voice)) {
                    add("R" + std::to_string(voice) + ":" + std::to_string(pOff->getKey()) + "@" +
                        std::to_string(pOff->getReleaseVelocity()));
                } else if (allocator.takeKill(voice)) {
                    add("K" + std::to_string(voice));
                    // freeVoice() takes the voice out of the active order and returns the position
                    // to go on from. Stepping on as well would pass over the voice behind it: in
                    // "K2 K3" voice 3 moves up into the place of voice 2.
                    position = allocator.freeVoice(position);
                    continue;
                }
            }
            ++position;
        }
        return out;
    }

    // Plays the part of a voice that has died away. freeVoice() wants a position in the active
    // order, so the voice number is looked up first.
    void finishVoice(int voice)
    {
        const auto& order = allocator.getActiveOrder();
        for (int position = 0; position < static_cast<int>(order.size()); ++position)
            if (order[position] == voice) {
                allocator.freeVoice(position);
                // Leaves at once, because the order being walked has just changed.
                return;
            }
        // FAIL() returns from this helper only; run() records the failure and goes on with the
        // script.
        FAIL() << "voice " << voice << " is not active";
    }

    // The steps' outputs joined by " | ".
    std::string run(const std::vector<Op>& script)
    {
        std::string steps;
        // A flag and not a test for empty text, because a step may yield no events: a script whose
        // first step is silent gives " | S0:60k0u0/1".
        bool bFirstStep = true;
        for (const Op& op : script) {
            switch (op.kind) {
            case Op::On:
                allocator.noteOn(0, op.a, op.b);
                break;
            case Op::Off:
                allocator.noteOff(op.a, op.b);
                break;
            case Op::Step:
                steps += (bFirstStep ? "" : " | ") + renderStep();
                bFirstStep = false;
                break;
            case Op::SustainDown:
                allocator.setSustain(0, true);
                break;
            case Op::SustainUp:
                allocator.setSustain(0, false);
                break;
            case Op::AllOff:
                allocator.releaseAll();
                break;
            case Op::Finish:
                finishVoice(op.a);
                break;
            case Op::Unison:
                // Only the byte changes, so sounding voices stay as they are until a later note
                // reads the new count.
                unisonValue = op.a;
                break;
            case Op::Voices:
                // The slots stay as configure() made them, which is how a script raises "Voices"
                // above the slots there are.
                voicesValue = op.a;
                break;
            }
            // Checked after every action and not just after steps, so a slip between a note-on and
            // its render is caught too.
            checkInvariants();
        }
        return steps;
    }

    // Oldest voice first, one digit each: "1230" means voice 1 is the oldest and voice 0 the
    // newest. Voice numbers from 10 up would be ambiguous.
    std::string activeOrder() const
    {
        std::string out;
        for (const std::uint8_t voice : allocator.getActiveOrder())
            out += std::to_string(voice);
        return out;
    }

    // What the allocator's bookkeeping must always agree on: a voice is active exactly when it is
    // not free and holds a note; every assigned voice counts once for its key; keys that sound
    // hold a note slot while slots remain; a voice's bit is set in exactly the state its note
    // names.
    void checkInvariants()
    {
        int counts[128] = {};
        // A count, not a bit mask: the number of assigned voices whose bit is set in the state
        // their note names.
        std::uint64_t masks = 0;
        for (int voice = 0; voice < allocator.getVoiceCount(); ++voice) {
            const VoiceSlot& slot = allocator.getSlot(voice);
            const bool bFree = (allocator.getFreeVoices() >> voice) & 1;
            EXPECT_EQ(bFree, !slot.isAssigned()) << "voice " << voice;
            if (!slot.isAssigned())
                continue;
            ++counts[slot.note.getKey()];
            // ASSERT leaves the function on a null state, before the lines below read through it.
            ASSERT_NE(slot.note.getModState(), nullptr);
            EXPECT_TRUE((slot.note.getModState()->getVoiceMask() >> voice) & 1) << "voice " << voice;
            // The shift binds tighter than the &, so this adds 0 or 1.
            masks += slot.note.getModState()->getVoiceMask() >> voice & 1;
        }
        std::uint64_t all = 0;
        int bits = 0;
        for (const VoiceModState& state : allocator.getModStates()) {
            // Tested before this state's bits are merged, so an overlap means an earlier state
            // already claimed the voice.
            EXPECT_EQ(all & state.getVoiceMask(), 0u) << "a voice in two states";
            all |= state.getVoiceMask();
            bits += __builtin_popcountll(state.getVoiceMask());
        }
        // The first figure counts all bits set in all states, the second only those backed by an
        // assigned voice. A bit left behind by a freed voice makes them differ.
        EXPECT_EQ(static_cast<std::uint64_t>(bits), masks);
        EXPECT_EQ(allocator.getActiveOrder().size(), static_cast<std::size_t>(masks));
        for (int key = 0; key < 128; ++key) {
            EXPECT_EQ(allocator.getKeyCount(key), counts[key]) << "key " << key;
            // Checked in one direction only: a sounding key may lack a slot once they have run
            // out, but a silent key must not hold one.
            if (counts[key] == 0) {
                EXPECT_EQ(noteSlots.findSlot(key), -1) << "key " << key;
            }
        }
    }

    // The declaration order matters, since members are built from top to bottom: the bytes come
    // before the parameters that point at them, and the slot table and parameters before the
    // allocator that receives them.
    TestRoot root;
    std::uint8_t modeValue = Poly;
    std::uint8_t unisonValue = 1;
    std::uint8_t voicesValue = 4;
    ByteChoice4 mode{&root, "Voice Mode", ChoiceParamSpec{Poly, s_voiceModes}, {&modeValue, nullptr}};
    UnisonVoicesParam unison{&root, {&unisonValue, nullptr}};
    ByteChoice65 voices{&root, "Voices", ChoiceParamSpec{4, nullptr}, {&voicesValue, nullptr}};
    NoteSlotTable noteSlots;
    VoiceAllocator allocator{noteSlots, mode, unison, voices};
};

struct Scenario
{
    const char* name;
    std::uint8_t mode;
    std::uint8_t unison;
    std::uint8_t voices;
    std::vector<Op> script;
    // The text run() must return, with one part for each Step of the script.
    const char* steps;
    const char* order;  // the active order at the end, oldest first
};

// In the first scenario keys 60, 62, 64 and 65 fill voices 0 to 3. Key 67 finds none free, so it
// steals voice 0, the oldest, which moves to the back and leaves the order 1230. In the second,
// voice 1 has been released, so it is taken before the older voice 0 and the order ends as 0231.
TEST_F(VoiceAllocation, ScriptedNoteSequences)
{
    // The number after k is the start kind. In the mono scenarios all voices of a note share the
    // kind that follows from voice 0. If voice 0 has finished, voice 1 also starts with k0
    // although it still sounds; if voice 0 is in use, a grown unison gives k1 even to voices that
    // come from the free set.
    const Scenario scenarios[] = {
        {"poly fills free voices, then steals the oldest",
         Poly,
         1,
         4,
         {on(60), on(62), on(64), on(65), step(), on(67), step()},
         "S0:60k0u0/1 S1:62k0u0/1 S2:64k0u0/1 S3:65k0u0/1 | S0:67k1u0/1",
         "1230"},
        {"poly steals the oldest released voice first",
         Poly,
         1,
         4,
         {on(60), on(62), on(64), on(65), step(), off(62, 40), step(), on(67), step()},
         "S0:60k0u0/1 S1:62k0u0/1 S2:64k0u0/1 S3:65k0u0/1 | R1:62@40 | S1:67k1u0/1",
         "0231"},
        {"poly: pressing a sounding key again releases it and takes a new voice",
         Poly,
         1,
         4,
         {on(60), step(), on(60, 90), step()},
         "S0:60k0u0/1 | R0:60@100 S1:60k0u0/1",
         "01"},
        {"note-off of velocity 0 releases with the note's velocity",
         Poly,
         1,
         4,
         {on(60, 77), step(), off(60), step()},
         "S0:60k0u0/1 | R0:60@77",
         "0"},
        {"p.retrig reuses the key's voices and moves them to the back",
         Retrig,
         1,
         4,
         {on(60), on(62), step(), on(60), step()},
         "S0:60k0u0/1 S1:62k0u0/1 | S0:60k1u0/1",
         "10"},
        {"p.retrig reuses a released voice of the key",
         Retrig,
         2,
         4,
         {on(60), on(62), step(), off(60), step(), on(60), step()},
         "S0:60k0u0/2 S1:60k0u1/2 S2:62k0u0/2 S3:62k0u1/2 | R0:60@100 R1:60@100 | S0:60k1u0/2 S1:60k1u1/2",
         "2301"},
        {"unison takes the smaller of unison and voices",
         Poly,
         3,
         2,
         {on(60), step()},
         "S0:60k0u0/2 S1:60k0u1/2",
         "01"},
        {"unison groups steal together",
         Poly,
         2,
         4,
         {on(60), on(62), step(), on(64), step()},
         "S0:60k0u0/2 S1:60k0u1/2 S2:62k0u0/2 S3:62k0u1/2 | S0:64k1u0/2 S1:64k1u1/2",
         "2301"},
        {"mono: a new key retriggers, release returns to the held key",
         Mono,
         1,
         4,
         {on(57), step(), on(59), step(), off(59), step(), off(57), step()},
         "S0:57k0u0/1 | S0:59k1u0/1 | S0:57k1u0/1 | R0:57@100",
         "0"},
        {"m.legato: both changes are legato",
         Legato,
         1,
         4,
         {on(57), step(), on(59), step(), off(59), step()},
         "S0:57k0u0/1 | S0:59k2u0/1 | S0:57k2u0/1",
         "0"},
        {"mono: releasing a held key only drops it from the stack",
         Mono,
         1,
         4,
         {on(57), step(), on(59), step(), off(57), step(), off(59), step()},
         "S0:57k0u0/1 | S0:59k1u0/1 |  | R0:59@100",
         "0"},
        {"mono: a key pressed after the release retriggers",
         Legato,
         1,
         4,
         {on(57), step(), off(57), step(), on(59), step()},
         "S0:57k0u0/1 | R0:57@100 | S0:59k1u0/1",
         "0"},
        {"mono: a smaller unison kills the voices above it",
         Mono,
         4,
         4,
         {on(60), step(), {Op::Unison, 2}, on(62), step()},
         "S0:60k0u0/4 S1:60k0u1/4 S2:60k0u2/4 S3:60k0u3/4 | S0:62k1u0/2 S1:62k1u1/2 K2 K3",
         "01"},
        {"mono: a unison dropped between two notes of one step: the surplus is killed, never started",
         Mono,
         4,
         4,
         {on(60), {Op::Unison, 2}, on(62), step(), step()},
         "S0:62k1u0/2 S1:62k1u1/2 K2 K3 | ",
         "01"},
        {"mono: a kill outranks a pending release",
         Mono,
         4,
         4,
         {on(60), step(), off(60), {Op::Unison, 2}, on(62), step()},
         "S0:60k0u0/4 S1:60k0u1/4 S2:60k0u2/4 S3:60k0u3/4 | S0:62k1u0/2 S1:62k1u1/2 K2 K3",
         "01"},
        {"mono: a larger unison adds voices",
         Mono,
         1,
         4,
         {on(60), step(), {Op::Unison, 3}, on(62), step()},
         "S0:60k0u0/1 | S0:62k1u0/3 S1:62k1u1/3 S2:62k1u2/3",
         "012"},
        {"sustain holds note-offs until the pedal lifts",
         Poly,
         1,
         4,
         {on(60), step(), {Op::SustainDown}, off(60), step(), {Op::SustainUp}, step()},
         "S0:60k0u0/1 |  | R0:60@100",
         "0"},
        {"sustain holds even the start of a note released before it started",
         Poly,
         1,
         4,
         {{Op::SustainDown}, on(60), off(60), step(), {Op::SustainUp}, step(), step()},
         " | S0:60k0u0/1 | R0:60@255",
         "0"},
        {"a note released before its start is started, then released",
         Poly,
         1,
         4,
         {on(60), off(60, 30), step(), step()},
         "S0:60k0u0/1 | R0:60@255",
         "0"},
        {"all-notes-off releases every voice with its own velocity",
         Poly,
         1,
         4,
         {on(60, 50), on(62, 70), step(), {Op::AllOff}, step()},
         "S0:60k0u0/1 S1:62k0u0/1 | R0:60@50 R1:62@70",
         "01"},
        {"all-notes-off keeps the mono stack",
         Mono,
         1,
         4,
         {on(57), on(59), step(), {Op::AllOff}, step(), off(59), step()},
         "S0:59k1u0/1 | R0:59@100 | S0:57k1u0/1",
         "0"},
        {"mono: voice 0 finished while others sound: they are taken over cleanly",
         Mono,
         2,
         4,
         {on(60), step(), off(60), step(), finish(0), on(62), step()},
         "S0:60k0u0/2 S1:60k0u1/2 | R0:60@100 R1:60@100 | S0:62k0u0/2 S1:62k0u1/2",
         "01"},
        {"\"Voices\" raised past the slots: a mono note takes only the slots there are",
         Mono,
         4,
         2,
         {{Op::Voices, 8}, on(60), step()},
         "S0:60k0u0/2 S1:60k0u1/2",
         "01"},
        {"\"Voices\" raised past the slots: a poly note too",
         Poly,
         4,
         2,
         {{Op::Voices, 8}, on(60), step(), on(62), step()},
         "S0:60k0u0/2 S1:60k0u1/2 | S0:62k1u0/2 S1:62k1u1/2",
         "01"},
        {"a finished voice is free for the next note",
         Poly,
         1,
         2,
         {on(60), on(62), step(), off(60), step(), finish(0), on(64), step()},
         "S0:60k0u0/1 S1:62k0u0/1 | R0:60@100 | S0:64k0u0/1",
         "10"},
    };
    for (const Scenario& scenario : scenarios) {
        // Names the scenario in failures raised inside run() and checkInvariants() as well.
        SCOPED_TRACE(scenario.name);
        allocator.reset();
        // reset() leaves the pedal as it is, so a scenario that ended with it down would hold back
        // the next one's events.
        allocator.setSustain(0, false);
        configure(scenario.mode, scenario.unison, scenario.voices);
        allocator.reset();
        // @255 appears where the note-off came before the start was taken: the note then releases
        // without a velocity, and the 30 of off(60, 30) is not kept.
        EXPECT_EQ(run(scenario.script), scenario.steps);
        EXPECT_EQ(activeOrder(), scenario.order);
    }
}

TEST_F(VoiceAllocation, KeyCountsFollowVoicesUntilTheyAreFreed)
{
    configure(Poly, 2, 4);
    run({on(60), step(), {Op::SustainDown}, off(60), step()});
    // One key with a unison of 2 counts twice, once per voice, and the held note-off does not
    // lower the count.
    EXPECT_EQ(allocator.getKeyCount(60), 2);
    // True as soon as the note-off has arrived, although the pedal still keeps both voices from
    // releasing.
    EXPECT_TRUE(allocator.allReleased());
    EXPECT_GE(noteSlots.findSlot(60), 0);
    // The release alone does not free the key. Its count falls as each voice finishes, and its
    // note slot goes with the last one.
    run({{Op::SustainUp}, step(), finish(0), finish(1)});
    EXPECT_EQ(allocator.getKeyCount(60), 0);
    EXPECT_EQ(noteSlots.findSlot(60), -1);
    EXPECT_EQ(allocator.getFreeVoices(), 0xFu);
}

TEST_F(VoiceAllocation, ModulationStatesOfFreeAndStolenVoices)
{
    // Voices taken from the free set each take a free state of their own.
    configure(Poly, 2, 2);
    run({on(60), step()});
    const VoiceModState* pFirst = allocator.getSlot(0).note.getModState();
    const VoiceModState* pSecond = allocator.getSlot(1).note.getModState();
    EXPECT_NE(pFirst, pSecond);
    // Bit n stands for voice n.
    EXPECT_EQ(pFirst->getVoiceMask(), 0b01u);
    EXPECT_EQ(pSecond->getVoiceMask(), 0b10u);
    // A stolen note's first voice keeps its old state when that is now empty, and the voices
    // stolen after it share it.
    run({on(62, 90), step()});
    // Stealing voice 0 empties the first state, so the new note keeps it. Voice 1 then leaves the
    // second state and joins the first, which ends with the mask 0b11 while the second is free.
    EXPECT_EQ(allocator.getSlot(0).note.getModState(), pFirst);
    EXPECT_EQ(allocator.getSlot(1).note.getModState(), pFirst);
    EXPECT_EQ(pFirst->getVoiceMask(), 0b11u);
    EXPECT_TRUE(pSecond->isFree());
    // The shared state now carries the new note's key and velocity, with nothing left of key 60.
    EXPECT_EQ(pFirst->getValues().getKey(), 62);
    EXPECT_FLOAT_EQ(pFirst->getValues().getVelocityOn(), ModSourceValues::velocityValue(90));
}

TEST_F(VoiceAllocation, MonoStackAndLegatoKeepOneState)
{
    configure(Legato, 2, 4);
    run({on(57), step(), on(59), on(60), step()});
    // The sounding key 60 is not in the stack; the keys waiting behind it are, newest first.
    ASSERT_EQ(allocator.getHeldNotes().size(), 2u);
    EXPECT_EQ(allocator.getHeldNotes()[0].key, 59);
    EXPECT_EQ(allocator.getHeldNotes()[1].key, 57);
    // A mono group shares one state, unlike poly voices taken from the free set.
    EXPECT_EQ(allocator.getSlot(0).note.getModState(), allocator.getSlot(1).note.getModState());
    // Both voices moved from 57 to 60 without being freed, so the counts must move with them.
    EXPECT_EQ(allocator.getKeyCount(60), 2);
    EXPECT_EQ(allocator.getKeyCount(57), 0);
    // Releasing the sounding key returns to 59, the newest one held, and takes it off the stack,
    // which leaves 57.
    EXPECT_EQ(run({off(60), step()}), "S0:59k2u0/2 S1:59k2u1/2");
    EXPECT_EQ(allocator.getHeldNotes().size(), 1u);
}

TEST_F(VoiceAllocation, ResizeFreesVoicesAboveTheNewCountAndKeepsTheirStates)
{
    configure(Poly, 1, 4);
    run({on(60), on(62), on(64), step()});
    // Voice 2 plays key 64 and is the one that resize(2) drops.
    const VoiceModState* pDropped = allocator.getSlot(2).note.getModState();
    // The address is kept to compare with the slot's record after the table has shrunk and grown
    // again.
    const ModValueRecord* pPressure = noteSlots.findKeyPressure(64);
    ASSERT_NE(pPressure, nullptr);
    allocator.resize(2);
    checkInvariants();
    EXPECT_EQ(activeOrder(), "01");
    EXPECT_EQ(allocator.getKeyCount(64), 0);
    EXPECT_EQ(noteSlots.getSlotCount(), 2);
    // A note or voice that still names the dropped voice's state finds it in place, free.
    ASSERT_EQ(allocator.getModStates().size(), 64u);
    EXPECT_TRUE(pDropped->isFree());
    // States stay at fixed addresses whatever the voice count, so a pointer taken before the
    // resize remains valid.
    EXPECT_EQ(pDropped, &allocator.getModStates()[2]);
    allocator.resize(5);
    checkInvariants();
    // Voices 0 and 1 still sound; bits 2 to 4 are the dropped voice and the two new ones.
    EXPECT_EQ(allocator.getFreeVoices(), 0b11100u);
    // Slot 2 returns with its old pressure record, so a pointer taken before the shrink still
    // names it.
    EXPECT_EQ(&noteSlots.getSlotPressure(2), pPressure);
    // The new note takes the lowest free voice.
    EXPECT_EQ(run({on(65), step()}), "S2:65k0u0/1");
}

TEST_F(VoiceAllocation, ResetFreesEverythingButKeepsTheSustainPedal)
{
    configure(Mono, 2, 4);
    // Two keys, so that the active order and the held stack both have something for reset() to
    // empty.
    run({{Op::SustainDown}, on(57), on(59), step()});
    allocator.reset();
    checkInvariants();
    EXPECT_TRUE(allocator.getActiveOrder().empty());
    EXPECT_TRUE(allocator.getHeldNotes().empty());
    // Whoever wants the pedal up after a reset has to call setSustain() as well.
    EXPECT_TRUE(allocator.isSustained());
    for (const VoiceModState& state : allocator.getModStates())
        EXPECT_TRUE(state.isFree());
}

TEST_F(VoiceAllocation, NoVoicesAndBadKeysAreIgnored)
{
    // Without slots a note-on has no voice to take, and the note-off that follows must cope with a
    // key that never sounded.
    configure(Mono, 1, 0);
    run({on(60), off(60), step()});
    EXPECT_TRUE(allocator.getActiveOrder().empty());
    configure(Poly, 1, 2);
    // Keys run from 0 to 127, so 200 has to be turned away before it serves as an index.
    allocator.noteOn(0, 200, 100);
    allocator.noteOff(200, 0);
    allocator.polyPressure(0, 200, 10);
    EXPECT_TRUE(allocator.getActiveOrder().empty());
}

TEST_F(VoiceAllocation, PolyPressureReachesOnlySoundingKeysWhileUsed)
{
    configure(Poly, 1, 2);
    run({on(60), step()});
    allocator.polyPressure(0, 60, 127);
    // The ramp still holds its resting value of -1, because pressure is stored only while
    // something uses it.
    EXPECT_EQ(noteSlots.findKeyPressure(60)->getRamp().getEnd(), -1.0f) << "no routing reads pressure";
    noteSlots.changePressureUse(true, 0);
    allocator.polyPressure(0, 60, 127);
    // The same message now arrives, and 127 maps to the top of the range, 1.
    EXPECT_FLOAT_EQ(noteSlots.findKeyPressure(60)->getRamp().getEnd(), 1.0f);
    allocator.polyPressure(0, 61, 127);
    // Key 61 does not sound, so it has no record and its pressure is dropped.
    EXPECT_EQ(noteSlots.findKeyPressure(61), nullptr);
}

TEST(NoteSlotTable, SlotsKeysAndPressure)
{
    NoteSlotTable table;
    table.resize(2);
    table.addKey(60);
    table.addKey(62);
    // Adding 60 again finds its slot and takes no second one. The table keeps no count: a single
    // removeKey(60) further down frees slot 0 despite the two adds.
    table.addKey(60);
    EXPECT_EQ(table.findSlot(60), 0);
    EXPECT_EQ(table.findSlot(62), 1);

    // Every slot is taken: a third key gets none, and its pressure has nowhere to go.
    table.changePressureUse(true, 1);
    table.addKey(64);
    EXPECT_EQ(table.findSlot(64), -1);
    table.setPressure(64, 100);
    EXPECT_EQ(table.findKeyPressure(64), nullptr);
    // Pressure 0 maps to -1, the same as the resting value.
    table.setPressure(62, 0);
    EXPECT_FLOAT_EQ(table.findKeyPressure(62)->getRamp().getEnd(), -1.0f);
    table.setPressure(62, 64);
    // Pressure maps 0..127 onto -1..1, so 64 gives 64 / 63.5 - 1 = 0.5 / 63.5, about 0.0079.
    EXPECT_NEAR(table.findKeyPressure(62)->getRamp().getEnd(), 0.5f / 63.5f, 1e-6f);

    // Removing the current key must clear this setting too, or it would name a key without a slot.
    table.setCurrentKey(60);
    table.removeKey(60);
    EXPECT_EQ(table.getCurrentKey(), NoteSlotTable::s_noKey);
    // The earlier attempt on the full table was not remembered, so the key has to be added again;
    // it gets the freed slot 0.
    table.addKey(64);
    EXPECT_EQ(table.findSlot(64), 0);

    // New slots count the routings already reading pressure; removed ones leave the map.
    table.resize(3);
    EXPECT_EQ(table.getSlotPressure(2).getUseCount(0), 1);
    EXPECT_EQ(table.getSlotPressure(2).getUseCount(1), 1);
    EXPECT_EQ(table.getSlotPressure(2).getVector(0)[0], -1.0f);
    // Slot 1 goes and takes key 62 with it, while key 64 in slot 0 is untouched.
    table.resize(1);
    EXPECT_EQ(table.findSlot(62), -1);
    EXPECT_EQ(table.findSlot(64), 0);
    // Undoes the single use registered above, so no routing is left that reads pressure.
    table.changePressureUse(false, 1);
    EXPECT_FALSE(table.isPressureUsed());
    table.reset();
    EXPECT_EQ(table.findSlot(64), -1);
}

TEST(VoiceModState, MaskAndFirstSlot)
{
    NoteSlotTable table;
    VoiceModState state(table);
    EXPECT_TRUE(state.isFree());
    state.setSlot(3);
    state.setSlot(5);
    // The first slot is the lowest one set: 3 while both are set, then 5 once toggling has cleared
    // 3.
    EXPECT_TRUE(state.isFirstSlot(3));
    EXPECT_FALSE(state.isFirstSlot(5));
    state.toggleSlot(3);
    EXPECT_TRUE(state.isFirstSlot(5));
    state.getValues().noteOn(0, 60, 100);
    // Clears the note's values along with the mask, so a reused state does not show the old key.
    state.clear();
    EXPECT_TRUE(state.isFree());
    EXPECT_EQ(state.getValues().getKey(), ModSourceValues::s_noKey);
}

}  // namespace
