/*
 * Keeps the positions in the patch tree that the current patch, its parts and the listeners stand
 * on, and keeps them usable while the tree changes. A change marks stored paths stale, they are
 * rebuilt before use, and listeners are told by an event. Where the mutexes nest, the order is
 * tree, then listeners, then listener paths; _currentMutex is taken inside the first two or alone.
 * Listeners are called with _listenerMutex held, so the event context carries flags that tell a
 * nested call what is already locked.
 */
#include "patch/Library.h"

#include "patch/FileNode.h"
#include "patch/InitPatchNode.h"
#include "patch/PatchBase.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace Patch {

Library::Library(LibraryOwner& owner) : _owner(owner) {}

Library::~Library()
{
    // A std::thread destroyed while still joinable ends the program, so the worker is joined
    // before the members go.
    stopWorker();
}

void Library::stopWorker()
{
    // Cleared before the join, so that a worker watching the flag can finish. Without a joinable
    // worker, as on a second call, clearing it is all that happens.
    _bRunning.store(false, std::memory_order_release);
    if (_worker.joinable())
        _worker.join();
}

// Changes a copy, so the caller's context keeps its own flags; the other fields pass through as
// they came.
LibraryEventContext Library::withFlags(const LibraryEventContext& context, bool bInNotification,
                                       bool bTreeLocked) const
{
    LibraryEventContext copy = context;
    copy.bInNotification = bInNotification ? 1 : 0;
    copy.bTreeLocked = bTreeLocked ? 1 : 0;
    return copy;
}

// Listeners of kind 0 share one path entry, and so do those of kind 1; a listener of another kind
// has its own, keyed by its address. When one of two kind 0 listeners calls goInto, the path of
// both moves.
std::uintptr_t Library::keyOf(LibraryListener* pListener) const
{
    const int kind = pListener->getPathKind();
    return kind == 0 || kind == 1 ? static_cast<std::uintptr_t>(kind)
                                  : reinterpret_cast<std::uintptr_t>(pListener);
}

// The caller holds _pathMapMutex for as long as it uses the reference. An unknown key throws
// instead of creating an empty entry.
TreePathT& Library::entryOf(LibraryListener* pListener)
{
    const auto found = _listenerPaths.find(keyOf(pListener));
    if (found == _listenerPaths.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

TreePathT Library::addListener(LibraryListener* pListener, const LibraryEventContext& context)
{
    // Inside a notification the sender already holds _listenerMutex on this thread, and a
    // std::mutex cannot be locked twice by one thread.
    std::unique_lock<std::mutex> listeners(_listenerMutex, std::defer_lock);
    if (!context.bInNotification)
        listeners.lock();
    _listeners.insert(pListener);
    TreePathT path;
    // Kind 2 starts at the root and kind 1 at the path of its part. The rest start at the current
    // path, as does kind 1 when its part has no usable path: with 4 part paths, index 4 or -1
    // falls back.
    const int kind = pListener->getPathKind();
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        if (kind == 2) {
            if (_pRoot != nullptr)
                path = TreePathT(_pRoot.get());
        } else {
            const int part = pListener->getPartIndex();
            if (kind == 1 && part >= 0 && static_cast<std::size_t>(part) < _partPaths.size() &&
                !_partPaths[static_cast<std::size_t>(part)].empty())
                path = _partPaths[static_cast<std::size_t>(part)];
            else
                path = _currentPath;
        }
    }
    // Rebuilt on the copy with no mutex of the library held: a part path runs through a patch,
    // which for the init entry means asking the owner.
    if (!path.empty() && !path.isValid())
        path.rebuildPathConst();
    std::lock_guard<std::mutex> paths(_pathMapMutex);
    // Overwrites an entry that exists, so a new listener of a shared kind also puts the others of
    // that kind back at the starting path.
    TreePathT& entry = _listenerPaths[keyOf(pListener)];
    entry = path;
    return entry;
}

void Library::removeListener(LibraryListener* pListener, const LibraryEventContext& context)
{
    // The sender is looping over _listeners at this point, and an erase could invalidate its
    // iterator. The listener stays registered.
    if (context.bInNotification)
        return;
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    if (pListener->getPathKind() != 1) {
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        _listenerPaths.erase(keyOf(pListener));
    }
    _listeners.erase(pListener);
}

TreePathT Library::getListenerPath(LibraryListener* pListener)
{
    // The lookup has a scope of its own because addListener locks the same mutex. A listener not
    // yet known is registered here and gets its starting path.
    bool bKnown = false;
    {
        std::lock_guard<std::mutex> listeners(_listenerMutex);
        bKnown = _listeners.count(pListener) != 0;
    }
    if (!bKnown)
        addListener(pListener, {});
    std::lock_guard<std::mutex> paths(_pathMapMutex);
    return entryOf(pListener);
}

void Library::goUp(LibraryListener* pListener)
{
    std::lock_guard<std::mutex> paths(_pathMapMutex);
    entryOf(pListener).dropLast();
}

TreePathT Library::goInto(LibraryListener* pListener, int index)
{
    std::lock_guard<std::mutex> paths(_pathMapMutex);
    TreePathT& path = entryOf(pListener);
    path.descendConst(index);
    // Copied while the mutex is held; no event is sent for the move.
    return path;
}

PatchBase* Library::getCurrentPatch()
{
    // Resolved with no library mutex held: the init entry asks the owner, which has a lock of its
    // own that comes before the library's.
    LibraryNode* pLast = nullptr;
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        if (_currentPath.empty())
            return nullptr;
        pLast = _currentPath.lastNode();
    }
    return patchOfNode(pLast);
}

