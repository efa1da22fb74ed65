#include "patch/state/PatchStateManager.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/BakePatch.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/state/InitPatch.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/PatchChangeListener.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/PrefsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include "common/ChangeContexts.h"

using Patch::PatchStateManager;
using Synth::Engine;

namespace {

const ParamChangeContext s_load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);

Synth::PartParams& paramsOfPart(Engine& engine, int i)
{
    return engine.getPart(i)->getParams();
}

std::string chunkOf(Engine& engine)
{
    std::ostringstream os;
    engine.getPatchState().writeState(os);
    return os.str();
}

// An engine with `parts` parts whose part i has "Output Level" at 0.1 + 0.2 i.
void makeParts(Engine& engine, int parts)
{
    engine.getPatchState().startOnce({});
    for (int i = 0; i < parts; ++i)
        engine.getPartSlots()
            .getOrCreate(i, &s_load)
            ->outputLevel.setNormalised(0.1f + 0.2f * static_cast<float>(i), &s_edit);
    engine.getPartSlots().trimTo(parts, &s_load);
}

float level(Engine& engine, int part)
{
    return paramsOfPart(engine, part).outputLevel.getNormValue();
}

// What a listener of the whole engine would see of its state: the patch text and the part count.
struct LiveState
{
    explicit LiveState(Engine& engine) : text(chunkOf(engine)), parts(engine.getPartCount()) {}
    bool operator==(const LiveState& other) const { return text == other.text && parts == other.parts; }
    std::string text;
    int parts;
};

}  // namespace

// Makes a source engine with `parts` parts, lets `set` change it, and checks that its text read
// into another engine (with another part count and another part selected) and baked gives the same
// text again.
void expectRoundTrip(int parts, const std::function<void(Engine&)>& set)
{
    Engine source;
    makeParts(source, parts);
    set(source);
    const std::string text = chunkOf(source);

    Engine target;
    makeParts(target, 4 - parts + 1);
    target.selectPart(target.getPartCount() - 1);
    target.getPatchState().readState(text + "#0#", false);
    EXPECT_EQ(target.getPartCount(), parts);
    EXPECT_EQ(target.getCurrentPartIndex(), 0);
    EXPECT_EQ(chunkOf(target), text);

    // Baking the patch read from the text gives the same text (no locks in either).
    Patch::Patch patch(Patch::Patch::FromHostChunk{}, text);
    EXPECT_EQ(Patch::bakePatch(patch)->getText(), text);
}

TEST(PatchStateManager, TheLiveStateRoundTripsThroughItsText)
{
    {
        SCOPED_TRACE("one part");
        expectRoundTrip(1, [](Engine&) {});
    }
    {
        SCOPED_TRACE("four parts");
        expectRoundTrip(4, [](Engine&) {});
    }
    const int algorithms = Engine().getPart(0)->getParams().algorithm.getNumChoices();
    for (int first = 0; first < algorithms; first += 4) {
        SCOPED_TRACE("algorithms from " + std::to_string(first));
        expectRoundTrip(4, [&](Engine& e) {
            for (int p = 0; p < 4; ++p)
                paramsOfPart(e, p).algorithm.setInt((first + p) % algorithms, &s_edit);
        });
    }
    for (float extreme : {0.0f, 1.0f}) {
        SCOPED_TRACE("every value at " + std::to_string(extreme));
        expectRoundTrip(2, [&](Engine& e) {
            for (int p = 0; p < 2; ++p) {
                Synth::PartParams& part = paramsOfPart(e, p);
                for (int i = 0; i < part.getParamCount(); ++i)
                    part.getParamAt(i)->setNormalised(extreme, &s_edit);
            }
            for (int i = 0; i < e.getParams().getSynthParamCount(); ++i)
                e.getParams().getHostParam(i)->setNormalised(extreme, &s_edit);
        });
    }
}

