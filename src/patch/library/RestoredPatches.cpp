// The patches the host's chunks bring: they join the root folder, and are kept few.

#include "patch/library/Library.h"
#include "patch/model/PatchBase.h"

#include <algorithm>
#include <tuple>

namespace Patch {

namespace {

// A patch of the root folder that a host's chunk made (the init entry is none).
PatchBase* restoredPatchOf(LibraryNode* pNode)
{
    auto* pPatch = dynamic_cast<PatchBase*>(pNode);
    return pPatch != nullptr && pPatch->isFromHost() && pPatch->getPath().empty() ? pPatch : nullptr;
}

}  // namespace

TreePathT Library::findRestoredPatch(const std::string& text)
{
    auto tree = lockTree();
    if (_pRoot == nullptr)
        return {};
    const int count = _pRoot->getChildCount();
    for (int i = 0; i < count; ++i) {
        PatchBase* pPatch = restoredPatchOf(_pRoot->getChild(i));
        // The stored text is the chunk's own while the patch is unchanged.
        if (pPatch != nullptr && !pPatch->hasUnsavedChanges() && pPatch->getText() == text) {
            TreePathT path(_pRoot.get());
            path.descend(i);
            return path;
        }
    }
    return {};
}

void Library::trimRestoredPatches()
{
    const TreePathT current = getCurrentPath();
    const LibraryNode* pCurrent = current.empty() ? nullptr : current.steps().back().pNode;
    // Unchanged ones go first, the oldest of each kind first.
    std::vector<std::tuple<bool, std::uint64_t, LibraryNode*>> restored;
    {
        auto tree = lockTree();
        if (_pRoot == nullptr)
            return;
        const int count = _pRoot->getChildCount();
        for (int i = 0; i < count; ++i) {
            LibraryNode* pNode = _pRoot->getChild(i);
            if (PatchBase* pPatch = restoredPatchOf(pNode); pPatch != nullptr && pNode != pCurrent)
                restored.emplace_back(pPatch->hasUnsavedChanges(), pNode->getSerial(), pNode);
        }
    }
    const int surplus = static_cast<int>(restored.size()) - s_maxRestoredPatches;
    if (surplus <= 0)
        return;
    std::sort(restored.begin(), restored.end());
    for (int k = 0; k < surplus; ++k) {
        TreePathT path(_pRoot.get());
        {
            auto tree = lockTree();
            const int index = _pRoot->findChild(*std::get<2>(restored[static_cast<std::size_t>(k)]));
            if (index < 0)
                continue;
            path.descend(index);
        }
        // The listeners inside it are told, and the paths through it leave it.
        removeNode(path);
    }
}

}  // namespace Patch
