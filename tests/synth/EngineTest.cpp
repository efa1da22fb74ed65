#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/MeterSink.h"
#include "synth/PartEngine.h"
#include "synth/PartSlotsListener.h"
#include "synth/PatchChangeListener.h"

#include "Parameters/ParamChangeContext.h"
#include "Parameters/ParamGroupListener.h"
#include "SIMD/CpuFeatures.h"
#include "patch/state/PatchStateManager.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Synth::Engine;
using Synth::PartEngine;

namespace {

constexpr int s_rate = 48000;
constexpr int s_voices = 64;

int laneCount()
{
    return Synth::CpuFeatures::get(0).laneCount;
}

// Records what the editor side is told, in order: "select 1", "added", "removed 2", ...
struct EditorRecorder final : Synth::PatchChangeListener, Synth::PartSlotsListener, Synth::EditorNotifier
{
    std::vector<std::string> calls;
    Synth::MeterSink* pMeterToGive = nullptr;
    // The answer to a removal: whether the listener's thread may still reach the part.
    bool bReachesRemoved = true;

    void onPatchChanged(int partIndex, const ParamChangeContext*) override
    {
        calls.push_back("select " + std::to_string(partIndex));
    }
    Synth::MeterSink* onPartAdded(Synth::PartListAccess&, Synth::PartParams&, const ParamChangeContext*) override
    {
        calls.push_back("added");
        return pMeterToGive;
    }
    bool onPartRemoved(Synth::PartListAccess&, int index, const ParamChangeContext*) override
    {
        calls.push_back("removed " + std::to_string(index));
        return bReachesRemoved;
    }
    void processingStarted() override { calls.push_back("started"); }
    void processingStopped() override { calls.push_back("stopped"); }
    void blockOutput(int frames, int, float* const*) override { calls.push_back("block " + std::to_string(frames)); }
    void partStepOutput() override {}
    void midiActivity() override {}
    void voicesChanged() override {}
};

constexpr ParamChangeContext s_patchContext = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);

// An engine with `parts` parts and part `current` selected, configured, the editor attached.
struct PartListFixture
{
    PartListFixture(int parts, int current)
    {
        engine.setup(s_rate, 64, 2, s_voices);
        for (int i = 1; i < parts; ++i)
            engine.getPartSlots().getOrCreate(i, &s_patchContext);
        engine.selectPart(current);
        for (int i = 0; i < parts; ++i)
            pParts.push_back(engine.getPart(i));
        engine.getPartSlots().setPatchChangeListener(&editor);
        engine.getPartSlots().setPartListener(&editor);
    }

    Engine engine;
    EditorRecorder editor;
    std::vector<PartEngine*> pParts;  // as they were before the action
};

}  // namespace

TEST(Engine, RunStatesFollowSetupResumeSuspendAndRelease)
{
    Engine engine;
    EditorRecorder editor;
    engine.setEditorNotifier(&editor);
    EXPECT_EQ(engine.getRunState(), 0);
    EXPECT_EQ(engine.getOutputBuffers(), nullptr);
    EXPECT_EQ(engine.getPartCount(), 1);
    EXPECT_EQ(engine.getCurrentPart(), engine.getPart(0));

    EXPECT_TRUE(engine.setup(s_rate, 64, 2, s_voices));
    EXPECT_EQ(engine.getRunState(), 2);
    ASSERT_NE(engine.getOutputBuffers(), nullptr);
    EXPECT_TRUE(engine.getPatchState().isStarted());
    EXPECT_EQ(engine.getReverb().sampleRate(), s_rate);

    engine.resume();
    EXPECT_EQ(engine.getRunState(), 3);
    EXPECT_EQ(engine.getControlCounter(), 0);
    engine.suspend();
    EXPECT_EQ(engine.getRunState(), 2);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"started", "stopped"}));

    engine.releaseBuffers();
    EXPECT_EQ(engine.getRunState(), 1);
    EXPECT_EQ(engine.getOutputBuffers(), nullptr);
    // Rendering without buffers renders nothing and touches nothing.
    engine.render(laneCount(), false, false);

    engine.setup(s_rate, 64, 2, s_voices);
    EXPECT_EQ(engine.getRunState(), 2);
    EXPECT_NE(engine.getOutputBuffers(), nullptr);
}