TEST(PatchStateManager, ChunksTakeTheirNamesAndLocksAndBecomeProgramsOfTheirOwn)
{
    Engine source;
    makeParts(source, 3);
    paramsOfPart(source, 1).pan.setLocked(true, false);
    source.getPatchState().setProgramName("A name of thirty characters!!!", false);
    const std::string chunk = chunkOf(source);
    EXPECT_EQ(chunk.rfind("Patch=A name of thirty charact\nVer=8\nParts=3\n*** Synth ***\n", 0), 0u);
    EXPECT_NE(chunk.find("Pan=0.5!\n"), std::string::npos) << "locks travel with the chunk";

    Engine target;
    PatchStateManager& state = target.getPatchState();
    EXPECT_EQ(state.getCurrentProgram(false), 0);
    EXPECT_EQ(state.getProgramNameIndexed(0, false), "Init");
    state.readState(chunk + "#7#", false);
    EXPECT_EQ(state.getCurrentProgram(false), 255);
    EXPECT_EQ(state.getCurrentProgramName(), "A name of thirty charact");
    EXPECT_EQ(state.getProgramCount(), 2);
    EXPECT_EQ(state.getProgramNameIndexed(1, false), "A name of thirty charact");
    for (int index : {-1, 2, 254})
        EXPECT_EQ(state.getProgramNameIndexed(index, false), "Init") << index;
    EXPECT_EQ(state.getProgramNameIndexed(255, false), "edit");
    EXPECT_TRUE(paramsOfPart(target, 1).pan.isLocked());
    EXPECT_EQ(chunkOf(target), chunk);
}

TEST(PatchStateManager, ProgramsLoadTheirPatchesWithTheEditsMadeWhileTheyWereCurrent)
{
    Engine a;
    makeParts(a, 2);
    Engine b;
    makeParts(b, 4);
    paramsOfPart(b, 3).outputLevel.setNormalised(0.95f, &s_edit);
    // Patches without files are programs in the order of their names (two of one name would be in
    // no fixed order).
    a.getPatchState().setProgramName("A", false);
    b.getPatchState().setProgramName("B", false);

    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    state.readState(chunkOf(a), false);
    // A host automation edit of part 1 while program 1 is current.
    Synth::PartParams& part1 = paramsOfPart(engine, 1);
    part1.outputLevel.setNormalisedFromHost(0.42f, false);
    EXPECT_EQ(state.getProgramNameIndexed(1, false), "A *");
    state.readState(chunkOf(b), false);
    EXPECT_EQ(engine.getPartCount(), 4);

    state.setProgram(0, false);
    EXPECT_EQ(engine.getPartCount(), 1);
    EXPECT_FLOAT_EQ(level(engine, 0), paramsOfPart(engine, 0).outputLevel.getNormValue());
    EXPECT_EQ(state.getCurrentProgram(false), 0);
    EXPECT_FALSE(paramsOfPart(engine, 0).mute.isOn());

    state.setProgram(2, false);
    EXPECT_EQ(engine.getPartCount(), 4);
    EXPECT_FLOAT_EQ(level(engine, 3), 0.95f);

    state.setProgram(1, false);
    ASSERT_EQ(engine.getPartCount(), 2);
    EXPECT_FLOAT_EQ(level(engine, 0), 0.1f);
    EXPECT_FLOAT_EQ(level(engine, 1), 0.42f) << "the edit is replayed over the stored text";
    EXPECT_EQ(state.getCurrentProgramName(), "A *");

    state.setProgram(200, false);
    EXPECT_EQ(state.getCurrentProgram(false), 0) << "a number beyond the programs loads the init patch";
}

TEST(PatchStateManager, DamagedChunksAreRefusedWholeAndChangeNothing)
{
    Engine source;
    makeParts(source, 4);
    const std::string good = chunkOf(source);
    const std::string synth =
        good.substr(good.find("*** Synth"), good.find("Part=") - good.find("*** Synth"));
    const std::string firstRecord =
        good.substr(good.find("Part="), good.find("Part=", good.find("Part=") + 1) - good.find("Part="));
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "no patch here#4#"},
        {"garbage part text",
         "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=0\nVer=8\nSize=8\ngarbage\n"},
        {"empty part text", "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=0\nVer=8\nSize=0\n"},
        {"unknown type", "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=3\nVer=8\nSize=0\n"},
        {"wrong size", "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=0\nVer=8\nSize=999999999\n"},
        {"fewer records than counted", "Patch=X\nVer=8\nParts=4\n" + synth + firstRecord + firstRecord},
        {"first layout without a part", "Patch=Old\nVer=2\nSettings\n"},
    };
    Engine target;
    makeParts(target, 2);
    target.selectPart(1);
    const LiveState before(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(target.getPatchState().readState(c.text, false), Patch::PatchException);
        EXPECT_TRUE(LiveState(target) == before);
        EXPECT_EQ(target.getCurrentPartIndex(), 1);
        EXPECT_EQ(target.getPatchState().getCurrentProgram(false), 0);
        EXPECT_EQ(target.getPatchState().getProgramCount(), 1);
    }

    // Cut anywhere in its records or headers, a four-part chunk is refused; cut in its program
    // marker only, it is the whole patch. The cuts fall around the start of every key line, into
    // the first bytes and the last ones, and at a stride in between.
    const std::string chunk = good + "#0#";
    std::set<std::size_t> lengths;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const bool bLineStart = i == 0 || chunk[i - 1] == '\n';
        const bool bKeyLine =
            bLineStart && (chunk.compare(i, 5, "Part=") == 0 || chunk.compare(i, 5, "Type=") == 0 ||
                           chunk.compare(i, 4, "Ver=") == 0 || chunk.compare(i, 5, "Size=") == 0);
        if (i < 64 || i + 16 > good.size() || i % 331 == 0 || bKeyLine)
            for (std::size_t d = 0; d < 3; ++d)
                lengths.insert(std::min(i + d, chunk.size() - 1));
    }
    int refused = 0;
    for (std::size_t length : lengths) {
        try {
            target.getPatchState().readState(chunk.substr(0, length), false);
            EXPECT_GE(length, good.size()) << "accepted a cut at " << length;
        } catch (const Patch::PatchException&) {
            EXPECT_LT(length, good.size());
            EXPECT_TRUE(LiveState(target) == before) << length;
            ++refused;
        }
    }
    EXPECT_GT(refused, 100);
}

