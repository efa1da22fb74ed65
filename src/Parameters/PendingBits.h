#pragma once

#include <atomic>
#include <cstdint>

// What a window owes itself for changes made on other threads, kept as bits until its own thread
// takes them, so that however many changes arrive meanwhile the window gets one posted message:
// the sender that sets the first bit posts, the others only add theirs. The handler takes every
// bit at once before it reads what changed, so a change after the take posts anew and one before
// it is read by this handler.
//
// Threads: mark on any thread; take and forget on the window's thread (forget also on a sender
// whose post failed). Lock-free.
class PendingBits
{
public:
    // Adds bits (not 0); true when nothing was pending, so the caller posts the one message.
    bool mark(std::uint32_t bits) { return _bits.fetch_or(bits, std::memory_order_acq_rel) == 0; }
    // Every pending bit, leaving none.
    std::uint32_t take() { return _bits.exchange(0, std::memory_order_acq_rel); }
    // The posted message will never be handled (the post failed, or a new window begins): the next
    // change posts again.
    void forget() { _bits.store(0, std::memory_order_release); }
    bool isPending() const { return _bits.load(std::memory_order_acquire) != 0; }

    static constexpr std::uint32_t bitOf(unsigned index) { return 1u << index; }
    // Calls deliver(index) once for each bit set in bits, lowest first.
    template <typename F> static void forEachBit(std::uint32_t bits, F&& deliver)
    {
        for (unsigned i = 0; bits != 0; ++i, bits >>= 1)
            if ((bits & 1u) != 0)
                deliver(i);
    }

private:
    std::atomic<std::uint32_t> _bits{0};
};