TEST(Engine, BuffersHoldOneBlockAndOneStepPerChannelAligned)
{
    Engine engine;
    const int lanes = engine.getLaneCount();
    engine.setup(s_rate, 96, 2, s_voices);
    float* const* ppOut = engine.getOutputBuffers();
    float* const* ppSends = engine.getSendBuffers();
    EXPECT_EQ(ppOut[1] - ppOut[0], 96);
    EXPECT_EQ(ppSends[1] - ppSends[0], lanes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ppOut[0]) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ppSends[0]) % 32, 0u);
    EXPECT_EQ(engine.getBlockSize(), 96);
    EXPECT_EQ(engine.getMidiQueue().getBlockSize(), 96);
    EXPECT_EQ(engine.getMidiQueue().getLaneCount(), lanes);
}

TEST(Engine, SetupAgainKeepsBuffersAndQueueUnlessTheBlockSizeChanges)
{
    Engine engine;
    engine.setup(s_rate, 64, 2, s_voices);
    float* const pFirst = engine.getOutputBuffers()[0];
    engine.getMidiQueue().push({0x90, 60, 100, 3});

    // Same arguments: nothing is rebuilt and the queued event stays.
    engine.setup(s_rate, 64, 2, s_voices);
    EXPECT_EQ(engine.getOutputBuffers()[0], pFirst);
    EXPECT_EQ(engine.getMidiQueue().getEvents().size(), 1u);

    // A new rate alone: the buffers stay, the queue and the reverb follow the rate.
    engine.setup(44100, 64, 2, s_voices);
    EXPECT_EQ(engine.getOutputBuffers()[0], pFirst);
    EXPECT_EQ(engine.getMidiQueue().getSampleRate(), 44100);
    EXPECT_EQ(engine.getReverb().sampleRate(), 44100);
    EXPECT_TRUE(engine.getMidiQueue().getEvents().empty());

    // A new block size: new buffers of the new size, the queue set up again.
    engine.getMidiQueue().push({0x90, 60, 100, 3});
    engine.setup(44100, 128, 2, s_voices);
    EXPECT_EQ(engine.getOutputBuffers()[1] - engine.getOutputBuffers()[0], 128);
    EXPECT_EQ(engine.getMidiQueue().getBlockSize(), 128);
    EXPECT_TRUE(engine.getMidiQueue().getEvents().empty());
}

TEST(Engine, PartsArePreparedBySetupAndByAddPart)
{
    Engine engine;
    // Before the first setup an added part is prepared with what the engine has: rate 0, no
    // voices.
    EXPECT_EQ(engine.addPart()->getRunState(), PartEngine::Prepared);
    engine.setup(s_rate, 64, 2, s_voices);
    for (int i = 0; i < engine.getPartCount(); ++i) {
        EXPECT_NE(engine.getPart(i)->getRunState(), PartEngine::NeverPrepared);
        EXPECT_EQ(engine.getPart(i)->getFilterCache().getSampleRate(), s_rate);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.getPart(1)) % 32, 0u);
}

TEST(Engine, SelectPartMovesTheCurrentPartAndTheSynthsIndex)
{
    PartListFixture f(3, 0);
    f.engine.selectPart(2);
    EXPECT_EQ(f.engine.getCurrentPartIndex(), 2);
    EXPECT_EQ(f.engine.getCurrentPart(), f.pParts[2]);
    EXPECT_EQ(f.engine.getParams().getCurrentPartIndex(), 2);
    EXPECT_EQ(f.engine.removePart(1), f.pParts[2]);
    EXPECT_EQ(f.engine.getPartCount(), 2);
}

TEST(PartSlots, GetOrCreateAddsExactlyOnePreparedPartAndAsksForItsMeter)
{
    PartListFixture f(1, 0);
    EXPECT_EQ(f.engine.getPartSlots().getOrCreate(0, &s_patchContext), &f.pParts[0]->getParams());
    EXPECT_TRUE(f.editor.calls.empty());

    Synth::PartParams& params = *f.engine.getPartSlots().getOrCreate(1, &s_patchContext);
    EXPECT_EQ(f.engine.getPartCount(), 2);
    EXPECT_EQ(&params, &f.engine.getPart(1)->getParams());
    EXPECT_EQ(f.engine.getPart(1)->getRunState(), PartEngine::Prepared);
    EXPECT_EQ(f.engine.getPart(1)->getFilterCache().getSampleRate(), s_rate);
    EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"added"}));
    EXPECT_EQ(f.engine.getCurrentPartIndex(), 0);
}

