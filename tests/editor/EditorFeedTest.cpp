// The engine's services to the editor, used as the editor uses them: the engine renders with notes
// on one thread (the host's audio thread) while a fake editor on another (the GUI thread) binds the
// part list's meters, selects parts, installs and removes its notifier and reads what the audio
// side feeds it. Run in the thread-sanitizer tree, this is the check that the two sides share only
// what they may.
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/MeterSink.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/PartSlotsListener.h"
#include "synth/PatchChangeListener.h"

#include "Parameters/ParamChangeContext.h"
#include "controls/meters/LampLevel.h"
#include "controls/meters/PeakLevels.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

using Synth::Engine;
using Synth::PartEngine;

namespace {

constexpr int s_rate = 48000;
constexpr int s_block = 64;
constexpr int s_blocks = 1500;

// The largest of the values pushed, and how many pushes came.
struct EnvelopeFeed final : Synth::OperatorEnvelopeFeed
{
    std::atomic<int> pushes{0};
    std::atomic<float> peak{0.0f};

    void push(const float* pLevels, int count) override
    {
        float m = peak.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i)
            m = pLevels[i] > m ? pLevels[i] : m;
        peak.store(m, std::memory_order_relaxed);
        pushes.fetch_add(1, std::memory_order_relaxed);
    }
};

struct RowMeter final : Synth::MeterSink
{
    std::atomic<int> frames{0};
    void feed(int count, const float* const*) override { frames.fetch_add(count, std::memory_order_relaxed); }
};

// What the editor's main window does with the engine's calls: the audio-thread operations only add
// into accumulators and set flags that the GUI side takes.
struct FakeEditor final : Synth::EditorNotifier, Synth::PatchChangeListener, Synth::PartSlotsListener
{
    explicit FakeEditor(int lanes)
        : lamps{Controls::LampLevel(lanes), Controls::LampLevel(lanes), Controls::LampLevel(lanes),
                Controls::LampLevel(lanes)}
    {
        output.configure(2);
    }

    // GUI thread: the part whose modulators the source lamps show.
    void bind(PartEngine* pPart) { pBound.store(pPart, std::memory_order_release); }

    void processingStarted() override { started.store(true); }
    void processingStopped() override { started.store(false); }
    void blockOutput(int frames, int, float* const* ppChannels) override
    {
        output.accumulate(frames, ppChannels);
    }
    void partStepOutput() override
    {
        // The four output blocks in the lamps' order: LFO1, LFO2, modulation envelope, S&H.
        if (PartEngine* pPart = pBound.load(std::memory_order_acquire))
            for (int k = 0; k < PartEngine::s_modulatorCount; ++k)
                lamps[k].accumulate(pPart->getModSourceOutput(k));
        steps.fetch_add(1, std::memory_order_relaxed);
    }
    void midiActivity() override { midiEvent.store(true, std::memory_order_relaxed); }
    void voicesChanged() override { voicesEvent.store(true, std::memory_order_relaxed); }
    Synth::OperatorEnvelopeFeed* getOperatorFeed(int op) override { return &feeds[op]; }

    void onPatchChanged(int partIndex, const ParamChangeContext*) override { rebinds.fetch_add(1); }
    Synth::MeterSink* onPartAdded(Synth::PartListAccess&, Synth::PartParams&,
                                  const ParamChangeContext*) override
    {
        return nullptr;
    }
    bool onPartRemoved(Synth::PartListAccess&, int, const ParamChangeContext*) override { return true; }

    std::atomic<PartEngine*> pBound{nullptr};
    std::array<Controls::LampLevel, 4> lamps;
    Controls::PeakLevels output;
    std::array<EnvelopeFeed, 6> feeds;
    std::atomic<int> steps{0};
    std::atomic<bool> started{false};
    std::atomic<bool> midiEvent{false};
    std::atomic<bool> voicesEvent{false};
    std::atomic<int> rebinds{0};
};

}  // namespace

