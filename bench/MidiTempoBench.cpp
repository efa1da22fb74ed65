// Reading a MIDI file whose tempo changes every tick, the command-line host's worst case for its
// tempo map: the time should grow with the number of changes, not with its square. Items are
// tempo changes.
#include "vsthost/midi/MidiFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Type 0, 96 ticks a quarter: `changes` tempo events one tick apart, then a note and the end.
std::vector<std::uint8_t> tempoChangesFile(std::int64_t changes)
{
    std::vector<std::uint8_t> track;
    for (std::int64_t i = 0; i < changes; ++i) {
        const std::uint32_t micros = 400'000 + static_cast<std::uint32_t>(i % 1000) * 100;
        const std::uint8_t event[] = {i == 0 ? std::uint8_t{0} : std::uint8_t{1},
                                      0xFF,
                                      0x51,
                                      0x03,
                                      static_cast<std::uint8_t>(micros >> 16),
                                      static_cast<std::uint8_t>(micros >> 8),
                                      static_cast<std::uint8_t>(micros)};
        track.insert(track.end(), std::begin(event), std::end(event));
    }
    const std::uint8_t tail[] = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(tail), std::end(tail));

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void MidiFileWithTempoChanges(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = tempoChangesFile(state.range(0));
    for (auto _ : state) {
        VstHost::MidiFile midi = VstHost::MidiFile::parse(bytes, 120.0);
        benchmark::DoNotOptimize(midi.events.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(MidiFileWithTempoChanges)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
