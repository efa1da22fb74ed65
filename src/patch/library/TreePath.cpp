#include "patch/library/TreePath.h"

#include "patch/model/LibraryNode.h"

#include <algorithm>
#include <stdexcept>

namespace Patch {

namespace {

// The same position: the same nodes down to the same last node, whichever child it has chosen.
bool samePosition(const std::vector<TreePathT::Step>& a, const std::vector<TreePathT::Step>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].pNode != b[k].pNode || (k + 1 < a.size() && a[k].index != b[k].index))
            return false;
    return true;
}

void checked(const TreePathT::Predicate& predicate)
{
    if (!predicate)
        throw std::bad_function_call();
}

}  // namespace

int TreePathT::keptSteps(bool bConst, bool bThroughPatches, bool* pStoppedAtPatch)
{
    // Top-down: a node is looked for only among the children of the one above it, which was found
    // in the tree, so a node that left the tree is never read, nor anything below it.
    for (int k = 0; k + 1 < size(); ++k) {
        Step& parent = _steps[static_cast<std::size_t>(k)];
        if (!bThroughPatches && parent.pNode->getKind() == LibraryNode::PatchKind) {
            if (pStoppedAtPatch != nullptr)
                *pStoppedAtPatch = true;
            return size();
        }
        const LibraryNode* pWanted = _steps[static_cast<std::size_t>(k + 1)].pNode;
        auto childOf = [&](int i) -> const LibraryNode* {
            return bConst ? parent.pNode->getChildConst(i) : parent.pNode->getChild(i);
        };
        const int count = parent.pNode->getChildCount();
        if (parent.index >= 0 && parent.index < count && childOf(parent.index) == pWanted)
            continue;
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (childOf(i) == pWanted)
                found = i;
        if (found < 0)
            return k + 1;
        parent.index = found;
    }
    return size();
}

void TreePathT::rebuild(bool bConst)
{
    if (keptSteps(bConst, true) < size())
        throw std::runtime_error("Exception: Uh-oh, catastrophic failure in TreePathT::rebuildPath()!");
    _bValid = true;
}

bool TreePathT::trimToTree()
{
    bool bStoppedAtPatch = false;
    const int kept = keptSteps(true, false, &bStoppedAtPatch);
    if (kept == size()) {
        // Below a patch nothing was checked: the path stays as valid as it was.
        if (!bStoppedAtPatch)
            _bValid = true;
        return true;
    }
    _steps.resize(static_cast<std::size_t>(kept));
    _steps.back().index = -1;
    _bValid = true;
    return false;
}

void TreePathT::rebuildPath()
{
    rebuild(false);
}

void TreePathT::ensureValid(bool bConst)
{
    if (!_bValid)
        rebuild(bConst);
}

LibraryNode* TreePathT::lastNode()
{
    ensureValid(false);
    return _steps.empty() ? nullptr : _steps.back().pNode;
}

LibraryNode* TreePathT::childAt(int index)
{
    ensureValid(false);
    LibraryNode* pLast = _steps.back().pNode;
    return pLast->getChild(std::min(index, pLast->getChildCount() - 1));
}

void TreePathT::descendImpl(int index, bool bConst)
{
    ensureValid(bConst);
    LibraryNode* pLast = _steps.back().pNode;
    const int count = pLast->getChildCount();
    if (count <= 0)
        throw std::out_of_range("The item holds nothing to enter.");
    const int clamped = std::clamp(index, 0, count - 1);
    LibraryNode* pChild =
        bConst ? const_cast<LibraryNode*>(pLast->getChildConst(clamped)) : pLast->getChild(clamped);
    _steps.back().index = clamped;
    _steps.push_back({pChild, -1});
}

void TreePathT::descend(int index)
{
    descendImpl(index, false);
}

void TreePathT::descendConst(int index)
{
    descendImpl(index, true);
}