TEST(PartSlots, TrimToMovesTheSelectionOffEachPartBeforeItGoes)
{
    PartListFixture f(3, 2);
    f.engine.getPartSlots().trimTo(1, &s_patchContext);
    EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"select 1", "removed 2", "select 0", "removed 1"}));
    EXPECT_EQ(f.engine.getPartCount(), 1);
    EXPECT_EQ(f.engine.getCurrentPart(), f.pParts[0]);

    f.editor.calls.clear();
    f.engine.getPartSlots().trimTo(1, &s_patchContext);
    EXPECT_TRUE(f.editor.calls.empty());
}

TEST(PartSlots, SelectTellsTheEditorOnlyOfARealChange)
{
    PartListFixture f(2, 0);
    f.engine.getPartSlots().select(0, &s_patchContext);
    EXPECT_TRUE(f.editor.calls.empty());
    f.engine.getPartSlots().select(1, &s_patchContext);
    f.engine.getPartSlots().selectFromEditor(0);
    EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"select 1", "select 0"}));
    EXPECT_EQ(f.engine.getCurrentPartIndex(), 0);
}

TEST(PartSlots, RemovePartAtKeepsTheCurrentPartWhereItSurvives)
{
    struct Case
    {
        int current;
        int removed;
        int currentPartBefore;  // which of the former parts is current afterwards
        int currentIndexAfter;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {2, 0, 2, 1, {"removed 0"}},              // the current part moves up one place, silently
        {0, 0, 1, 0, {"select 0", "removed 0"}},  // nothing before part 0: the next part becomes part 0
        {1, 1, 0, 0, {"select 0", "removed 1"}},
        {2, 2, 1, 1, {"select 1", "removed 2"}},
        {0, 2, 0, 0, {"removed 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("current " + std::to_string(c.current) + ", removed " + std::to_string(c.removed));
        PartListFixture f(3, c.current);
        f.engine.getPartSlots().removePartAt(c.removed, nullptr);
        EXPECT_EQ(f.engine.getPartCount(), 2);
        EXPECT_EQ(f.engine.getCurrentPartIndex(), c.currentIndexAfter);
        EXPECT_EQ(f.engine.getCurrentPart(), f.pParts[static_cast<std::size_t>(c.currentPartBefore)]);
        EXPECT_EQ(f.engine.getPart(c.currentIndexAfter), f.pParts[static_cast<std::size_t>(c.currentPartBefore)]);
        EXPECT_EQ(f.editor.calls, c.calls);
    }
}

// An index with no place in the list at the time of the change (a program change came first, or a
// defect) is refused and logged, never trusted: nothing changes, nobody is told, the process goes on.
TEST(PartSlots, ImpossibleIndicesAreRefusedAndChangeNothing)
{
    PartListFixture f(2, 1);
    Synth::PartSlots& slots = f.engine.getPartSlots();
    const Synth::PartParams* pSecond = &f.pParts[1]->getParams();
    EXPECT_EQ(slots.getOrCreate(3, &s_patchContext), nullptr);
    EXPECT_EQ(slots.getOrCreate(-1, &s_patchContext), nullptr);
    EXPECT_EQ(slots.addPartAt(1), nullptr) << "not the next part";
    EXPECT_EQ(slots.addPartAt(5), nullptr);
    EXPECT_FALSE(slots.removePartAt(2, nullptr));
    EXPECT_FALSE(slots.removePartAt(-1, nullptr));
    EXPECT_FALSE(slots.removePartAt(0, pSecond)) << "part 0 is not the part the row showed";
    slots.trimTo(0, &s_patchContext);
    slots.select(7, &s_patchContext);
    slots.selectFromEditor(-1);
    f.engine.selectPart(9);
    EXPECT_EQ(f.engine.getPart(2), nullptr);
    EXPECT_EQ(f.engine.takePart(1).get(), nullptr) << "the current part";
    EXPECT_EQ(f.engine.takePart(4).get(), nullptr);
    EXPECT_EQ(f.engine.getPartCount(), 2);
    EXPECT_EQ(f.engine.getCurrentPartIndex(), 1);
    EXPECT_EQ(f.engine.getPart(1), f.pParts[1]);
    EXPECT_TRUE(f.editor.calls.empty());

    // The last part stays; a fifth part has no place.
    EXPECT_TRUE(slots.removePartAt(1, pSecond));
    EXPECT_FALSE(slots.removePartAt(0, nullptr));
    for (int i = 1; i < 4; ++i)
        ASSERT_NE(slots.addPartAt(i), nullptr);
    EXPECT_EQ(slots.getOrCreate(4, &s_patchContext), nullptr);
    EXPECT_EQ(slots.addPartAt(4), nullptr);
    EXPECT_EQ(f.engine.getPartCount(), 4);
}

TEST(PartSlots, EditorSideAddAndAttachGiveTheRowsMeter)
{
    PartListFixture f(1, 0);
    Synth::PartParams& params = *f.engine.getPartSlots().addPartAt(1);
    EXPECT_EQ(f.engine.getPartCount(), 2);
    EXPECT_EQ(&params, &f.engine.getPart(1)->getParams());
    EXPECT_EQ(f.engine.getPartSlots().attachMeter(0, nullptr), &f.pParts[0]->getParams());
    // The editor's own add reaches its part list like any other, in the same turn.
    EXPECT_EQ(f.editor.calls, std::vector<std::string>{"added"});
}

// The editor-side add that brings its own meter: the part feeds that meter, not the one the
// listener hands out, and the listener still hears of the part in the same turn.
TEST(PartSlots, AddWithMeterGivesTheNewPartThatMeter)
{
    struct NullSink final : Synth::MeterSink
    {
        void feed(int, const float* const*) override {}
    } rowMeter, listenerMeter;
    PartListFixture f(3, 0);
    f.editor.pMeterToGive = &listenerMeter;
    Synth::PartSlots& slots = f.engine.getPartSlots();
    Synth::PartParams* pParams = slots.addPartWithMeter(&rowMeter);
    ASSERT_EQ(f.engine.getPartCount(), 4);
    EXPECT_EQ(pParams, &f.engine.getPart(3)->getParams());
    EXPECT_EQ(f.engine.getPart(3)->getOutputMeter(), &rowMeter);
    EXPECT_EQ(f.engine.getCurrentPartIndex(), 0);
    EXPECT_EQ(f.editor.calls, std::vector<std::string>{"added"});
    // A full list refuses, and nothing changes.
    EXPECT_EQ(slots.addPartWithMeter(&rowMeter), nullptr);
    EXPECT_EQ(f.engine.getPartCount(), 4);
    EXPECT_EQ(f.editor.calls.size(), 1u);
}

// What a row of the editor's part list does with a part: it listens to one of its parameters and
// leaves it only when its own thread catches up with the part's removal.
struct RowStandIn final : ParamGroupListener
{
    Kind getKind() const override { return Kind::PartListRow; }
    void onParamChanged(ParameterBase*, const ParamChangeContext*) override {}
};

TEST(PartSlots, ARemovedPartStaysWholeUntilTheListenerReleasesIt)
{
    PartListFixture f(3, 0);
    Synth::PartSlots& slots = f.engine.getPartSlots();
    Synth::PartParams& third = f.pParts[2]->getParams();
    third.pan.setNormalised(0.25f, &s_patchContext);
    RowStandIn row;
    third.pan.addListener(&row);

    slots.trimTo(2, &s_patchContext);
    EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"removed 2"}));
    // The host no longer reaches it, at once.
    EXPECT_EQ(f.engine.getParams().getPartCount(), 2);
    // Until the listener has caught up the part is whole, and a part added meanwhile is another.
    Synth::PartParams& added = *slots.getOrCreate(2, &s_patchContext);
    EXPECT_NE(&added, &third);
    EXPECT_NEAR(third.pan.getNormalised(), 0.25f, 1e-6f);
    third.pan.removeListener(&row);

    // A part the rows still show is kept; the others go.
    const Synth::PartParams* const shown[] = {&third};
    slots.releaseRemovedParts(shown);
    EXPECT_EQ(slots.removedPartCount(), 1);
    slots.releaseRemovedParts({});
    EXPECT_EQ(slots.removedPartCount(), 0);
}