TreePathT Library::getCurrentPath()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    // Rebuilds the stored path, not just the copy, so later readers find it valid.
    if (!_currentPath.empty() && !_currentPath.isValid())
        _currentPath.rebuildPath();
    return _currentPath;
}

void Library::renameCurrentPatch(const std::string& name)
{
    PatchBase* pPatch = getCurrentPatch();
    if (pPatch == nullptr)
        return;
    pPatch->setName(name);
    // A patch without a file is ordered by its name: it moves to its new place (the current path
    // follows the node). One with a file keeps its place, which its file name decides.
    const TreePathT path = getCurrentPath();
    // The index in a step is the slot of the next step's node. For root, folder, patch the size is
    // 3, and step(1) holds the folder and the patch's slot in it. A path of one step has no parent
    // to sort in.
    if (pPatch->getPath().empty() && path.size() >= 2)
        if (auto* pFolder = dynamic_cast<DirNode*>(path.step(path.size() - 2).pNode)) {
            std::lock_guard<std::mutex> tree(_treeMutex);
            pFolder->resortChildAt(path.step(path.size() - 2).index);
        }
    notifyListeners(LibraryListener::Refresh, nullptr, {1, 0, 0, 0});
}

void Library::addNewBank(TreePathT& path)
{
    auto* pFolder = dynamic_cast<DirNode*>(path.lastNode());
    if (pFolder == nullptr)
        return;
    std::unique_ptr<LibraryNode> pBank = makeNewBank();
    std::lock_guard<std::mutex> tree(_treeMutex);
    const int index = pFolder->insertChild(pBank, DirNode::s_takeLock);
    if (index < 0)
        return;
    notifyFolderChanged(*pFolder, {1, 0, 0, 1});
    // This path belongs to the caller, so markPathsStale did not reach it. It is marked before the
    // descent because the insertion may have moved its neighbours; on success it ends at the new
    // bank.
    path.markStale();
    path.descend(index);
}

void Library::renamePart(int index, const std::string& name)
{
    if (PatchBase* pPatch = getCurrentPatch())
        pPatch->setPartName(index, name);
    notifyListeners(LibraryListener::Refresh, nullptr, {1, 0, 0, 0});
}

bool Library::extraFolderHasUnsavedChanges()
{
    std::lock_guard<std::mutex> tree(_treeMutex);
    return _pRoot != nullptr && _pRoot->extraFolderHasUnsavedChanges();
}

// Covers the current path and the part paths. Listener paths are brought up to date in
// notifyFolderChanged.
void Library::markPathsStale()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _currentPath.markStale();
    for (TreePathT& path : _partPaths)
        path.markStale();
}

void Library::sendToAll(int type, LibraryNode* pNode, const LibraryEventContext& context)
{
    // Listeners run under _listenerMutex, so they are given bInNotification set: passed back to
    // addListener, it keeps that call from locking again. The tree flag stays as the caller gave
    // it.
    const LibraryEventContext inside = withFlags(context, true, context.bTreeLocked != 0);
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    for (LibraryListener* pListener : _listeners)
        pListener->onLibraryEvent(type, pNode, inside);
}

