#pragma once

#include <atomic>
#include <cstdint>

// What a window owes itself for changes made on other threads, kept as bits until its own thread
// takes them, so that however many changes arrive the window's thread sees a bounded number of
// messages. A quiet window gets one posted message for the first change: the sender that sets the
// first bit posts, the others only add theirs. Handling it starts a hold: while the window holds,
// changes only gather, and the window takes them at its own tick; a tick that finds none ends the
// hold, and the next change posts again. A host automating thousands of times a second so reaches
// a window once a tick, never a message per change, and its own messages and timers keep their
// turn (HoldPacing says when the ticks come). The taker takes every bit at once before it reads
// what changed, so a change after a take is gathered anew and one before it is read by this taker.
//
// Threads: mark on any thread; the rest on the window's thread (forget also on a sender whose
// post failed). Lock-free.
class PendingBits
{
public:
    // Adds bits (not 0, below the top bit); true when the window had nothing pending and
    // does not hold, so the caller posts the one message.
    bool mark(std::uint32_t bits) { return _bits.fetch_or(bits, std::memory_order_acq_rel) == 0; }
    // The posted message is handled: every pending bit; the hold starts.
    std::uint32_t takeAndHold() { return _bits.exchange(s_held, std::memory_order_acq_rel) & s_reasons; }
    // A tick of the hold: the bits gathered since the last take, the hold going on; 0 when none
    // came, and the hold has ended.
    std::uint32_t takeAtTick()
    {
        std::uint32_t now = _bits.load(std::memory_order_acquire);
        while ((now & s_reasons) == 0)
            if (_bits.compare_exchange_weak(now, 0, std::memory_order_acq_rel))
                return 0;
        return _bits.exchange(s_held, std::memory_order_acq_rel) & s_reasons;
    }
    // Ends the hold at once (the tick could not start): the bits gathered so far, which the caller
    // delivers; the next change posts again.
    std::uint32_t release() { return _bits.exchange(0, std::memory_order_acq_rel) & s_reasons; }
    // The posted message will never be handled (the post failed, or a new window begins): the next
    // change posts again.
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