TEST(PartSlots, RemovedPartsAreKeptOnlyWhileAListenerIsSet)
{
    for (const bool bListener : {false, true}) {
        SCOPED_TRACE(bListener ? "listener" : "none");
        PartListFixture f(4, 0);
        Synth::PartSlots& slots = f.engine.getPartSlots();
        if (!bListener)
            slots.setPartListener(nullptr);
        slots.trimTo(3, &s_patchContext);
        slots.removePartAt(1, nullptr);
        EXPECT_EQ(slots.removedPartCount(), bListener ? 2 : 0);
        EXPECT_EQ(f.engine.getPartCount(), 2);
    }
}

// A part the listener's thread never reached, and that the editor never bound as the current one,
// goes with its removal: nothing on the editor's side can still read it. Any other is kept.
TEST(PartSlots, ARemovedPartIsKeptOnlyWhileTheEditorMayStillReachIt)
{
    struct Case
    {
        const char* what;
        bool bListenerReaches;
        bool bWasCurrent;
        int kept;
    };
    for (const Case& c : {Case{"shown by a row", true, false, 1}, Case{"never seen", false, false, 0},
                          Case{"never seen, once current", false, true, 1}}) {
        SCOPED_TRACE(c.what);
        PartListFixture f(3, 0);
        if (c.bWasCurrent) {
            f.engine.selectPart(2);
            f.engine.selectPart(0);
        }
        f.editor.bReachesRemoved = c.bListenerReaches;
        Synth::PartSlots& slots = f.engine.getPartSlots();
        slots.trimTo(2, &s_patchContext);
        EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"removed 2"}));
        EXPECT_EQ(slots.removedPartCount(), c.kept);
        EXPECT_EQ(f.engine.getPartCount(), 2);
    }
}

