/*
 * Loads library items through the owner and answers the host's program calls over the patch tree.
 * activate loads the patch or part at the end of a path and then moves the current path or the
 * slot's part path; a load that throws goes to handleActivationFailure, which tries to drop the
 * broken item from the tree. Stepping and program selection find their path under the tree mutex,
 * release it, and then call activate. Program numbers are patch counts summed in tree order.
 */
#include "patch/FileNode.h"
#include "patch/InitPatchNode.h"
#include "patch/Library.h"
#include "patch/PatchBase.h"

#include <algorithm>
#include <iostream>

namespace Patch {

namespace {

void logError(const std::exception& e)
{
    std::cerr << e.what() << '\n' << std::flush;
}

}  // namespace

void Library::activate(TreePathT path, const LibraryEventContext& context)
{
    // Stays -1 when the failure comes before the node's kind is known; the handler then touches no
    // container.
    int kind = -1;
    try {
        LibraryNode* pNode = path.lastNode();
        if (pNode == nullptr)
            return;
        kind = pNode->getKind();
        if (kind == LibraryNode::PatchKind) {
            // The load comes first: when it throws, the part paths and the current path still name
            // what was loaded before.
            _owner.loadPatch(*patchOfNode(pNode), context);
            clearPartPaths();
            setCurrentPath(path, withFlags(context, false, false));
        } else if (kind == LibraryNode::PartKind) {
            const int slot = _owner.getCurrentPartIndex();
            _owner.loadPart(*static_cast<PartBase*>(pNode), context);
            {
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                if (slot >= 0 && static_cast<std::size_t>(slot) < _partPaths.size())
                    _partPaths[static_cast<std::size_t>(slot)] = path;
            }
            sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
        }
    } catch (const std::exception& e) {
        handleActivationFailure(e, path, kind, context);
    }
}

// Finds the container of the broken patch by counting back from the path's end: one step for a
// patch, two for a part, since the patch holding the part is what gets dropped. With root, bank,
// patch, part the size is 4, so containerStep is 1, the bank, and that step's index is the patch's
// place in it.
void Library::handleActivationFailure(const std::exception& e, TreePathT& path, int kind,
                                      const LibraryEventContext& context)
{
    logError(e);
    try {
        int containerStep = -1;
        if (kind == LibraryNode::PatchKind) {
            containerStep = path.size() - 2;
        } else if (kind == LibraryNode::PartKind) {
            const int slot = _owner.getCurrentPartIndex();
            PatchBase* pCurrent = getCurrentPatch();
            if (pCurrent != nullptr && slot >= 0 && slot < pCurrent->getPartCount()) {
                // The slot gets a copy of the init part in place of the failed one, and its path
                // then names that position in the current patch.
                pCurrent->replacePart(slot, _owner.copyInitPart());
                TreePathT partPath = getCurrentPath();
                partPath.descend(slot);
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                if (static_cast<std::size_t>(slot) < _partPaths.size())
                    _partPaths[static_cast<std::size_t>(slot)] = std::move(partPath);
            }
            containerStep = path.size() - 3;
        }
        if (containerStep >= 0) {
            LibraryNode* pContainer = path.step(containerStep).pNode;
            const int index = path.step(containerStep).index;
            std::lock_guard<std::mutex> tree(_treeMutex);
            if (auto* pFolder = dynamic_cast<DirNode*>(pContainer)) {
                // The init entry is no file to drop.
                if (!(pFolder->isRoot() && index == 0))
                    pFolder->removeChildAt(index);
            } else if (auto* pBank = dynamic_cast<FileNode*>(pContainer)) {
                if (!pBank->isReadOnly() && !pBank->isLocked()) {
                    pBank->removeChildAt(index);
                    // The folder holding the bank, and every one above, count one patch less.
                    if (containerStep >= 1)
                        if (auto* pHolder = dynamic_cast<DirNode*>(path.step(containerStep - 1).pNode))
                            pHolder->addPatches(-1);
                }
            }
            notifyListeners(LibraryListener::FolderChanged, pContainer, withFlags(context, false, true));
        }
    } catch (const std::exception& again) {
        // A failure during the clean-up is just logged, so the message box still reports the first
        // error.
        logError(again);
    }
    if (ErrorReporter* pReporter = _owner.getErrorReporter())
        pReporter->messageBox(e.what(), 1);
}

void Library::activateItem(LibraryListener*, const TreePathT& path, bool bInNotification)
{
    activate(path, {1, 0, static_cast<std::uint8_t>(bInNotification ? 1 : 0), 0});
}

void Library::activateForEditor(const TreePathT& path)
{
    activate(path, {1, 0, 0, 0});
}

// Moves from the listener's present item to the next matching one in the given direction and loads
// it. The search changes start in place; the inner scope frees the tree mutex before activate
// runs.
void Library::stepItem(LibraryListener* pListener, int direction, bool bInNotification)
{
    try {
        TreePathT start;
        TreePathT::Predicate predicate;
        {
            std::lock_guard<std::mutex> tree(_treeMutex);
            if (pListener->getPathKind() != 0) {
                const int slot = pListener->getPartIndex();
                // activate loads a part into the owner's current slot, so a step for another slot
                // would land in the wrong place.
                if (slot != _owner.getCurrentPartIndex())
                    return;
                {
                    std::lock_guard<std::recursive_mutex> current(_currentMutex);
                    if (slot >= 0 && static_cast<std::size_t>(slot) < _partPaths.size() &&
                        !_partPaths[static_cast<std::size_t>(slot)].empty())
                        start = _partPaths[static_cast<std::size_t>(slot)];
                    else {
                        start = getCurrentPath();
                        start.descend(slot);
                    }
                }
                const LibraryNode* pStart = start.lastNode();
                // Phase 1 asks whether to go into a node, the other phase whether to stop at it.
                // For parts the walk enters everything and stops at a part other than the starting
                // one.
                predicate = [pStart](int phase, const TreePathT& p) {
                    const LibraryNode* pLast = p.steps().back().pNode;
                    return phase == 1 || (pLast->getKind() == LibraryNode::PartKind && pLast != pStart);
                };
            } else {
                start = getCurrentPath();
                if (start.empty())
                    return;
                // Every patch stands in the tree once, so its node tells it apart (and the init
                // entry's owner is not asked under the tree mutex).
                const LibraryNode* pCurrent = start.lastNode();
                predicate = [pCurrent](int phase, const TreePathT& p) {
                    const LibraryNode* pLast = p.steps().back().pNode;
                    if (phase == 1)
                        return pLast->getKind() != LibraryNode::PatchKind;
                    return pLast->getKind() == LibraryNode::PatchKind && pLast != pCurrent;
                };
            }
            if (!start.step(direction, predicate))
                return;
        }
        activate(start, {1, 0, static_cast<std::uint8_t>(bInNotification ? 1 : 0), 0});
    } catch (const std::exception& e) {
        logError(e);
    }
}

int Library::programCount()
{
    std::lock_guard<std::mutex> tree(_treeMutex);
    return _pRoot == nullptr ? 0 : _pRoot->getPatchCount();
}

// Needs a path that holds at least the root, n not negative, and the tree mutex held by the
// caller. Whole children are skipped by their patch counts: with children counting 1, 3 and 2 and
// n = 4, n falls to 3, then to 0, and the walk enters the third child for its first patch. Running
// out of children means n is past the end.
bool Library::seekNthPatch(TreePathT& path, int n)
{
    for (;;) {
        LibraryNode* pLast = path.lastNode();
        if (n == 0 && pLast->getKind() == LibraryNode::PatchKind)
            return true;
        // Parts hold no patches, and a patch's parts are never walked.
        if (pLast->getKind() == LibraryNode::PatchKind)
            return false;
        const int count = pLast->getChildCount();
        int i = 0;
        for (; i < count; ++i) {
            const int patches = pLast->getChild(i)->getPatchCount();
            if (n < patches)
                break;
            n -= patches;
        }
        if (i == count)
            return false;
        path.descend(i);
    }
}

std::string Library::programName(int n)
{
    std::unique_lock<std::mutex> tree(_treeMutex);
    if (_pRoot == nullptr || n < 0)
        return {};
    TreePathT path(_pRoot.get());
    if (!seekNthPatch(path, n))
        return {};
    LibraryNode* pNode = path.lastNode();
    // The init entry asks the owner, whose lock comes before the tree mutex.
    if (dynamic_cast<InitPatchNode*>(pNode) != nullptr) {
        tree.unlock();
        return _owner.getInitPatch().getNameWithMarks();
    }
    return patchOfNode(pNode)->getNameWithMarks();
}

void Library::selectProgram(int n, const LibraryEventContext& context)
{
    TreePathT path;
    {
        std::lock_guard<std::mutex> tree(_treeMutex);
        if (_pRoot == nullptr)
            return;
        // A number out of range selects program 0 instead of being refused.
        if (n < 0 || n >= _pRoot->getPatchCount())
            n = 0;
        path = TreePathT(_pRoot.get());
        if (!seekNthPatch(path, n))
            return;
    }
    activate(path, withFlags(context, false, false));
}

// The reverse of seekNthPatch: adds up the patches standing before the current one at each level.
// If the root's step has index 2, after children counting 1 and 3, and the path goes on to entry 5
// of a bank there, the result is 4 + 5 = 9. An empty path gives 0.
int Library::currentProgramIndex()
{
    const TreePathT path = getCurrentPath();
    int index = 0;
    for (int k = 0; k + 1 < path.size(); ++k) {
        const TreePathT::Step& step = path.step(k);
        if (step.pNode->getKind() == LibraryNode::File) {
            // A bank's children count one patch apiece, so the index is already the sum.
            index += step.index;
            continue;
        }
        for (int i = 0; i < step.index; ++i)
            index += step.pNode->getChild(i)->getPatchCount();
    }
    return index;
}

}  // namespace Patch