TEST(PatchStateManager, TheDefaultInitPatchHasTheSetNumberOfPartsAllButTheFirstMuted)
{
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        Engine engine;
        PatchStateManager& state = engine.getPatchState();
        state.getSettings().getInitPartsParam().setValue(count, &s_edit);
        // Values the init patch returns to their initial ones, where it is applied.
        paramsOfPart(engine, 0).outputLevel.setNormalised(0.9f, &s_edit);
        state.startOnce({});
        ASSERT_EQ(engine.getPartCount(), count);
        EXPECT_EQ(state.getCurrentPatch(), &state.getInitPatch());
        EXPECT_EQ(state.getCurrentProgramName(), "Init");
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(paramsOfPart(engine, i).mute.isOn(), i > 0) << i;
        EXPECT_EQ(paramsOfPart(engine, 0).outputLevel.getNormValue() != 0.9f, count > 1)
            << "a one-part default init patch is not applied at the start";
        std::unique_ptr<Patch::PartBase> pPart = state.copyInitPart();
        EXPECT_EQ(pPart->getName(), "Init");
    }
}

TEST(PatchStateManager, ChangingTheInitPartCountRebuildsTheCurrentInitPatch)
{
    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    state.startOnce({});
    state.getSettings().getInitPartsParam().setValue(2, &s_edit);
    EXPECT_EQ(engine.getPartCount(), 1) << "rebuilt lazily";
    EXPECT_EQ(state.getInitPatch().getPartCount(), 2);
    EXPECT_EQ(engine.getPartCount(), 2);
    EXPECT_EQ(state.getCurrentPatch(), &state.getInitPatch());
    EXPECT_TRUE(paramsOfPart(engine, 1).mute.isOn());
}

TEST(PatchStateManager, TheEditorsPartsFollowTheCurrentPatch)
{
    Engine engine;
    engine.getPatchState().readState("Patch=P\nVer=8\nParts=2\n*** Synth ***\n"
                                     "Part=Bass\nType=0\nVer=8\nSize=13\n*** Part ***\n"
                                     "Part=Lead\nType=0\nVer=8\nSize=13\n*** Part ***\n",
                                     false);
    engine.getPartSlots().addPartAt(2);
    engine.getPartSlots().addPartWithMeter(nullptr);
    engine.getPartSlots().removePartAt(0, nullptr);
    Patch::Patch patch(Patch::Patch::FromHostChunk{}, chunkOf(engine));
    ASSERT_EQ(patch.getPartCount(), 3);
    EXPECT_EQ(patch.getPart(2).getName(), "Init");
    EXPECT_EQ(patch.getPart(0).getName(), "Lead");
    EXPECT_EQ(patch.getPart(1).getName(), "Init");
    EXPECT_FALSE(paramsOfPart(engine, 1).mute.isOn()) << "an added part is the init patch's sounding part";
}

