#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Patch {

// The edits of host-visible parameters as they happen, on any thread, wait-free and without
// allocating: one slot per host index holding the latest value and a pending flag. The patch state
// moves them into the current patch's edits maps on its own thread, so the thread that changes a
// parameter (the host's audio thread for automation) never touches the patch model nor waits for
// the thread that bakes, saves or replaces it.
class EditRecorder
{
public:
    // Once, before any edit can arrive.
    void setSize(int hostParamCount)
    {
        _slots = std::make_unique<Slot[]>(static_cast<std::size_t>(hostParamCount));
        _size = hostParamCount;
    }

    // Any thread. An index outside the host's numbering is ignored.
    void record(int hostIndex, float value)
    {
        if (hostIndex < 0 || hostIndex >= _size)
            return;
        Slot& slot = _slots[static_cast<std::size_t>(hostIndex)];
        slot.value.store(value, std::memory_order_relaxed);
        slot.bPending.store(1, std::memory_order_release);
        _bAnyPending.store(true, std::memory_order_release);
    }

    // Any thread: whether an edit waits for the next drain.
    bool hasPending() const { return _bAnyPending.load(std::memory_order_acquire); }

    // The owner's thread: f(hostIndex, value) for each edit recorded since the last drain, in
    // index order. An edit recorded meanwhile is taken now or by the next drain, with its latest
    // value.
    template <typename F> void drain(F&& f)
    {
        if (!_bAnyPending.exchange(false, std::memory_order_acquire))
            return;
        for (int i = 0; i < _size; ++i) {
            Slot& slot = _slots[static_cast<std::size_t>(i)];
            if (slot.bPending.exchange(0, std::memory_order_acquire) != 0)
                f(i, slot.value.load(std::memory_order_relaxed));
        }
    }

private:
    struct Slot
    {
        std::atomic<float> value{0.0f};
        std::atomic<std::uint8_t> bPending{0};
    };

    std::unique_ptr<Slot[]> _slots;
    int _size = 0;
    std::atomic<bool> _bAnyPending{false};
};

}  // namespace Patch