TEST(EditorFeed, EditorOnTheGuiThreadReadsWhatTheAudioThreadFeedsWithoutRaces)
{
    Engine engine;
    engine.setup(s_rate, s_block, 2, 64);
    constexpr ParamChangeContext patch =
        ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
    engine.getPartSlots().getOrCreate(1, &patch);
    engine.selectPart(0);

    FakeEditor editor(engine.getLaneCount());
    std::array<RowMeter, 2> rows;
    Synth::PartListAccess& partList = engine.getPartSlots();
    // The editor's window is created: it installs itself and binds the current part.
    engine.getPartSlots().setPatchChangeListener(&editor);
    partList.setPartListener(&editor);
    engine.setEditorNotifier(&editor);
    editor.bind(engine.getCurrentPart());
    engine.resume();

    // The two threads take turns loosely: every ten blocks the audio thread lets the GUI thread
    // tick at least once, so that their work overlaps however fast either runs. (Only the test's
    // pacing: the engine itself never waits for the GUI.)
    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    std::thread audio([&] {
        int seenTicks = 0;
        for (int b = 0; b < s_blocks; ++b) {
            // A chord starts every 200 blocks and is released 100 blocks later.
            if (b % 200 == 0 && b + 100 < s_blocks)
                for (std::uint8_t key : {60, 64, 67})
                    engine.getMidiQueue().push({0x90, key, 100, 0});
            if (b % 200 == 100)
                for (std::uint8_t key : {60, 64, 67})
                    engine.getMidiQueue().push({0x80, key, 0, 0});
            engine.render(s_block, false, false);
            if (b % 10 == 9) {
                while (ticks.load() == seenTicks)
                    std::this_thread::yield();
                seenTicks = ticks.load();
            }
        }
        done.store(true);
    });

    // The GUI thread: the meter timer's work, the part list's rows bound again and again, the
    // current part switched and back, the notifier removed and installed as windows come and go.
    int sawSounding = 0;
    while (!done.load()) {
        for (Controls::LampLevel& lamp : editor.lamps)
            lamp.takeMean();
        editor.output.refresh(33, 100);
        if (editor.voicesEvent.exchange(false))
            for (int v = 0; v < PartEngine::s_maxVoices; ++v)
                if (engine.getCurrentPart()->takeActivityChanged(v) && engine.getCurrentPart()->isSounding(v))
                    ++sawSounding;
        editor.midiEvent.exchange(false);
        for (int i = 0; i < partList.getPartCount(); ++i)
            partList.attachMeter(i, &rows[static_cast<std::size_t>(i)]);
        const int tick = ticks.fetch_add(1) + 1;
        if (tick % 50 == 0) {
            partList.selectFromEditor(1);
            editor.bind(engine.getCurrentPart());
            partList.selectFromEditor(0);
            editor.bind(engine.getCurrentPart());
        }
        if (tick % 70 == 0) {
            engine.setEditorNotifier(nullptr);
            engine.setEditorNotifier(&editor);
        }
        std::this_thread::yield();
    }
    audio.join();
    engine.setEditorNotifier(nullptr);
    partList.setPartListener(nullptr);
    engine.getPartSlots().setPatchChangeListener(nullptr);

    EXPECT_TRUE(editor.started.load());
    EXPECT_GT(editor.steps.load(), 0);
    EXPECT_GT(editor.rebinds.load(), 0);
    EXPECT_GT(rows[0].frames.load(), 0);
    // The voice display saw voices start.
    EXPECT_GT(sawSounding, 0);
    // The carriers' envelope lamps were fed with the envelopes' rising levels.
    int fedOperators = 0;
    for (const EnvelopeFeed& feed : editor.feeds)
        fedOperators += feed.pushes.load() > 0 && feed.peak.load() > 0.0f ? 1 : 0;
    EXPECT_GT(fedOperators, 0);
}