class OverrideInitPatchTest : public PrefsFolderTest
{
protected:
    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(OverrideInitPatchTest, AnOverrideFileIsTheInitPatchAndADamagedOrMissingOneFallsBack)
{
    Engine source;
    makeParts(source, 2);
    source.getPatchState().setProgramName("My Init", false);
    const std::string text = chunkOf(source);
    const std::filesystem::path good = writeFile("My Init.svp", text);

    {
        Engine engine;
        PatchStateManager& state = engine.getPatchState();
        state.getSettings().setOverrideInitPatchPath(good);
        state.startOnce({});
        EXPECT_EQ(engine.getPartCount(), 2);
        EXPECT_FLOAT_EQ(level(engine, 1), 0.3f);
        EXPECT_EQ(state.getCurrentProgramName(), "My Init");
        EXPECT_EQ(state.getInitPatch().getDecoration(true), "[cur]Init++");
        EXPECT_TRUE(state.getInitPatch().isLocked());
        EXPECT_EQ(chunkOf(engine), text);
        EXPECT_EQ(state.copyInitPart()->getVersion(), 8u);

        // Back to the default init patch, which is applied at once since the init patch is current.
        state.setInitPatchPath({});
        EXPECT_EQ(engine.getPartCount(), 1);
        EXPECT_EQ(state.getCurrentProgramName(), "Init");
    }

    const std::string damaged = text.substr(0, text.size() - 100);
    for (const auto& path : {writeFile("Damaged.svp", damaged),
                             writeFile("Garbage.svp", "Patch=G\nVer=8\nParts=1\n"
                                                      "*** Synth ***\nPart=A\nType=0\n"
                                                      "Ver=8\nSize=3\nxyz"),
                             // The first layout, whose part text lacks keys it must hold.
                             writeFile("Old.svp", "Patch=Old\nVer=2\n*** Synth ***\nVoices=1\nFeedback=0\n"),
                             folder / "Missing.svp"}) {
        SCOPED_TRACE(path.filename().string());
        Engine engine;
        PatchStateManager& state = engine.getPatchState();
        std::vector<std::string> warnings;
        state.setWarningSink([&](const std::string& w) { warnings.push_back(w); });
        state.getSettings().setOverrideInitPatchPath(path);
        state.startOnce({});
        EXPECT_TRUE(state.getSettings().getOverrideInitPatchPath().empty());
        EXPECT_EQ(engine.getPartCount(), 1);
        EXPECT_EQ(state.getCurrentProgramName(), "Init");
        EXPECT_EQ(state.getCurrentPatch(), &state.getInitPatch());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Patch or Part is invalid/corrupt and can't be loaded:\t", 0), 0u)
            << warnings[0];
        EXPECT_EQ(warnings[0].substr(warnings[0].size() - 19), "Init override patch");
        EXPECT_NE(warnings[0].find(path.filename().string()), std::string::npos) << warnings[0];
    }
}

// Hosts restore state often (undo, preset browsers): a chunk restored again whose patch is
// unchanged is that patch, and restored patches that are not current are kept few.
TEST(PatchStateManager, RestoredChunksAreKeptFew)
{
    Engine source;
    makeParts(source, 2);
    const std::string chunk = chunkOf(source) + "#0#";
    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    for (int i = 0; i < 5; ++i)
        state.readState(chunk, false);
    EXPECT_EQ(state.getProgramCount(), 2) << "the init patch and the chunk's";
    EXPECT_EQ(state.getCurrentProgram(false), 255);

    // Once edited it is the chunk no more: restoring the chunk brings the unchanged state back.
    paramsOfPart(engine, 1).outputLevel.setNormalisedFromHost(0.9f, false);
    state.readState(chunk, false);
    EXPECT_EQ(state.getProgramCount(), 3);
    EXPECT_FLOAT_EQ(level(engine, 1), level(source, 1));

    for (int i = 0; i < 40; ++i) {
        source.getPatchState().setProgramName("C" + std::to_string(i), false);
        state.readState(chunkOf(source), false);
    }
    EXPECT_EQ(state.getProgramCount(), 2 + Patch::Library::s_maxRestoredPatches);
    EXPECT_EQ(state.getCurrentProgramName(), "C39");
    EXPECT_EQ(state.getCurrentProgram(false), 255);
    EXPECT_EQ(state.getProgramNameIndexed(1, false), "C24") << "the oldest unchanged ones went first";
    EXPECT_EQ(state.getProgramNameIndexed(state.getProgramCount() - 1, false), "Init *")
        << "the edited one is kept";
}

// Host automation edits the current patch on another thread while this one reads and writes chunks
// and program names: the edits reach the patch without a lock on the editing thread.
TEST(PatchStateManager, EditsFromAnotherThreadRaceNothing)
{
    Engine source;
    makeParts(source, 4);
    const std::string chunk = chunkOf(source);

    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    state.readState(chunk, false);
    Synth::SynthParams& synth = engine.getParams();
    const int base = synth.getSynthParamCount();
    const int perPart = paramsOfPart(engine, 0).getParamCount();
    std::atomic<bool> bStop{false};
    std::thread automation([&] {
        float value = 0.0f;
        while (!bStop.load()) {
            for (int part = 0; part < 4; ++part) {
                Synth::SynthParams::HostLookup lookup;
                // "Output Level" and "Pan" of each part.
                for (int offset : {8, 9})
                    if (ParameterBase* p = synth.getHostParam(base + part * perPart + offset))
                        p->setNormalisedFromHost(value, true);
            }
            value = value > 0.9f ? 0.0f : value + 0.01f;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end || rounds < 3) {
        const std::string live = chunkOf(engine);
        state.readState(live, false);
        EXPECT_EQ(state.getCurrentProgramName().rfind("Init", 0), 0u);
        state.setProgram(1, false);
        ++rounds;
    }
    bStop = true;
    automation.join();
    EXPECT_EQ(engine.getPartCount(), 4);
}

// The editor's rebind wait of a patch change from another thread: deferred until the thread that
// applies the patch has let go of the manager's mutex, so that the GUI thread it waits for may take
// it meanwhile; and still done before the host's call returns.
TEST(PatchStateManager, WorkDeferredUntilUnlockedRunsWithTheMutexFreeBeforeTheCallReturns)
{
    struct WaitingEditor final : Synth::PatchChangeListener
    {
        explicit WaitingEditor(PatchStateManager& state) : state(state) {}
        void onPatchChanged(int, const ParamChangeContext* pContext) override
        {
            if (!pContext->bAsync)
                return;
            state.runUnlocked([this] {
                // What the GUI thread may do while the sender waits for it. (Kept beyond the
                // wait: were the mutex still held, the GUI thread could finish only after it.)
                gui = std::async(std::launch::async, [this] { return state.currentPatchNeedsSave(); });
                bGuiCouldLock = gui.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
                ++waits;
            });
        }
        PatchStateManager& state;
        std::future<bool> gui;
        bool bGuiCouldLock = false;
        int waits = 0;
    };

    Engine engine;
    makeParts(engine, 2);
    engine.getPartSlots().select(1, &s_load);
    WaitingEditor editor(engine.getPatchState());
    engine.getPartSlots().setPatchChangeListener(&editor);
    const std::string text = chunkOf(engine);
    engine.getPatchState().readState(text, true);
    engine.getPartSlots().setPatchChangeListener(nullptr);
    EXPECT_EQ(editor.waits, 1);
    EXPECT_TRUE(editor.bGuiCouldLock);

    // Outside any scope of the mutex it runs at once.
    int ran = 0;
    engine.getPatchState().runUnlocked([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

// The GUI thread reads the current patch's name without waiting for a host's patch change: while
// another thread holds the patch state the init entry gives no answer, and the init patch once
// it is free; a patch of the library's own answers at once either way.
TEST(PatchStateManager, TheCurrentPatchIsHadWithoutWaitingForAnotherThreadsTurn)
{
    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    state.startOnce({0, false});
    Patch::Library& library = state.getLibrary();
    using Found = std::optional<Patch::PatchBase*>;
    // The current patch as it is found while another thread holds the patch state.
    auto whileHeldElsewhere = [&] {
        std::promise<void> held;
        std::promise<void> release;
        std::future<void> turn = std::async(std::launch::async, [&] {
            state.changePartsInTurn([&] {
                held.set_value();
                release.get_future().wait();
            });
        });
        held.get_future().wait();
        std::future<Found> lookup =
            std::async(std::launch::async, [&] { return library.tryGetCurrentPatch(); });
        // Bounded, so that a lookup that waits for the turn fails the test instead of hanging it.
        const bool bAnswered = lookup.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        release.set_value();
        turn.get();
        EXPECT_TRUE(bAnswered) << "the lookup waited for the other thread's turn";
        return lookup.get();
    };

    ASSERT_EQ(library.getCurrentPatch(), &state.getInitPatch());
    EXPECT_EQ(whileHeldElsewhere(), std::nullopt);
    EXPECT_EQ(library.tryGetCurrentPatch(), Found(&state.getInitPatch()));

    state.readState(chunkOf(engine), false);
    Patch::PatchBase* pRestored = library.getCurrentPatch();
    ASSERT_NE(pRestored, &state.getInitPatch());
    EXPECT_EQ(whileHeldElsewhere(), Found(pRestored));
}
