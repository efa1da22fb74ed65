/*
 * Loads patches and parts from the library into the owner, and numbers the tree's patches for the
 * host. Editor picks, steps to a neighbour and program changes go through activate, which checks
 * the path against the tree, pins the nodes, loads with no library mutex held and then records the
 * result in the current path or a part path. A load that throws goes to the failure handler, which
 * takes the failing item out of its folder or bank and reports the error. Program numbers are not
 * stored: they are worked out from the patch counts of the tree's nodes.
 */
#include "patch/disk/PatchLog.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/Library.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"

#include <algorithm>
#include <stdexcept>

namespace Patch {

namespace {

void logError(const std::exception& e)
{
    PatchLog::line(e.what());
}

}  // namespace

void Library::activate(TreePathT path, const LibraryEventContext& context)
{
    {
        auto tree = lockTree();
        if (!isInTree(path)) {
            logError(std::runtime_error("The item to load is no longer in the library."));
            return;
        }
        // Pinned until the load is over: nothing it reads can be freed under it.
        ++_pins;
    }
    // Releases the pin on every way out, the early return included. It stands outside the try
    // block, so the nodes stay pinned while the failure handler still reads the path.
    struct Unpin
    {
        Library& library;
        ~Unpin() { library.unpin(); }
    } unpin{*this};
    // Stays -1 until the node's kind has been read; the failure handler then logs without a file
    // and drops nothing.
    int kind = -1;
    try {
        LibraryNode* pNode = path.lastNode();
        if (pNode == nullptr)
            return;
        kind = pNode->getKind();
        if (kind == LibraryNode::PatchKind) {
            _owner.loadPatch(*patchOfNode(pNode), context);
            bool bLeft = false;
            std::uint64_t generation = 0;
            {
                // The patch may have left the tree while it loaded: then the init entry is current
                // at once, and the init patch follows.
                auto tree = lockTree();
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                // A copy, because isInTree rewrites the indices of the path it is given.
                TreePathT check = path;
                bLeft = !isInTree(check);
                _currentPath = bLeft ? initEntryPath() : path;
                // Counted under the same locks as the path it belongs to, so activateInitAfterPark
                // can tell whether another patch became current in the meantime and leave that one
                // alone.
                ++_currentGeneration;
                _bCurrentRetired = bLeft;
                generation = _currentGeneration;
                // The new patch brings its own parts. An empty part path stands for that, and
                // stepItem then starts from the patch's own part.
                for (TreePathT& part : _partPaths)
                    part.clear();
            }
            sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
            if (bLeft)
                activateInitAfterPark(generation, context);
        } else if (kind == LibraryNode::PartKind) {
            // Read before the load, so that a part selected while it runs does not receive this
            // path.
            const int slot = _owner.getCurrentPartIndex();
            _owner.loadPart(*static_cast<PartBase*>(pNode), context);
            {
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                if (slot >= 0 && static_cast<std::size_t>(slot) < _partPaths.size())
                    _partPaths[static_cast<std::size_t>(slot)] = path;
            }
            // Sent after the current mutex is released, since the listener-set mutex comes before
            // it in the lock order.
            sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
        }
    } catch (const std::exception& e) {
        handleActivationFailure(e, path, kind, context);
    }
}

void Library::handleActivationFailure(const std::exception& e, TreePathT& path, int kind,
                                      const LibraryEventContext& context)
{
    // The file the item came from: the deepest step with a file of its own (a bank's patches
    // have none). Unknown when the path could not even be rebuilt.
    std::filesystem::path file;
    if (kind >= 0)
        for (const auto& step : path.steps())
            if (step.pNode != nullptr && !step.pNode->getPath().empty())
                file = step.pNode->getPath();
    if (file.empty())
        logError(e);
    else
        PatchLog::fileLine(e.what(), file);
    try {
        int containerStep = -1;
        if (kind == LibraryNode::PatchKind) {
            // The index in a step is the child taken from it, so the container is the step before
            // the patch. For root, folder, bank, patch the size is 4 and step 2 is the bank, whose
            // index is the patch's position.
            containerStep = path.size() - 2;
        } else if (kind == LibraryNode::PartKind) {
            const int slot = _owner.getCurrentPartIndex();
            PatchBase* pCurrent = getCurrentPatch();
            if (pCurrent != nullptr && slot >= 0 && slot < pCurrent->getPartCount()) {
                // The slot gets a copy of the init part, and its path is then pointed at that part
                // inside the current patch instead of at the item that failed.
                pCurrent->replacePart(slot, _owner.copyInitPart());
                TreePathT partPath = getCurrentPath();
                partPath.descend(slot);
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                if (static_cast<std::size_t>(slot) < _partPaths.size())
                    _partPaths[static_cast<std::size_t>(slot)] = std::move(partPath);
            }
            // One step further up than for a patch: a part that fails takes its whole patch out.
            // For root, folder, patch, part the size is 4 and step 1 is the folder, whose index
            // names the patch.
            containerStep = path.size() - 3;
        }
        if (containerStep >= 0) {
            bool bParked = false;
            std::uint64_t generation = 0;
            {
                auto tree = lockTree();
                TreePathT check = path;
                // Gone from the tree meanwhile: nothing left to drop.
                if (!isInTree(check))
                    containerStep = -1;
                // Taken from the copy, whose indices isInTree has just re-derived. Those in path
                // date from before the load and could name a sibling if the folder changed since.
                LibraryNode* pContainer = containerStep >= 0 ? check.step(containerStep).pNode : nullptr;
                const int index = containerStep >= 0 ? check.step(containerStep).index : -1;
                if (auto* pFolder = dynamic_cast<DirNode*>(pContainer)) {
                    // The init entry is no file to drop.
                    if (!(pFolder->isRoot() && index == 0))
                        bParked = retireLocked(pFolder->takeChildAt(index));
                } else if (auto* pBank = dynamic_cast<FileNode*>(pContainer)) {
                    // A read-only or locked bank keeps the patch that failed.
                    if (!pBank->isReadOnly() && !pBank->isLocked()) {
                        bParked = retireLocked(pBank->takeChildAt(index));
                        // The folder holding the bank, and every one above, count one patch less.
                        if (containerStep >= 1)
                            if (auto* pHolder = dynamic_cast<DirNode*>(check.step(containerStep - 1).pNode))
                                pHolder->addPatches(-1);
                    }
                }
                // Read before the tree mutex is released. activate raises the count under that
                // mutex, so a patch it makes current after this point counts as newer and is not
                // replaced by the init patch.
                generation = currentGeneration();
                if (pContainer != nullptr)
                    notifyListeners(LibraryListener::FolderChanged, pContainer,
                                    withFlags(context, false, true));
            }
            // Done outside the block above, because loading the init patch enters the owner, whose
            // lock comes before the tree mutex.
            if (bParked)
                activateInitAfterPark(generation, context);
        }
    } catch (const std::exception& again) {
        logError(again);
    }
    if (ErrorReporter* pReporter = _owner.getErrorReporter())
        pReporter->messageBox(e.what(), 1);
}

void Library::activateItem(LibraryListener*, const TreePathT& path, bool bInNotification)
{
    activate(path, {1, 0, static_cast<std::uint8_t>(bInNotification ? 1 : 0), 0});
}

// The same context as activateItem gives outside a notification.
void Library::activateForEditor(const TreePathT& path)
{
    activate(path, {1, 0, 0, 0});
}

// Finds the next patch or part in the given direction and loads it; nothing happens when the walk
// finds none. In both callbacks phase 1 asks whether a node may be entered, and the other phase
// whether the walk may stop there.
void Library::stepItem(LibraryListener* pListener, int direction, bool bInNotification)
{
    try {
        TreePathT start;
        {
            // Pinned: the walk reads the tree's nodes, and for parts the init entry's owner, with
            // no library mutex held.
            Pin pin(*this);
            if (pListener->getPathKind() != 0) {
                const int slot = pListener->getPartIndex();
                // activate loads into the owner's current slot, so a listener showing another slot
                // must not step.
                if (slot != _owner.getCurrentPartIndex())
                    return;
                {
                    std::lock_guard<std::recursive_mutex> current(_currentMutex);
                    if (slot >= 0 && static_cast<std::size_t>(slot) < _partPaths.size())
                        start = _partPaths[static_cast<std::size_t>(slot)];
                }
                // No library item was loaded into this slot since the patch was, so the walk
                // starts at the patch's own part.
                if (start.empty()) {
                    start = getCurrentPath();
                    if (start.empty())
                        return;
                    start.descend(slot);
                }
                const LibraryNode* pStart = start.lastNode();
                if (!start.step(direction, [pStart](int phase, const TreePathT& p) {
                        const LibraryNode* pLast = p.steps().back().pNode;
                        return phase == 1 || (pLast->getKind() == LibraryNode::PartKind && pLast != pStart);
                    }))
                    return;
            } else {
                start = getCurrentPath();
                if (start.empty())
                    return;
                // Every patch stands in the tree once, so its node tells it apart; the walk never
                // enters a patch, so it runs under the tree mutex without asking the owner.
                auto tree = lockTree();
                if (!isInTree(start))
                    return;
                const LibraryNode* pCurrent = start.steps().back().pNode;
                if (!start.step(direction, [pCurrent](int phase, const TreePathT& p) {
                        const LibraryNode* pLast = p.steps().back().pNode;
                        if (phase == 1)
                            return pLast->getKind() != LibraryNode::PatchKind;
                        return pLast->getKind() == LibraryNode::PatchKind && pLast != pCurrent;
                    }))
                    return;
            }
        }
        // The pin and the tree mutex are released by now; activate checks the path again and takes
        // its own pin.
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

// Skips whole children by their patch counts and descends into the one that holds the patch. With
// children of 1, 3 and 2 patches, n = 4 becomes 3, then 0, and leads to the first patch of the
// third child. A child without patches is passed over. The caller holds the tree mutex and passes
// n of zero or more; on false the path may already have moved down and is of no use.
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
        // Nothing pins the node here, so it is not touched once the mutex is released.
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
        // A number out of range selects program 0: with 40 patches, both -1 and 40 do.
        if (n < 0 || n >= _pRoot->getPatchCount())
            n = 0;
        path = TreePathT(_pRoot.get());
        if (!seekNthPatch(path, n))
            return;
    }
    // Called after the block has released the tree mutex, which is not recursive and which
    // activate locks itself.
    activate(path, withFlags(context, false, false));
}

// The reverse of seekNthPatch: adds up the patches standing before the path at each level. With
// root children of 1, 3 and 2 patches and the second patch of the third child, a bank, current,
// the root adds 4 and the bank 1, giving 5.
int Library::currentProgramIndex()
{
    auto tree = lockTree();
    // Brings the indices up to date first, since the sums below rely on them. The tree mutex stays
    // held, so they remain right until the end.
    settleCurrentPathLocked();
    TreePathT path;
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        path = _currentPath;
    }
    int index = 0;
    // Stops before the last step, the patch itself, from which no child is taken. An empty path
    // gives 0.
    for (int k = 0; k + 1 < path.size(); ++k) {
        const TreePathT::Step& step = path.step(k);
        // Each child of a bank counts as one patch, so the index is already the number of patches
        // before it.
        if (step.pNode->getKind() == LibraryNode::File) {
            index += step.index;
            continue;
        }
        for (int i = 0; i < step.index; ++i)
            index += step.pNode->getChild(i)->getPatchCount();
    }
    return index;
}

}  // namespace Patch
