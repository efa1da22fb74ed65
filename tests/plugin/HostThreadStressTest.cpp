#include "plugin/PluginTestHost.h"

#include "synth/PartSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
        maker.plugin().getPartSlots().addPartWithMeter(nullptr);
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
