#pragma once

// The modulation matrix's routing table by destination: the record the matrix group keeps up to
// date and that the voices, the part and its effect units read while they render.

#include <atomic>
#include <cstdint>

namespace Synth {

// The rows feeding one destination: (source, row) pairs in the order they were added, and their
// count. The pairs change only under the engine part's mutex, which the part render holds for a
// step, so a render step sees whole lists. Readers go through getCount and getPair, which load
// atomically as the writer stores, so a reader without the mutex (a display) sees no torn value,
// only perhaps a list in the middle of an edit; a pair whose source is s_free contributes nothing.
struct ModRouting
{
    static constexpr int s_capacity = 11;
    static constexpr std::uint8_t s_free = 255;

    struct alignas(2) Pair
    {
        std::uint8_t source = s_free;
        std::uint8_t row = 0;
    };

    int getCount() const
    {
        return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(count))
            .load(std::memory_order_acquire);
    }
    Pair getPair(int i) const
    {
        return std::atomic_ref<Pair>(const_cast<Pair&>(pairs[i])).load(std::memory_order_relaxed);
    }

    Pair pairs[s_capacity];
    std::uint8_t count = 0;
};

// The routings of every destination, indexed by destination 0..24.
struct ModRoutingTable
{
    static constexpr int s_destinationCount = 25;
    // Destinations from here on are the part's own (addressed by the part's sums with index
    // destination - 16); the others act on each voice.
    static constexpr int s_firstPartDestination = 16;
    // Destinations from here on are read once per step, the others per sample.
    static constexpr int s_firstStepDestination = 19;

    ModRouting byDestination[s_destinationCount];
};

}  // namespace Synth
