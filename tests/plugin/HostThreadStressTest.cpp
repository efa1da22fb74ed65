#include "plugin/PluginTestHost.h"

#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/PartSlotsListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

// Hosts call the plug-in from several threads at once: the audio thread renders while the user
// interface sets parameters, programs and chunks and an automation thread sets parameters. Run
// under the thread and address sanitizers, these find races and freed memory; natively they check
// that the output stays sound. Each runs for a bounded time.
namespace {

using Clock = std::chrono::steady_clock;

#if defined(SOLVANE_SANITIZED_BUILD)
constexpr auto s_runTime = std::chrono::milliseconds(2500);
#else
constexpr auto s_runTime = std::chrono::milliseconds(1200);
#endif

// A chunk of `parts` parts, made on a host of its own.
std::string chunkWithParts(int parts)
{
    PluginTestHost maker("chunk");
    for (int i = 1; i < parts; ++i)
        maker.plugin().getPartSlots().addPartAt(i);
    return maker.getChunk();
}

// The audio thread: notes on and off on random keys and channels, blocks of a few host sizes.
// Answers the count of samples that were not finite or far out of range.
int renderUntil(PluginTestHost& host, const std::atomic<bool>& bStop, unsigned seed)
{
    std::mt19937 random(seed);
    const VstInt32 sizes[] = {64, 128, 100, 256};
    int bad = 0;
    std::uint8_t held = 0;
    for (int block = 0; !bStop.load(std::memory_order_relaxed); ++block) {
        const auto key = static_cast<std::uint8_t>(36 + random() % 60);
        std::vector<PluginTestHost::Note> notes = {{0x90, key, 100, static_cast<VstInt32>(random() % 64)}};
        if (held != 0)
            notes.push_back({0x80, held, 0, static_cast<VstInt32>(random() % 64)});
        if (block % 50 == 49)
            notes.push_back({0xB0, 123, 0, 10});  // all notes off
        held = key;
        host.sendMidi(notes);
        for (float v : host.process(sizes[block % 4]))
            bad += std::isfinite(v) && std::fabs(v) < 64.0f ? 0 : 1;
    }
    return bad;
}

// Random values into random parameters of the whole host list (every part block).
void setParametersUntil(PluginTestHost& host, const std::atomic<bool>& bStop, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const VstInt32 count = host.effect().numParams;
    while (!bStop.load(std::memory_order_relaxed))
        for (int i = 0; i < 64; ++i)
            host.setParameter(static_cast<VstInt32>(random() % static_cast<unsigned>(count)), value(random));
}

// Runs the threads for the bounded time, then stops them together.
template <typename... FnT> void runTogether(FnT&&... fns)
{
    std::atomic<bool> bStop{false};
    std::vector<std::thread> threads;
    (threads.emplace_back([&bStop, &fns] { fns(bStop); }), ...);
    std::this_thread::sleep_for(s_runTime);
    bStop.store(true);
    for (std::thread& t : threads)
        t.join();
}

}  // namespace

TEST(HostThreadStress, AudioInterfaceAndAutomationThreadsTogether)
{
    const std::string chunks[] = {chunkWithParts(4), chunkWithParts(1), chunkWithParts(3)};
    PluginTestHost host("stress");
    host.configure(48000.0f, 256);
    host.setChunk(chunks[0]);
    const VstInt32 voices = host.findParameter("Part Voices");
    ASSERT_GE(voices, 0);

    int bad = 0;
    runTogether([&](const std::atomic<bool>& bStop) { bad = renderUntil(host, bStop, 1); },
                [&](const std::atomic<bool>& bStop) { setParametersUntil(host, bStop, 2); },
                [&](const std::atomic<bool>& bStop) {
                    std::mt19937 random(3);
                    std::uniform_real_distribution<float> value(0.0f, 1.0f);
                    const VstInt32 count = host.effect().numParams;
                    for (int round = 0; !bStop.load(std::memory_order_relaxed); ++round) {
                        for (int i = 0; i < 32; ++i)
                            host.setParameter(static_cast<VstInt32>(random() % static_cast<unsigned>(count)),
                                              value(random));
                        // The user interface also changes the voice count, programs and the chunk.
                        host.setParameter(voices, value(random));
                        if (round % 8 == 0)
                            host.setChunk(chunks[(round / 8) % 3]);
                        if (round % 8 == 4)
                            host.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % 4));
                    }
                });
    EXPECT_EQ(bad, 0);
}

TEST(HostThreadStress, RenderWhileVoicesOversamplingProgramsAndChunkChange)
{
    const std::string chunks[] = {chunkWithParts(2), chunkWithParts(1)};
    PluginTestHost host("structure");
    host.configure(44100.0f, 128);
    host.setChunk(chunks[0]);
    struct Target
    {
        VstInt32 voices;
        VstInt32 oversampling;
    };
    const Target targets[] = {
        {host.findParameter("Part Voices", 0), host.findParameter("Part Oversampling", 0)},
        {host.findParameter("Part Voices", 1), host.findParameter("Part Oversampling", 1)}};
    ASSERT_GE(targets[0].voices, 0);
    ASSERT_GE(targets[0].oversampling, 0);

    int bad = 0;
    runTogether([&](const std::atomic<bool>& bStop) { bad = renderUntil(host, bStop, 4); },
                [&](const std::atomic<bool>& bStop) {
                    std::mt19937 random(5);
                    std::uniform_real_distribution<float> value(0.0f, 1.0f);
                    for (int round = 0; !bStop.load(std::memory_order_relaxed); ++round) {
                        const Target& t = targets[round % 2];
                        host.setParameter(t.voices, value(random));
                        host.setParameter(t.oversampling, value(random));
                        if (round % 16 == 7)
                            host.setChunk(chunks[(round / 16) % 2]);
                        if (round % 16 == 15)
                            host.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % 4));
                        std::this_thread::yield();
                    }
                });
    EXPECT_EQ(bad, 0);
}

