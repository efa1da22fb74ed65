// The steady operator's shortcut against the long way. Two engines of one build play the same note
// and take the same edits; one has an editor open, whose envelope display the newest voice feeds,
// so that voice's operators always take the long way of the operator step. The other's held
// operators take the shortcut whenever nothing they depend on has moved. Every edit that must end
// the shortcut is made while the note is held in its sustain, and the two outputs must agree to
// the bit.

#include "synth/HeldNotePlayer.h"

#include "SIMD/CpuFeatures.h"
#include "synth/EditorNotifier.h"
#include "synth/voice/Note.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Synth;

struct CountingFeed final : OperatorEnvelopeFeed
{
    int pushes = 0;
    void push(const float*, int) override { ++pushes; }
};

struct DisplayingEditor final : EditorNotifier
{
    CountingFeed feeds[6];
    void processingStarted() override {}
    void processingStopped() override {}
    void blockOutput(int, int, float* const*) override {}
    void partStepOutput() override {}
    void midiActivity() override {}
    void voicesChanged() override {}
    OperatorEnvelopeFeed* getOperatorFeed(int op) override { return &feeds[op]; }
};

using Player = heldnotes::HeldNotePlayer;

class SteadyOperator : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }

    // Successive notes detune to opposite sides (the unison's alternating bit, which every note
    // made in the process flips), and the sign of a zero detune reaches a routed pitch. A note made
    // before and after the second player's render gives its notes the bits of the first's.
    static std::vector<std::uint32_t> renderAfter(Player& second, int blocks)
    {
        Note(NoteEvent{0, 60, 100}, 0, 1, Note::StartKind::New, nullptr);
        std::vector<std::uint32_t> bits = second.render(blocks);
        Note(NoteEvent{0, 60, 100}, 0, 1, Note::StartKind::New, nullptr);
        return bits;
    }

    // Both players hold a note into its sustain (in `voiceMode`), take `edit`, and render on; their
    // outputs must agree throughout.
    void expectSameAfter(const char* what, const std::function<void(Player&)>& edit,
                         const char* voiceMode = "Poly")
    {
        SCOPED_TRACE(what);
        DisplayingEditor editor;
        Player shortcut(GetParam(), nullptr);
        Player longWay(GetParam(), &editor);
        for (Player* p : {&shortcut, &longWay}) {
            p->set("Part Voice Mode", voiceMode);
            p->midi(0x90, 60, 100);
        }
        ASSERT_EQ(shortcut.render(400), renderAfter(longWay, 400));
        ASSERT_GT(editor.feeds[0].pushes, 0);
        edit(shortcut);
        edit(longWay);
        for (int stretch = 0; stretch < 4; ++stretch)
            ASSERT_EQ(shortcut.render(100), renderAfter(longWay, 100)) << "stretch " << stretch;
    }
};

INSTANTIATE_TEST_SUITE_P(Levels, SteadyOperator, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2");
                         });

TEST_P(SteadyOperator, EveryChangeThatMovesAHeldOperatorReachesItsOutput)
{
    struct Case
    {
        const char* what;
        std::function<void(Player&)> edit;
        const char* voiceMode;
    };
    const Case cases[] = {
        {"sustain level", [](Player& p) { p.set("Op1 Env Sustain Level", "0.3"); }, "Poly"},
        {"amplitude (the part's glide)", [](Player& p) { p.set("Op2 Amplitude", "0.4"); }, "Poly"},
        {"velocity amplitude scaling (a control step)",
         [](Player& p) { p.set("Op3 Env Vel Amp Scale", "0.9"); }, "Poly"},
        {"key amplitude scaling (its breakpoint below the key)",
         [](Player& p) { p.set("Op4 Env KeyAmpScale Breakpoint", "48"); }, "Poly"},
        {"an LFO routed to amplitude", [](Player& p) { p.set("Op5 LFO1 A.Mod", "0.8"); }, "Poly"},
        {"an LFO routed to pitch", [](Player& p) { p.set("Op1 LFO1 P.Mod", "0.7"); }, "Poly"},
        {"pitch bend", [](Player& p) { p.midi(0xE0, 0, 0x50); }, "Poly"},
        // The matrix makes a held operator's depth or feedback its voice's own.
        {"the matrix to a depth (of a shaped wave)",
         [](Player& p) {
             p.set("Op5 Wave", "A2+");
             p.set("MM Source 2", "Vel");
             p.set("MM Dest 2", "Dpth 5");
             p.set("MM Amt 2", "0");
         },
         "Poly"},
        {"the matrix to a feedback",
         [](Player& p) {
             p.set("MM Source 2", "KeyLin");
             p.set("MM Dest 2", "FB 6");
             p.set("MM Amt 2", "0.9");
         },
         "Poly"},
        {"coarse frequency (a retune)", [](Player& p) { p.set("Op6 Freq Coarse", "0.3"); }, "Poly"},
        {"an operator off, then on",
         [](Player& p) {
             p.set("Op1 On", "0");
             p.render(10);
             p.set("Op1 On", "1");
         },
         "Poly"},
        {"release", [](Player& p) { p.midi(0x80, 60, 0); }, "Poly"},
        {"a retrigger at another velocity (level glide)", [](Player& p) { p.midi(0x90, 60, 30); },
         "P.Retrig"},
        // Below the held key, where no key scaling changes the level: only the pitch glides.
        {"a legato note with portamento (pitch glide)",
         [](Player& p) {
             p.set("Part Portamento Mode", "Normal");
             p.set("Part Portamento Rate", "0.4");
             p.midi(0x90, 55, 100);
         },
         "M.Legato"},
    };
    for (const Case& c : cases)
        expectSameAfter(c.what, c.edit, c.voiceMode);
}

}  // namespace
