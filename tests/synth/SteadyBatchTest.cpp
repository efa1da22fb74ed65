// The part's steady batches against the long way. Two engines of one build hold the same chord:
// one takes the steady batches once its voices hold still, the other has them switched off, so its
// voices always take their own steps. Every change of something a batch copied, made while the
// chord is held, must reach the output of the first exactly as it reaches the second's.

#include "synth/HeldNotePlayer.h"

#include "Parameters/LoadContext.h"
#include "SIMD/CpuFeatures.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using heldnotes::HeldNotePlayer;

// Ten keys: a full batch of eight lanes and one of two at the wide builds, two of four and one of
// two at SSE, so both the batch kernel and the per-voice kernels' batches hold. An even count
// leaves the notes' process-wide alternating bit as it found it, so that two players' notes draw
// the same unison sides.
constexpr int s_chordKeys = 10;
constexpr int s_lowestKey = 48;

class SteadyBatches : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }

    static void playChord(HeldNotePlayer& player)
    {
        for (int k = 0; k < s_chordKeys; ++k)
            player.midi(0x90, static_cast<std::uint8_t>(s_lowestKey + k), 100);
    }

    // Both players take `prepare`, hold the chord, the first in steady batches, then take `edit`;
    // their outputs must agree throughout.
    void expectSameAfter(const char* what, const std::function<void(HeldNotePlayer&)>& edit,
                         const std::function<void(HeldNotePlayer&)>& prepare = {})
    {
        SCOPED_TRACE(what);
        HeldNotePlayer steady(GetParam(), nullptr);
        HeldNotePlayer longWay(GetParam(), nullptr);
        longWay.part().setSteadyBatchesAllowed(false);
        for (HeldNotePlayer* p : {&steady, &longWay}) {
            if (prepare)
                prepare(*p);
            playChord(*p);
        }
        // One block past a control step (every fourth block), which would end the batches
        // anyway: the change comes while they hold.
        ASSERT_EQ(steady.render(201), longWay.render(201));
        ASSERT_GT(steady.part().getSteadySteps(), static_cast<std::uint64_t>(batchSteps(100)));
        edit(steady);
        edit(longWay);
        for (int stretch = 0; stretch < 4; ++stretch)
            ASSERT_EQ(steady.render(50), longWay.render(50)) << "stretch " << stretch;
    }

    // The batch steps of `blocks` blocks of the chord: each sub-step of lanes frames steps every
    // batch of lanes voices once.
    int batchSteps(int blocks) const
    {
        const int lanes = GetParam() == 1 ? 4 : 8;
        return blocks * (HeldNotePlayer::s_blockSize / lanes) * ((s_chordKeys + lanes - 1) / lanes);
    }
};

INSTANTIATE_TEST_SUITE_P(Levels, SteadyBatches, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2");
                         });

TEST_P(SteadyBatches, HeldNotesRunSteadyOnceTheirEnvelopesHold)
{
    HeldNotePlayer steady(GetParam(), nullptr);
    HeldNotePlayer longWay(GetParam(), nullptr);
    longWay.part().setSteadyBatchesAllowed(false);
    for (HeldNotePlayer* p : {&steady, &longWay})
        playChord(*p);
    // The envelopes reach their sustain within a minute fraction of this.
    const std::vector<std::uint32_t> attack = steady.render(100);
    const std::uint64_t afterAttack = steady.part().getSteadySteps();
    const std::vector<std::uint32_t> held = steady.render(100);
    const std::uint64_t heldSteps = steady.part().getSteadySteps() - afterAttack;
    // Only control steps take the batches anew: nearly every step of a held chord is steady.
    EXPECT_GT(heldSteps, static_cast<std::uint64_t>(batchSteps(100) * 3 / 4));

    // The long way takes none, and sounds the same to the bit.
    EXPECT_EQ(longWay.render(100), attack);
    EXPECT_EQ(longWay.render(100), held);
    EXPECT_EQ(longWay.part().getSteadySteps(), 0u);
}