namespace {

// How long the part-change race runs: a few seconds in the test run, longer for a soak with
// SOLVANE_STRESS_SECONDS (e.g. 60).
std::chrono::milliseconds partRaceTime()
{
    if (const char* pText = std::getenv("SOLVANE_STRESS_SECONDS"))
        if (const int seconds = std::atoi(pText); seconds > 0)
            return std::chrono::seconds(seconds);
    return std::chrono::milliseconds(2000);
}

// The editor's part list as the part slots see it: one row per part it has heard of, kept in step
// by the listener calls alone, whichever thread makes them.
class PartRowsStandIn final : public Synth::PartSlotsListener
{
public:
    Synth::MeterSink* onPartAdded(Synth::PartListAccess&, Synth::PartParams& params,
                                  const ParamChangeContext*) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _rows.push_back(&params);
        return nullptr;
    }
    bool onPartRemoved(Synth::PartListAccess&, int index, const ParamChangeContext*) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (index >= 0 && index < static_cast<int>(_rows.size()))
            _rows.erase(_rows.begin() + index);
        else
            ++_unknownRemovals;
        return true;
    }
    void reset(std::vector<const Synth::PartParams*> rows)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _rows = std::move(rows);
    }
    std::vector<const Synth::PartParams*> rows()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _rows;
    }
    int unknownRemovals()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _unknownRemovals;
    }

private:
    std::mutex _mutex;
    std::vector<const Synth::PartParams*> _rows;
    int _unknownRemovals = 0;
};

std::vector<const Synth::PartParams*> enginePartsOf(Synth::Engine& engine)
{
    std::vector<const Synth::PartParams*> parts;
    for (int i = 0; i < engine.getPartCount(); ++i)
        parts.push_back(&engine.getPart(i)->getParams());
    return parts;
}

}  // namespace

// The user adds and deletes parts from the editor's part rows while the host changes programs and
// restores chunks of one to three parts on its own thread, and the audio thread renders. The host
// process goes on, the rows end in step with the engine's parts, and no removed part outlives the
// rows that showed it.
TEST(HostThreadStress, EditorAddsAndDeletesPartsWhileTheHostChangesPrograms)
{
    const std::string chunks[] = {chunkWithParts(1), chunkWithParts(2), chunkWithParts(3)};
    PluginTestHost host("part race");
    host.configure(48000.0f, 128);
    // The restored chunks join the library: programs 1 to 3 have one to three parts.
    for (const std::string& chunk : chunks)
        host.setChunk(chunk);
    Synth::Engine& engine = host.plugin();
    Synth::PartSlots& slots = engine.getPartSlots();
    PartRowsStandIn rows;
    slots.holdingPartCount([&] {
        slots.setPartListener(&rows);
        rows.reset(enginePartsOf(engine));
    });

    std::atomic<bool> bStop{false};
    std::atomic<int> programChanges{0};
    int bad = 0;
    std::thread audio([&] { bad = renderUntil(host, bStop, 7); });
    std::thread hostThread([&] {
        for (int round = 0; !bStop.load(std::memory_order_relaxed); ++round) {
            if (round % 5 == 4)
                host.setChunk(chunks[(round / 5) % 3]);
            else
                host.dispatch(effSetProgram, 0, round % 4);
            programChanges.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    // This thread is the editor's: it clicks "+" on the placeholder or "−" on a row it shows.
    std::mt19937 random(8);
    int accepted = 0;
    int refused = 0;
    const auto end = Clock::now() + partRaceTime();
    for (int round = 0; Clock::now() < end; ++round) {
        const std::vector<const Synth::PartParams*> shown = rows.rows();
        const int count = static_cast<int>(shown.size());
        bool bDone = false;
        if (count < 4 && (count == 1 || random() % 2 == 0)) {
            bDone = slots.addPartAt(count) != nullptr;
        } else if (count > 1) {
            const int index = 1 + static_cast<int>(random() % static_cast<unsigned>(count - 1));
            bDone = slots.removePartAt(index, shown[static_cast<std::size_t>(index)]);
        }
        (bDone ? accepted : refused) += 1;
        // The rows still read what they show; then what no row shows may go.
        for (const Synth::PartParams* pPart : shown)
            EXPECT_TRUE(std::isfinite(pPart->outputLevel.getNormValue()));
        slots.releaseRemovedParts(shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bStop.store(true);
    hostThread.join();
    audio.join();

    slots.holdingPartCount([&] { EXPECT_EQ(rows.rows(), enginePartsOf(engine)); });
    EXPECT_EQ(rows.unknownRemovals(), 0);
    slots.setPartListener(nullptr);
    slots.releaseRemovedParts({});
    EXPECT_EQ(slots.removedPartCount(), 0);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(accepted, 0);
    EXPECT_GT(programChanges.load(), 0);
    RecordProperty("accepted", accepted);
    RecordProperty("refused", refused);
    RecordProperty("programChanges", programChanges.load());
}
