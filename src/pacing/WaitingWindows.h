#pragma once

#include "pacing/HoldPacing.h"
#include "pacing/PacingRule.h"
#include "pacing/PendingBits.h"
#include "pacing/SenderCadence.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The windows of one editor that owe themselves changes made on other threads (or by the host),
// served by one tick for the whole editor, as PacingRule's rule says. Windows and Wine make a
// thread's timer messages only when nothing else waits in its queue, so a timer and a paint per
// waiting window would starve the host's own timer once a host automates many parameters; one wake
// and one tick for all of them leave the thread to the host most of the time. The first change of
// a quiet editor wakes its owner once (the caller posts the one message); the wake delivers
// everything gathered and starts a hold, in which changes only gather and each tick delivers what
// gathered for every waiting window at once (when: HoldPacing, from the senders' cadence); a tick
// that finds nothing ends the hold. Every round, the wake's and those after the senders stopped
// among them, stops before a window whose last delivery would carry it past
// PacingRule::s_roundBudgetMs, so that no single message of the editor runs long; the windows it
// did not reach come first at the next tick, which after a stop comes a tick later.
//
// Each window's bits are PendingBits: a window is listed here from the change that found it quiet
// until a tick finds it with nothing new, so it is never listed twice and no change is lost.
//
// Threads: arrive on any thread (lock-free: a sender, the audio thread among them, never waits);
// everything else on the owner's thread.
class WaitingWindows
{
public:
    using Clock = std::uint64_t (*)();  // milliseconds of a monotonic clock

    // One window's share: the kinds of change it owes itself, and how they reach it.
    class Entry
    {
    public:
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        bool isPending() const { return _bits.isPending(); }

    protected:
        ~Entry() = default;
        // On the owner's thread: the bits gathered for the window. A window that is gone drops
        // them (it re-reads everything when it is created again).
        virtual void deliver(std::uint32_t bits) = 0;

    private:
        friend class WaitingWindows;
        PendingBits _bits;
        Entry* _pNextArrival = nullptr;
        bool _bCaughtUp = false;
        std::uint64_t _lastCostMs = 0;  // what its last delivery in a round took
    };

    explicit WaitingWindows(Clock clock) : _clock(clock) {}
    WaitingWindows(const WaitingWindows&) = delete;
    WaitingWindows& operator=(const WaitingWindows&) = delete;

    // Any thread: bits join the window's pending ones (bOnOwnerThread: sent on the owner's own
    // thread). True when the caller wakes the owner (posts its one message): nothing was waiting
    // and no tick runs.
    bool arrive(Entry& entry, std::uint32_t bits, bool bOnOwnerThread = false)
    {
        _cadence.changed(_clock(), bOnOwnerThread);
        return list(entry, bits);
    }
    // The owner's thread, from a delivery that did only a step of a larger piece of work (a part
    // list bringing one row in step at a time): bits come back to the entry at the next round, so
    // that no single delivery runs long. Not a sender's change: the senders' cadence, and with it
    // when they read as stopped, stays as it was. True when the caller wakes the owner (a delivery
    // outside any hold).
    bool owe(Entry& entry, std::uint32_t bits) { return list(entry, bits); }
    // Any thread, after arrive said to wake: the owner could not be woken (no window, or its queue
    // is full). The next arrival tries again, and so does the owner's poll.
    void wakeFailed()
    {
        int woken = s_woken;
        _state.compare_exchange_strong(woken, s_idle, std::memory_order_seq_cst);
    }

    // ---- The owner's thread ----

    // The wake: delivers what gathered and starts the hold. The time to the first tick.
    unsigned woken()
    {
        _state.store(s_running, std::memory_order_seq_cst);
        return deliverRound();
    }

    struct Step
    {
        bool bRunning;    // false: the hold ended, no more ticks until the next wake
        unsigned waitMs;  // otherwise: the time to the next tick
    };
    // bTurnNext: nothing else waits on the owner's thread, so a sender there has its turn once
    // this tick is done.
    Step tick(bool bTurnNext = true)
    {
        if (_state.load(std::memory_order_seq_cst) != s_running)
            return {false, 0};
        const HoldPacing::Step step = _pacing.tick(_clock(), _cadence.lastChangeMs(), _cadence.stopQuietMs(),
                                                   _cadence.lastOnEditorThread(), bTurnNext);
        if (!step.bDeliver)
            return {true, step.waitMs};
        const unsigned waitMs = deliverRound();
        if (!_listed.empty() || _arrivals.load(std::memory_order_seq_cst) != nullptr)
            return {true, waitMs};
        // Quiet: the hold ends unless a sender came meanwhile and saw it running (then it did not
        // wake us, and the next tick serves it).
        _state.store(s_idle, std::memory_order_seq_cst);
        if (_arrivals.load(std::memory_order_seq_cst) == nullptr)
            return {false, 0};
        int idle = s_idle;
        if (_state.compare_exchange_strong(idle, s_running, std::memory_order_seq_cst))
            return {true, PacingRule::s_measureMs};
        return {false, 0};  // that sender woke the owner: the wake serves it
    }

