#include "Parameters/ListenerGuard.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Two reader counters, one per epoch: a waiting writer flips the epoch, so readers arriving
// afterwards count on the other side and the old side drains in the time of the walks in flight.
std::atomic<unsigned> s_epoch{0};
std::atomic<int> s_readers[2];
thread_local int s_readDepth = 0;

struct Retired {
    void* p;
    void (*deleter)(void*);
};

std::vector<Retired>& retiredList()
{
    static std::vector<Retired> s_retired;
    return s_retired;
}

void freeAll(std::vector<Retired>& items)
{
    for (const Retired& r : items)
        r.deleter(r.p);
    items.clear();
}

}  // namespace

ListenerGuard::ReadSection::ReadSection()
{
    for (;;) {
        const unsigned slot = s_epoch.load() & 1u;
        s_readers[slot].fetch_add(1);
        // A writer may have flipped between the two loads; then count on the new side, so that a
        // writer waiting for the old side is not held up by a reader that saw the new lists.
        if ((s_epoch.load() & 1u) == slot) {
            _slot = slot;
            break;
        }
        s_readers[slot].fetch_sub(1);
    }
    ++s_readDepth;
}

ListenerGuard::ReadSection::~ReadSection()
{
    --s_readDepth;
    s_readers[_slot].fetch_sub(1);
}

std::mutex& ListenerGuard::writeMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

bool ListenerGuard::isReading()
{
    return s_readDepth > 0;
}

void ListenerGuard::retire(void* p, void (*deleter)(void*))
{
    if (p == nullptr)
        return;
    retiredList().push_back({p, deleter});
    // The list was unpublished before these loads (all sequentially consistent): a reader counted
    // at neither side now either ended or will load the new list.
    if (s_readDepth == 0 && s_readers[0].load() == 0 && s_readers[1].load() == 0)
        freeAll(retiredList());
}

void ListenerGuard::waitForReaders()
{
    if (s_readDepth > 0)
        return;
    std::vector<Retired> toFree = std::move(retiredList());
    retiredList().clear();
    // Readers entering after the flip count on the new side and load the new lists; only the old
    // side can hold a reader that saw a retired list.
    const unsigned old = s_epoch.fetch_add(1) & 1u;
    while (s_readers[old].load() != 0)
        std::this_thread::yield();
    freeAll(toFree);
}
