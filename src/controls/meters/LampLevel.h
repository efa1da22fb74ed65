#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace Controls {

// The mean a level lamp shows, free of windows so that it is tested natively. The audio thread
// adds blocks of lane-width samples; the GUI thread takes the mean of everything added since it
// last took one and turns it into one of 63 brightness steps.
//
// Threads: the audio side keeps its own running sum and publishes the mean so far together with
// the epoch it belongs to, as one atomic 64-bit store; the GUI side takes it by advancing the
// epoch, which the audio side reads before its next block and then starts from zero. Neither side
// waits, and no value is written by both. A block added while the GUI takes the mean may be
// missed: it only changes what the lamp shows.
class LampLevel
{
public:
    static constexpr int s_steps = 63;

    // lanes: the samples of one block (4 or 8).
    explicit LampLevel(int lanes) : _lanes(lanes) {}
    int lanes() const { return _lanes; }

    // Audio thread: one block of lanes() samples.
    void accumulate(const float* block);
    // GUI thread: the mean since the last call (0 without samples), at most 1.
    float takeMean();

private:
    int _lanes;
    // Audio side only.
    float _sum = 0.0f;
    std::int32_t _count = 0;
    std::uint32_t _seenEpoch = 0;
    // Published by the audio side: the epoch in the high half, the mean's bits in the low half;
    // an epoch that is not the current one means nothing was added since the last take.
    std::atomic<std::uint64_t> _published{0xFFFFFFFF00000000u};
    // Advanced by the GUI side each time it takes the mean.
    std::atomic<std::uint32_t> _takenEpoch{0};
};

// The brightness step (0..62) of a mean: bipolar maps -1..+1 onto the whole range; otherwise a
// mean at or below 0 is dark and, with log, the range is 2^-10 (about -60 dB) to 1.
int lampStep(float mean, bool bBipolar, bool bLog);

}  // namespace Controls