    // Something waits that no wake or tick will serve (a wake that could not be posted): the owner
    // calls woken. Also true while a wake is on its way, which then finds a round already done.
    bool isStranded() const
    {
        return _state.load(std::memory_order_seq_cst) != s_running &&
               (_arrivals.load(std::memory_order_seq_cst) != nullptr || !_listed.empty());
    }
    bool isRunning() const { return _state.load(std::memory_order_seq_cst) == s_running; }
    // Every change that arrived has been delivered and no hold runs: the windows show what the
    // senders set last.
    bool isQuiet() const
    {
        return _state.load(std::memory_order_seq_cst) == s_idle &&
               _arrivals.load(std::memory_order_seq_cst) == nullptr && _listed.empty();
    }
    // The owner cannot tick now (its timer could not be set): the hold ends with what is listed
    // still listed, for the next wake or poll (isStranded).
    void halt() { _state.store(s_idle, std::memory_order_seq_cst); }

    // A paint of the entry's window, or of one that shows its state, is about to start: when the
    // senders have stopped since the last round, what they left for it is delivered first, so that
    // the paint shows the last values rather than ones about to be replaced. Once a round, so that
    // senders that pause between bursts cannot keep the paints starting over.
    void catchUp(Entry& entry)
    {
        if (entry._bCaughtUp || !isRunning() || !entry._bits.isPending() ||
            !_pacing.hasStopped(_clock(), _cadence.lastChangeMs(), _cadence.stopQuietMs(),
                                _cadence.lastOnEditorThread()))
            return;
        entry._bCaughtUp = true;
        // The entry stays held: it is listed, or arrived and is listed at the next round.
        if (const std::uint32_t bits = entry._bits.takeAndHold(); bits != 0)
            entry.deliver(bits);
    }

    // The entry goes (its object ends, or it moves to another editor): it is served no more, and
    // its next change starts anew.
    void leave(Entry& entry)
    {
        takeArrivals();
        _listed.erase(std::remove(_listed.begin(), _listed.end(), &entry), _listed.end());
        std::replace(_walking.begin(), _walking.end(), &entry, static_cast<Entry*>(nullptr));
        entry._bits.forget();
        entry._bCaughtUp = false;
    }

    std::size_t listedCount() const { return _listed.size(); }

private:
    static constexpr int s_idle = 0;
    static constexpr int s_woken = 1;
    static constexpr int s_running = 2;

    // Marks the entry's bits and lists it when it was quiet; true when the owner is to be woken.
    bool list(Entry& entry, std::uint32_t bits)
    {
        if (!entry._bits.mark(bits))
            return false;
        Entry* pHead = _arrivals.load(std::memory_order_relaxed);
        do
            entry._pNextArrival = pHead;
        while (!_arrivals.compare_exchange_weak(pHead, &entry, std::memory_order_seq_cst));
        int idle = s_idle;
        return _state.compare_exchange_strong(idle, s_woken, std::memory_order_seq_cst);
    }

    // The arrivals join the listed windows, in the order they came.
    void takeArrivals()
    {
        Entry* pHead = _arrivals.exchange(nullptr, std::memory_order_seq_cst);
        const std::size_t first = _listed.size();
        for (; pHead != nullptr; pHead = pHead->_pNextArrival)
            _listed.push_back(pHead);
        std::reverse(_listed.begin() + static_cast<std::ptrdiff_t>(first), _listed.end());
    }

    // Delivers to the listed windows until the budget is spent; a window without
    // news ends its hold and leaves the list. The time to the next tick.
    unsigned deliverRound()
    {
        const std::uint64_t start = _clock();
        if (_bInRound)
            return PacingRule::s_measureMs;
        _bInRound = true;
        takeArrivals();
        _walking.swap(_listed);
        _listed.clear();
        std::size_t next = 0;
        for (; next < _walking.size(); ++next) {
            Entry* pEntry = _walking[next];
            if (pEntry == nullptr)
                continue;  // left during the round
            // A window is left for the next round when what its last delivery took would carry
            // this one past the budget: checking only the time spent let the round's last
            // delivery run its whole length over it. The round's first always goes, so every
            // window is served however costly.
            const std::uint64_t now = _clock();
            if (next > 0 && now + pEntry->_lastCostMs > start + PacingRule::s_roundBudgetMs)
                break;
            const std::uint32_t bits = pEntry->_bits.takeAtTick();
            if (bits == 0) {
                // Its hold ends: a paint after its next change may catch up again.
                pEntry->_bCaughtUp = false;
                continue;
            }
            _listed.push_back(pEntry);
            pEntry->_bCaughtUp = false;
            pEntry->deliver(bits);
            // A window that left in its own delivery may be gone already.
            if (_walking[next] == pEntry)
                pEntry->_lastCostMs = _clock() - now;
        }
        // Those the budget left come first at the next round.
        std::vector<Entry*> rest;
        for (std::size_t i = next; i < _walking.size(); ++i)
            if (_walking[i] != nullptr)
                rest.push_back(_walking[i]);
        _listed.insert(_listed.begin(), rest.begin(), rest.end());
        _walking.clear();
        _bInRound = false;
        return _pacing.delivered(start, _clock());
    }

    Clock _clock;
    std::atomic<Entry*> _arrivals{nullptr};
    std::atomic<int> _state{s_idle};
    SenderCadence _cadence;
    HoldPacing _pacing;
    std::vector<Entry*> _listed;   // the owner's thread
    std::vector<Entry*> _walking;  // the round in progress
    bool _bInRound = false;
};
