/*
 * Keeps parts inside aligned list nodes and does their linking, unlinking and destruction. Index
 * lookups go through linkAt, whose null answer detach, erase and at turn into their own empty
 * results. Erasing is detaching and dropping the handle, whose reset destroys the node.
 */
#include "synth/PartList.h"

#include "common/ProcessLog.h"
#include "synth/PartEngine.h"

#include <cstdio>
#include <new>

namespace Synth {

namespace {

constexpr std::align_val_t s_nodeAlignment{32};

struct PartNode : PartList::Link
{
    explicit PartNode(Engine& engine) : Link{nullptr, nullptr}, part(engine) {}

    alignas(32) PartEngine part;
};

// Valid only for links that are the base of a PartNode; the sentinel is a bare Link and must not
// be passed.
PartNode* nodeOf(const PartList::Link* pLink)
{
    return static_cast<PartNode*>(const_cast<PartList::Link*>(pLink));
}

void destroyNode(PartNode* pNode)
{
    // Placement new built the node, so the destructor is called by hand and the delete names the
    // same alignment.
    pNode->~PartNode();
    ::operator delete(pNode, s_nodeAlignment);
}

}  // namespace

PartList::PartList() : _sentinel{&_sentinel, &_sentinel} {}

PartList::~PartList()
{
    clear();
}

PartEngine& PartList::emplaceBack(Engine& engine)
{
    void* pMemory = ::operator new(sizeof(PartNode), s_nodeAlignment);
    PartNode* pNode;
    try {
        pNode = new (pMemory) PartNode(engine);
    } catch (...) {
        ::operator delete(pMemory, s_nodeAlignment);
        throw;
    }
    // In an empty list _sentinel.pPrev is the sentinel itself, so the first part needs no special
    // case.
    pNode->pPrev = _sentinel.pPrev;
    pNode->pNext = &_sentinel;
    _sentinel.pPrev->pNext = pNode;
    _sentinel.pPrev = pNode;
    _count.fetch_add(1, std::memory_order_relaxed);
    return pNode->part;
}

PartList::Detached& PartList::Detached::operator=(Detached&& other) noexcept
{
    if (this != &other) {
        reset();
        _pLink = other._pLink;
        other._pLink = nullptr;
    }
    return *this;
}

void PartList::Detached::reset()
{
    if (_pLink != nullptr)
        destroyNode(nodeOf(_pLink));
    _pLink = nullptr;
}

PartList::Detached PartList::detach(int index)
{
    Link* pLink = linkAt(index);
    if (pLink == nullptr)
        return {};
    pLink->pPrev->pNext = pLink->pNext;
    pLink->pNext->pPrev = pLink->pPrev;
    pLink->pPrev = nullptr;
    pLink->pNext = nullptr;
    _count.fetch_sub(1, std::memory_order_relaxed);
    return Detached(pLink);
}

PartEngine* PartList::erase(int index)
{
    const Link* pLink = linkAt(index);
    if (pLink == nullptr)
        return nullptr;
    // Read before the detach, which nulls the node's links and whose discarded handle destroys it
    // at once.
    const Link* pNext = pLink->pNext;
    detach(index);
    return pNext == &_sentinel ? nullptr : &nodeOf(pNext)->part;
}

void PartList::clear()
{
    // Ends only while _count matches the linked nodes, since a refused erase unlinks nothing.
    while (_sentinel.pNext != &_sentinel)
        erase(0);
}

PartEngine* PartList::at(int index) const
{
    const Link* pLink = linkAt(index);
    return pLink != nullptr ? &nodeOf(pLink)->part : nullptr;
}

PartEngine& PartList::partOf(const Link* pLink)
{
    return nodeOf(pLink)->part;
}

PartList::Link* PartList::linkAt(int index) const
{
    const int count = size();
    if (index < 0 || index >= count) {
        char text[96];
        std::snprintf(text, sizeof text, "Part list: no part %d of %d, refused.\n", index, count);
        Solvane::ProcessLog::write(text);
        return nullptr;
    }
    Link* pLink = _sentinel.pNext;
    // Index 2 takes two steps from part 0.
    for (int i = 0; i < index; ++i)
        pLink = pLink->pNext;
    return pLink;
}

}  // namespace Synth