TEST_P(SteadyBatches, EveryInputABatchCopiedReachesItsOutput)
{
    // What a program change loads: the patch's part text, here one whose sustain levels, operator
    // amplitudes and pan differ from the chord's.
    const std::string otherProgram = [] {
        HeldNotePlayer other(1, nullptr);
        other.set("Op1 Env Sustain Level", "0.2");
        other.set("Op4 Env Sustain Level", "0.9");
        other.set("Op2 Amplitude", "0.3");
        other.set("Part Pan", "0.8");
        std::ostringstream os;
        other.part().getParams().writeText(os, false);
        return os.str();
    }();
    struct Case
    {
        const char* what;
        std::function<void(HeldNotePlayer&)> edit;
    };
    const Case cases[] = {
        {"sustain level", [](HeldNotePlayer& p) { p.set("Op3 Env Sustain Level", "0.4"); }},
        {"pan", [](HeldNotePlayer& p) { p.set("Part Pan", "0.2"); }},
        {"pan by its controller", [](HeldNotePlayer& p) { p.midi(0xB0, 10, 100); }},
        {"unison detune", [](HeldNotePlayer& p) { p.set("Part Unison Detune", "0.7"); }},
        {"operator level", [](HeldNotePlayer& p) { p.set("Op5 Amplitude", "0.5"); }},
        {"pitch bend", [](HeldNotePlayer& p) { p.midi(0xE0, 0, 0x50); }},
        // Two keys, so the notes' alternating bit comes back as it was.
        {"notes on held keys",
         [](HeldNotePlayer& p) {
             p.midi(0x90, s_lowestKey + 2, 70);
             p.midi(0x90, s_lowestKey + 7, 120);
         }},
        {"a program change",
         [&otherProgram](HeldNotePlayer& p) {
             std::istringstream is(otherProgram);
             const ParamChangeContext context =
                 ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
             LoadContext lc(&context, 8);
             ASSERT_TRUE(p.part().getParams().readText(is, lc));
         }},
    };
    for (const Case& c : cases)
        expectSameAfter(c.what, c.edit);
}

// Events that reach the part while its batches hold: each either changes nothing a batch reads,
// or reaches the voices through a path that ends the batches on its own (a note's start or
// release, a new plan for a bend, the pan among the copied values). The controllers are routed
// where the part, not its voices, reads them, so that the batches still hold when they move.
TEST_P(SteadyBatches, MidiEventsWhileBatchesHoldSoundAsTheLongWay)
{
    const auto routeControllers = [](HeldNotePlayer& p) {
        Synth::ModMatrixGroup& matrix = p.part().getParams().matrix;
        // Row 1 keeps the part's default routing; the wheel onto the part's level, channel
        // pressure onto the reverb send.
        const struct
        {
            int row, destination, source;
        } routes[] = {{1, 14, 4}, {2, 15, 7}};
        for (const auto& route : routes) {
            Synth::ModMatrixGroup::RowParams& row = matrix.rowParams(route.row);
            row.dest.setValue(static_cast<std::int8_t>(route.destination), &s_plainChange);
            row.source.setValue(static_cast<std::int8_t>(route.source), &s_plainChange);
            row.amount.setValue(-0.8f, &s_plainChange);
        }
    };
    struct Case
    {
        const char* what;
        std::function<void(HeldNotePlayer&)> edit;
    };
    const Case cases[] = {
        {"the wheel", [](HeldNotePlayer& p) { p.midi(0xB0, 1, 127); }},
        {"channel pressure", [](HeldNotePlayer& p) { p.midi(0xD0, 90, 0); }},
        {"pressure on a held key", [](HeldNotePlayer& p) { p.midi(0xA0, s_lowestKey + 3, 110); }},
        {"the volume controller", [](HeldNotePlayer& p) { p.midi(0xB0, 7, 30); }},
        {"a bend down", [](HeldNotePlayer& p) { p.midi(0xE0, 0, 0x10); }},
        {"a bend and its return in one step",
         [](HeldNotePlayer& p) {
             p.midi(0xE0, 0, 0x70);
             p.midi(0xE0, 0, 0x40);
         }},
        {"a key released under the pedal, then the pedal",
         [](HeldNotePlayer& p) {
             p.midi(0xB0, 64, 127);
             p.midi(0x80, s_lowestKey + 4, 0);
             p.midi(0xB0, 64, 0);
         }},
        {"all notes off", [](HeldNotePlayer& p) { p.midi(0xB0, 123, 0); }},
    };
    for (const Case& c : cases)
        expectSameAfter(c.what, c.edit, routeControllers);
}

}  // namespace
