#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace Patch {

class LibraryNode;

// A position in the library's tree: the nodes from the root folder down, each with the child the
// next step enters (the last step's index is the child chosen inside the last node, -1 for none).
// Paths are values and own nothing. When the tree changes, the library marks its tracked paths
// stale; every operation that reads an index first re-derives the indices from the nodes, from the
// root down (so a node that left the tree is never read), and a path whose node left the tree
// raises "Exception: Uh-oh, catastrophic failure in TreePathT::rebuildPath()!".
//
// Threads: a path has no lock; its owner decides which thread changes it.
class TreePathT
{
public:
    struct Step
    {
        LibraryNode* pNode = nullptr;
        int index = -1;
        bool operator==(const Step& other) const { return pNode == other.pNode && index == other.index; }
    };
    // (phase, path): phase 1 asks whether the walk may enter the last node's next child, phase 0
    // whether it stops at the path's position.
    using Predicate = std::function<bool(int, const TreePathT&)>;

    TreePathT() = default;
    explicit TreePathT(LibraryNode* pRoot) { _steps.push_back({pRoot, -1}); }

    bool empty() const { return _steps.empty(); }
    int size() const { return static_cast<int>(_steps.size()); }
    const Step& step(int i) const { return _steps.at(static_cast<std::size_t>(i)); }
    Step& lastStep() { return _steps.back(); }
    const std::vector<Step>& steps() const { return _steps; }
    bool operator==(const TreePathT& other) const { return _steps == other._steps; }
    bool operator!=(const TreePathT& other) const { return !(*this == other); }

    void markStale() { _bValid = false; }
    void clear()
    {
        _steps.clear();
        _bValid = true;
    }

    void rebuildPath();
    // Re-derives the indices of the folders and files on the path without entering a patch (its
    // parts are its owner's, who may not be asked under the library's mutexes) and cuts the path
    // after the last node still in the tree; false when it cut. The first step must be alive.
    bool trimToTree();
    LibraryNode* lastNode();
    // The last node's child at index, clamped to its last child.
    LibraryNode* childAt(int index);
    void descend(int index);
    void descendConst(int index);
    void dropLast();
    void refreshLast();
    // Goes on past the chosen subtree in depth-first order; a path that runs out becomes empty.
    void advance();
    bool search(const Predicate& predicate);
    bool step(int direction, const Predicate& predicate);
    TreePathT findNode(const std::filesystem::path& filePath);

private:
    void ensureValid(bool bConst);
    // How many leading steps are still in the tree (every one when the path is whole).
    int keptSteps(bool bConst, bool bThroughPatches, bool* pStoppedAtPatch = nullptr);
    void rebuild(bool bConst);
    void descendImpl(int index, bool bConst);
    void enter(int index);

    std::vector<Step> _steps;
    bool _bValid = true;
};

}  // namespace Patch
