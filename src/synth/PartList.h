#pragma once

#include <atomic>
#include <cstdint>

namespace Synth {

class Engine;
class PartEngine;

// The engine's parts in order, part 0 first: a circular doubly linked list with a sentinel. Each
// node holds its part in place and is allocated on a 32-byte boundary, which the part's vector
// members rely on. The list changes only under the engine mutex; the count is also read without
// it, so it is atomic. An index with no part behind it is refused and logged, never trusted: the
// call answers no part.
class PartList
{
public:
    struct Link
    {
        Link* pPrev;
        Link* pNext;
    };

    // A part taken out of the list, still whole; it is destroyed with the last owner of the handle.
    class Detached
    {
    public:
        Detached() = default;
        explicit Detached(Link* pLink) : _pLink(pLink) {}
        Detached(Detached&& other) noexcept : _pLink(other._pLink) { other._pLink = nullptr; }
        Detached& operator=(Detached&& other) noexcept;
        ~Detached() { reset(); }
        Detached(const Detached&) = delete;
        Detached& operator=(const Detached&) = delete;

        PartEngine* get() const { return _pLink != nullptr ? &partOf(_pLink) : nullptr; }
        PartEngine* operator->() const { return get(); }
        void reset();

    private:
        Link* _pLink = nullptr;
    };

    PartList();
    ~PartList();
    PartList(const PartList&) = delete;
    PartList& operator=(const PartList&) = delete;

    // Builds a part for `engine` in a new node at the back. When the part's constructor throws, the
    // node is freed and nothing is linked.
    PartEngine& emplaceBack(Engine& engine);
    // Unlinks part i without destroying it (an empty handle when there is no part i).
    Detached detach(int index);
    // Unlinks and destroys part i; answers the part that followed it, or null when it was last (or
    // there was no part i).
    PartEngine* erase(int index);
    // Destroys every part, front to back.
    void clear();

    // Part i, counted from the front; null when there is no part i.
    PartEngine* at(int index) const;
    int size() const { return static_cast<int>(_count.load(std::memory_order_relaxed)); }

    // For walks that must not call out per node: the first link and the end (the sentinel).
    const Link* first() const { return _sentinel.pNext; }
    const Link* end() const { return &_sentinel; }
    static PartEngine& partOf(const Link* pLink);

private:
    // Null, logged, for an index with no part.
    Link* linkAt(int index) const;

    Link _sentinel;
    std::atomic<std::uint64_t> _count{0};
};

}  // namespace Synth