void Library::notifyListeners(int type, LibraryNode* pNode, const LibraryEventContext& context)
{
    if (_pRoot != nullptr)
        _pRoot->invalidateCaches();
    markPathsStale();
    // A nested call still drops the caches and marks the paths; just the event is left out, as
    // sending it would lock _listenerMutex again.
    if (context.bInNotification)
        return;
    sendToAll(type, pNode, context);
}

void Library::notifyFolderChanged(DirNode& folder, const LibraryEventContext& context)
{
    if (!keepScanning())
        return;
    // Locked here unless the context says the caller holds it, since locking it twice on one
    // thread would hang.
    std::unique_lock<std::mutex> tree(_treeMutex, std::defer_lock);
    if (!context.bTreeLocked)
        tree.lock();
    markPathsStale();
    if (context.bInNotification)
        return;
    // The tree is locked by now, whether here or by the caller, so both flags are set for the
    // listeners.
    const LibraryEventContext inside = withFlags(context, true, true);
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    for (LibraryListener* pListener : _listeners) {
        bool bViewing = false;
        {
            std::lock_guard<std::mutex> paths(_pathMapMutex);
            TreePathT& path = entryOf(pListener);
            if (!path.empty()) {
                // The change may have shifted this path too, so it is rebuilt before its last node
                // is compared with the folder.
                path.markStale();
                path.rebuildPathConst();
                bViewing = path.steps().back().pNode == &folder;
            }
        }
        // Called after _pathMapMutex is released, so that the listener can use goUp or goInto,
        // which lock it.
        if (bViewing)
            pListener->onLibraryEvent(LibraryListener::FolderChanged, &folder, inside);
    }
}

void Library::setCurrentPath(const TreePathT& path, const LibraryEventContext& context)
{
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        _currentPath = path;
    }
    // The path is stored in either case; a nested call just sends no event.
    if (!context.bInNotification)
        sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
}

void Library::resetCurrentPath()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    if (_pRoot == nullptr)
        return;
    _currentPath = TreePathT(_pRoot.get());
    _currentPath.descend(0);
    // Locks _currentMutex a second time on this thread, which works because it is recursive.
    clearPartPaths();
}

TreePathT Library::addPatch(std::unique_ptr<PatchBase> pPatch, bool bActivate,
                            const LibraryEventContext& context)
{
    if (_pRoot == nullptr || pPatch == nullptr)
        return {};
    // The root is the fallback. A patch from "a/b/x.svp" goes to the node of "a/b" if the tree has
    // one and it is a folder; that kind check is what the cast to DirNode below relies on.
    TreePathT target(_pRoot.get());
    if (!pPatch->getPath().empty()) {
        TreePathT found = findPathOfFile(pPatch->getPath().parent_path());
        if (!found.empty() && found.steps().back().pNode->getKind() == LibraryNode::Folder)
            target = found;
    }
    int index = -1;
    {
        std::lock_guard<std::mutex> tree(_treeMutex);
        auto* pFolder = static_cast<DirNode*>(target.steps().back().pNode);
        // insertChild takes its std::unique_ptr by reference, so the patch must first move into
        // one of the base type. What insertChild leaves in it is destroyed at the end of this
        // block.
        std::unique_ptr<LibraryNode> pNode = std::move(pPatch);
        index = pFolder->insertChild(pNode, DirNode::s_takeLock);
        if (index < 0)
            return {};
        // The second flag says that the tree mutex is held; without it notifyFolderChanged would
        // wait for its own thread.
        notifyFolderChanged(*pFolder, withFlags(context, false, true));
    }
    target.markStale();
    target.descend(index);
    // Runs after the block above has released the tree mutex.
    if (bActivate)
        activate(target, context);
    return target;
}

void Library::removeNode(const TreePathT& constPath)
{
    TreePathT path = constPath;
    // The root has no parent to be removed from.
    if (path.size() < 2)
        return;
    // Rebuilt before its indices are read.
    if (path.lastNode() == nullptr)
        return;
    auto* pParent = dynamic_cast<DirNode*>(path.step(path.size() - 2).pNode);
    if (pParent == nullptr)
        return;
    const int index = path.step(path.size() - 2).index;
    // Must come before the removal, while the node still exists, and before the tree mutex is
    // taken.
    warnListenersInside(path);
    std::lock_guard<std::mutex> tree(_treeMutex);
    pParent->removeChildAt(index);
    _pRoot->invalidateCaches();
    markPathsStale();
    // Goes to all listeners, where notifyFolderChanged would reach just those viewing the parent.
    sendToAll(LibraryListener::FolderChanged, pParent, {1, 0, 1, 1});
}