void TreePathT::dropLast()
{
    if (!_steps.empty())
        _steps.pop_back();
}

void TreePathT::refreshLast()
{
    // The last node is what is replaced: only the steps above it must still be found.
    if (_steps.size() < 2) {
        ensureValid(false);
        return;
    }
    _steps.pop_back();
    ensureValid(false);
    descend(_steps.back().index);
}

void TreePathT::enter(int index)
{
    LibraryNode* pLast = _steps.back().pNode;
    _steps.back().index = index;
    _steps.push_back({pLast->getChild(index), -1});
}

void TreePathT::advance()
{
    ensureValid(false);
    while (!_steps.empty()) {
        Step& last = _steps.back();
        if (last.index + 1 < last.pNode->getChildCount()) {
            enter(last.index + 1);
            return;
        }
        _steps.pop_back();
    }
}

bool TreePathT::search(const Predicate& predicate)
{
    checked(predicate);
    ensureValid(false);
    if (_steps.empty())
        return false;
    _steps.resize(1);
    _steps.front().index = -1;
    _bValid = true;
    for (;;) {
        Step& last = _steps.back();
        bool bMoved = false;
        // The predicate first: the children of a node it passes by are never asked for.
        if (predicate(1, *this) && last.index + 1 < last.pNode->getChildCount()) {
            enter(last.index + 1);
            bMoved = true;
        } else if (_steps.size() >= 2) {
            _steps.pop_back();
            bMoved = true;
        }
        if (bMoved && predicate(0, *this))
            return true;
        if (!bMoved)
            return false;
    }
}

bool TreePathT::step(int direction, const Predicate& predicate)
{
    checked(predicate);
    ensureValid(false);
    if (_steps.empty())
        return false;
    const std::vector<Step> start = _steps;
    // A start the walk never meets again (a folder's own position) still ends: after the second
    // wrap every position has been seen.
    int wraps = 0;
    for (;;) {
        Step& last = _steps.back();
        // Counted only once the predicate lets the walk in: the children of a node it passes by
        // (the init entry's parts, which its owner holds) are never asked for.
        int count = -1;
        const auto mayEnter = [&] {
            if (!predicate(1, *this))
                return false;
            count = last.pNode->getChildCount();
            return true;
        };
        const auto rootCount = [&] { return count >= 0 ? count : last.pNode->getChildCount(); };
        if (direction >= 1) {
            if (mayEnter() && last.index + 1 < count)
                enter(last.index + 1);
            else if (_steps.size() >= 2)
                _steps.pop_back();
            else if (rootCount() > 0 && ++wraps <= 2) {
                _steps.front().index = -1;
                enter(0);
            } else
                break;
        } else {
            if ((last.index == -1 || last.index > 0) && mayEnter() && count > 0)
                enter(last.index == -1 ? count - 1 : last.index - 1);
            else if (_steps.size() >= 2)
                _steps.pop_back();
            else if (rootCount() > 0 && ++wraps <= 2) {
                const int rootChildren = rootCount();
                _steps.front().index = rootChildren;
                enter(rootChildren - 1);
            } else
                break;
        }
        if (samePosition(_steps, start))
            return false;
        if (predicate(0, *this))
            return true;
    }
    _steps = start;
    return false;
}

TreePathT TreePathT::findNode(const std::filesystem::path& filePath)
{
    ensureValid(false);
    TreePathT path = *this;
    while (!path._steps.empty()) {
        if (path._steps.back().pNode->getPath() == filePath)
            return path;
        Step& last = path._steps.back();
        // Only folders and banks hold nodes with files of their own.
        const int kind = last.pNode->getKind();
        if ((kind == LibraryNode::Folder || kind == LibraryNode::File) &&
            last.index + 1 < last.pNode->getChildCount())
            path.enter(last.index + 1);
        else {
            path._steps.pop_back();
            path.advance();
        }
    }
    return path;
}

}  // namespace Patch
