#pragma once

#include <atomic>
#include <cstdint>

// What one window owes itself for changes made on other threads (or by the host), kept as bits
// until the editor's thread takes them, so that however many changes arrive the window is listed
// once and delivered once a round (WaitingWindows lists it and says when). The change that sets
// the first bit of a window that is not held lists it; while it is held (from a take until a take
// finds nothing new) changes only add their bits. The taker takes every bit at once before it
// reads what changed, so a change after a take is gathered anew and one before it is read by this
// taker.
//
// Threads: mark on any thread; the rest on the editor's thread (forget also when the window
// leaves). Lock-free.
class PendingBits
{
public:
    // Adds bits (not 0, below the top bit); true when the window had nothing pending and was not
    // held, so the caller lists it.
    bool mark(std::uint32_t bits) { return _bits.fetch_or(bits, std::memory_order_acq_rel) == 0; }
    // Every pending bit, at once (a wake's delivery, or a paint about to start); the hold starts.
    std::uint32_t takeAndHold() { return _bits.exchange(s_held, std::memory_order_acq_rel) & s_reasons; }
    // A round of the hold: the bits gathered since the last take, the hold going on; 0 when none
    // came, and the hold has ended.
    std::uint32_t takeAtTick()
    {
        std::uint32_t now = _bits.load(std::memory_order_acquire);
        while ((now & s_reasons) == 0)
            if (_bits.compare_exchange_weak(now, 0, std::memory_order_acq_rel))
                return 0;
        return _bits.exchange(s_held, std::memory_order_acq_rel) & s_reasons;
    }
    // Ends the hold at once: the bits gathered so far, which the caller delivers; the next change
    // lists the window again.
    std::uint32_t release() { return _bits.exchange(0, std::memory_order_acq_rel) & s_reasons; }
    // What gathered will never be delivered (the window leaves, or a new window begins): the next
    // change lists the window again.
    void forget() { _bits.store(0, std::memory_order_release); }
    bool isPending() const { return (_bits.load(std::memory_order_acquire) & s_reasons) != 0; }
    bool isHeld() const { return (_bits.load(std::memory_order_acquire) & s_held) != 0; }

    static constexpr std::uint32_t bitOf(unsigned index) { return 1u << index; }
    // Calls deliver(index) once for each bit set in bits, lowest first.
    template <typename F> static void forEachBit(std::uint32_t bits, F&& deliver)
    {
        for (unsigned i = 0; bits != 0; ++i, bits >>= 1)
            if ((bits & 1u) != 0)
                deliver(i);
    }

private:
    static constexpr std::uint32_t s_held = 1u << 31;
    static constexpr std::uint32_t s_reasons = ~s_held;

    std::atomic<std::uint32_t> _bits{0};
};