// The patch side adds and removes parts on its thread while the listener's thread binds to the
// parts it has heard of, reads them and lets go, releasing what it no longer shows, as the
// editor's part list does. The sanitizer trees check that no part goes while it is bound.
TEST(PartSlots, PartsRemovedOnOneThreadStayWholeWhileAnotherStillShowsThem)
{
    struct Book final : Synth::PartSlotsListener
    {
        Synth::MeterSink* onPartAdded(Synth::PartListAccess&, Synth::PartParams& params,
                                      const ParamChangeContext*) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            parts.push_back(&params);
            return nullptr;
        }
        bool onPartRemoved(Synth::PartListAccess&, int index, const ParamChangeContext*) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            parts.erase(parts.begin() + index);
            return true;
        }
        std::mutex mutex;
        std::vector<const Synth::PartParams*> parts;
    } book;

    Engine engine;
    engine.setup(s_rate, 64, 2, s_voices);
    Synth::PartSlots& slots = engine.getPartSlots();
    book.parts.push_back(&engine.getPart(0)->getParams());
    slots.setPartListener(&book);
    std::atomic<bool> bDone{false};
    std::thread patchSide([&] {
        for (int round = 0; round < 60; ++round) {
            for (int i = slots.getPartCount(); i < 4; ++i)
                slots.getOrCreate(i, &s_patchContext);
            slots.trimTo(1 + round % 3, &s_patchContext);
        }
        bDone.store(true);
    });
    RowStandIn row;
    int binds = 0;
    do {
        std::vector<const Synth::PartParams*> shown;
        {
            std::lock_guard<std::mutex> lock(book.mutex);
            shown = book.parts;
        }
        for (const Synth::PartParams* p : shown) {
            auto& pan = const_cast<Synth::PartParams*>(p)->pan;
            pan.addListener(&row);
            binds += pan.getNormalised() >= 0.0f ? 1 : 0;
            pan.removeListener(&row);
        }
        slots.releaseRemovedParts(shown);
    } while (!bDone.load());
    patchSide.join();
    slots.releaseRemovedParts({});
    EXPECT_EQ(slots.removedPartCount(), 0);
    EXPECT_GT(binds, 0);
}

// The audio thread renders while the GUI thread adds and removes parts: a part joins the list
// before it is prepared and is rendered only once it has published its preparation; removal waits
// for the end of the block. The sanitizer trees check the shared state.
TEST(Engine, PartsComeAndGoWhileBlocksRender)
{
    Engine engine;
    engine.setup(s_rate, 64, 2, s_voices);
    engine.resume();
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        while (!bStop.load())
            engine.render(64, false, false);
    });
    for (int round = 0; round < 10; ++round) {
        engine.getPartSlots().getOrCreate(1, &s_patchContext);
        engine.getPartSlots().getOrCreate(2, &s_patchContext);
        engine.getPartSlots().select(2, &s_patchContext);
        engine.getPartSlots().trimTo(1, &s_patchContext);
    }
    bStop.store(true);
    audio.join();
    EXPECT_EQ(engine.getPartCount(), 1);
    EXPECT_EQ(engine.getCurrentPartIndex(), 0);
}