void Library::warnListenersInside(const TreePathT& path)
{
    LibraryNode* pNode = path.steps().back().pNode;
    const LibraryEventContext leaving{1, 0, 1, 0};
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    for (LibraryListener* pListener : _listeners) {
        bool bInside = false;
        {
            std::lock_guard<std::mutex> paths(_pathMapMutex);
            const TreePathT& tracked = entryOf(pListener);
            // A listener is inside when its path begins with all the nodes of the removed one. For
            // root, A, B, a listener at B or at a child of B is warned, and one at A is not. Nodes
            // are compared, not indices, so a shifted slot makes no difference.
            bInside = tracked.size() >= path.size();
            for (int k = 0; bInside && k < path.size(); ++k)
                bInside = tracked.step(k).pNode == path.step(k).pNode;
        }
        if (bInside)
            pListener->onLibraryEvent(LibraryListener::AboutToRemove, pNode, leaving);
    }
}

TreePathT Library::findPathOfFile(const fs::path& filePath)
{
    if (_pRoot == nullptr)
        return {};
    return TreePathT(_pRoot.get()).findNode(filePath);
}

void Library::refreshPartPaths()
{
    std::vector<TreePathT> paths;
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        paths = _partPaths;
    }
    // Done on copies with no mutex held, because a part path runs through a patch and rebuilding
    // it may ask the owner, whose lock comes before the library's.
    for (TreePathT& path : paths)
        if (!path.empty())
            path.refreshLast();
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _partPaths = std::move(paths);
}

void Library::reanchorPaths()
{
    TreePathT currentPath;
    std::vector<TreePathT> partPaths;
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        currentPath = _currentPath;
        partPaths = _partPaths;
    }
    if (currentPath.size() < 2)
        return;
    currentPath.refreshLast();
    // For root, bank, patch this is 1, the step whose index is the patch's slot. A part path of
    // that patch has 4 steps.
    const int patchStep = currentPath.size() - 2;
    for (TreePathT& path : partPaths) {
        // A part of the patch at the same position: the same ancestors, the same index above it.
        if (path.size() != currentPath.size() + 1)
            continue;
        bool bSame = true;
        for (int k = 0; bSame && k <= patchStep; ++k)
            bSame = path.step(k) == currentPath.step(k);
        if (!bSame)
            continue;
        // Read before the drops, which remove the step holding it. Two drops leave root, bank; the
        // descent then picks up the patch now in that slot, even if it is a different node from
        // before.
        const int part = path.step(patchStep + 1).index;
        path.dropLast();
        path.dropLast();
        path.descend(path.step(patchStep).index);
        const int parts = path.lastNode()->getChildCount();
        // The patch now there may have fewer parts: part 5 of a patch with 4 becomes part 0.
        path.descend(part >= 0 && part < parts ? part : 0);
    }
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _currentPath = std::move(currentPath);
    _partPaths = std::move(partPaths);
}

void Library::clearPartPaths()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    // Empties the paths but keeps their number, so part indices stay in range and addListener
    // falls back to the current path.
    for (TreePathT& path : _partPaths)
        path.clear();
}

int Library::getCurrentIndexInParent()
{
    const TreePathT path = getCurrentPath();
    // -1 stands for no current path, or one that is the root alone.
    return path.size() < 2 ? -1 : path.step(path.size() - 2).index;
}

FileNode* Library::getCurrentBank()
{
    const TreePathT path = getCurrentPath();
    if (path.size() < 2)
        return nullptr;
    LibraryNode* pNode = path.step(path.size() - 2).pNode;
    // For root, bank, patch this gives the bank; a patch lying directly in a folder gives null.
    // The kind check is what makes the static_cast valid.
    return pNode->getKind() == LibraryNode::File ? static_cast<FileNode*>(pNode) : nullptr;
}

TreePathT Library::getCurrentBankPath()
{
    TreePathT path = getCurrentPath();
    if (path.size() < 2 || path.step(path.size() - 2).pNode->getKind() != LibraryNode::File)
        return {};
    path.dropLast();
    return path;
}

}  // namespace Patch
