/*
 * Keeps the current path, the part paths and each listener's path usable while the tree under them
 * changes, and tells listeners of the changes. A removed node goes through retireLocked, which
 * moves the current and part paths out of it, and releaseRetiredLocked gives it up for destruction
 * once no Pin is left and the owner's current patch is not among the retired. Events pass through
 * deliverLocked with the listener-set mutex held. t_notifying records this per thread, so a
 * listener's calls back into the library do not lock that mutex again, and events they cause are
 * queued or left out.
 */
#include "patch/library/Library.h"

#include "patch/disk/PatchLog.h"
#include "patch/library/InitPatchNode.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace Patch {

namespace {

// The library whose listeners this thread is notifying (it holds that library's listener-set
// mutex), and whether it holds the library's tree mutex meanwhile.
struct NotifyingState
{
    const Library* pLibrary = nullptr;
    bool bTreeLocked = false;
};
// Kept per thread because the question is whether the calling thread itself holds the mutexes;
// another thread must still lock them.
thread_local NotifyingState t_notifying;

// Puts back the state it found, also when a listener throws, so a notification nested inside
// another library's leaves the outer state in place.
class NotifyingScope
{
public:
    NotifyingScope(const Library* pLibrary, bool bTreeLocked) : _saved(t_notifying)
    {
        t_notifying = {pLibrary, bTreeLocked};
    }
    ~NotifyingScope() { t_notifying = _saved; }
    NotifyingScope(const NotifyingScope&) = delete;
    NotifyingScope& operator=(const NotifyingScope&) = delete;

private:
    NotifyingState _saved;
};

void logError(const std::exception& e)
{
    PatchLog::line(e.what());
}

// Whether the path runs through the node.
bool passesThrough(const TreePathT& path, const LibraryNode* pNode)
{
    for (const TreePathT::Step& step : path.steps())
        if (step.pNode == pNode)
            return true;
    return false;
}

}  // namespace

Library::Library(LibraryOwner& owner) : _owner(owner) {}

// The worker is joined before any member is destroyed, as it could otherwise go on using them;
// destroying a joinable std::thread would also end the program.
Library::~Library()
{
    stopWorker();
}

// The flag is lowered before the join, which waits for the worker to return. A second call finds
// nothing joinable and only stores the flag again.
void Library::stopWorker()
{
    _bRunning.store(false, std::memory_order_release);
    if (_worker.joinable())
        _worker.join();
}

LibraryEventContext Library::withFlags(const LibraryEventContext& context, bool bInNotification,
                                       bool bTreeLocked) const
{
    LibraryEventContext copy = context;
    copy.bInNotification = bInNotification ? 1 : 0;
    copy.bTreeLocked = bTreeLocked ? 1 : 0;
    return copy;
}

bool Library::isNotifyingHere() const
{
    return t_notifying.pLibrary == this;
}

// Knows only of a tree mutex held around a notification. Code that has locked the tree without
// notifying gets false here, so it must not call lockTree a second time.
bool Library::holdsTreeHere() const
{
    return isNotifyingHere() && t_notifying.bTreeLocked;
}

// The returned lock may own nothing: in a notification sent under the tree mutex this thread has
// it already, and a std::mutex must not be locked twice by one thread.
std::unique_lock<std::mutex> Library::lockTree()
{
    std::unique_lock<std::mutex> tree(_treeMutex, std::defer_lock);
    if (!holdsTreeHere())
        tree.lock();
    return tree;
}

// ---------------------------------------------------------------------------------------------
// Pins and retired nodes

Library::Pin::Pin(Library& library) : _library(library)
{
    auto tree = _library.lockTree();
    // While the count is above 0, releaseRetiredLocked frees nothing, so node pointers read from a
    // path stay usable without holding the tree mutex.
    ++_library._pins;
}

Library::Pin::~Pin()
{
    _library.unpin();
}

void Library::unpin()
{
    std::vector<std::unique_ptr<LibraryNode>> gone;
    auto tree = lockTree();
    --_pins;
    gone = releaseRetiredLocked();
    tree.unlock();
}

// Hands the retired nodes to the caller instead of destroying them, so that their destructors can
// run after the tree mutex is released. removeNode declares its vector outside the locked block
// for this.
std::vector<std::unique_ptr<LibraryNode>> Library::releaseRetiredLocked()
{
    if (_pins > 0 || _retired.empty())
        return {};
    {
        // The owner may still be using the patch whose node was removed, so everything retired
        // waits until setCurrentPath clears the flag.
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        if (_bCurrentRetired)
            return {};
    }
    std::vector<std::unique_ptr<LibraryNode>> gone = std::move(_retired);
    _retired.clear();
    return gone;
}

// The init entry is child 0 of the root, and the root must exist when this is called.
TreePathT Library::initEntryPath() const
{
    TreePathT path(_pRoot.get());
    path.descend(0);
    return path;
}

// The call may shorten the path it is given, as trimToTree cuts it back, so a caller that needs
// the original passes a copy. The empty test has to come before step(0) is read.
bool Library::isInTree(TreePathT& path) const
{
    return !path.empty() && _pRoot != nullptr && path.step(0).pNode == _pRoot.get() && path.trimToTree();
}

// Returns true if the current patch lay in the node being removed, which tells removeNode to
// activate the init patch afterwards. Part paths through the node are emptied even when the
// current path does not touch it; once the current path moves, all part paths are emptied.
bool Library::parkCurrentIfInsideLocked(const LibraryNode* pGone)
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    for (TreePathT& path : _partPaths)
        if (passesThrough(path, pGone))
            path.clear();
    if (!passesThrough(_currentPath, pGone))
        return false;
    // The init entry stands for the owner's init patch, which is no node of the tree: the path
    // moves, the owner's current patch stays.
    const bool bPatchLeft = dynamic_cast<const InitPatchNode*>(_currentPath.steps().back().pNode) == nullptr;
    _currentPath = initEntryPath();
    ++_currentGeneration;
    // Once set, the flag must survive a second removal. After a current patch is retired the path
    // stands at the init entry; if an ancestor of that entry is retired next, bPatchLeft is false,
    // yet the owner may still use the first patch.
    _bCurrentRetired = _bCurrentRetired || bPatchLeft;
    for (TreePathT& path : _partPaths)
        path.clear();
    return bPatchLeft;
}

// The caller holds the tree mutex and has already taken the node out of its parent. A null node
// changes nothing and gives false.
bool Library::retireLocked(std::unique_ptr<LibraryNode> pNode)
{
    if (pNode == nullptr)
        return false;
    const bool bParked = parkCurrentIfInsideLocked(pNode.get());
    _retired.push_back(std::move(pNode));
    return bParked;
}

std::uint64_t Library::currentGeneration()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    return _currentGeneration;
}

// Calls activate after its own locks are released. The generation noted at the removal shows
// whether the path has moved since: if 7 was noted and setCurrentPath has made it 8, nothing is
// activated.
void Library::activateInitAfterPark(std::uint64_t generation, const LibraryEventContext& context)
{
    TreePathT init;
    {
        auto tree = lockTree();
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        // Another patch became current meanwhile: the owner's current patch is that one.
        if (_currentGeneration != generation || !_bCurrentRetired || _pRoot == nullptr)
            return;
        init = initEntryPath();
    }
    activate(init, withFlags(context, false, false));
}

void Library::settleCurrentPathLocked()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    if (_currentPath.empty() || _pRoot == nullptr)
        return;
    // Tested on a copy because isInTree may cut the path. Only a path still wholly in the tree is
    // written back; otherwise the init entry takes over and the part paths are emptied.
    TreePathT path = _currentPath;
    if (isInTree(path)) {
        _currentPath = std::move(path);
        return;
    }
    // Whatever removed the node should have moved the current path first.
    logError(std::runtime_error("The current patch left the library: the init patch entry is current."));
    _currentPath = initEntryPath();
    ++_currentGeneration;
    for (TreePathT& part : _partPaths)
        part.clear();
}

void Library::trimListenerPathsLocked()
{
    std::lock_guard<std::mutex> paths(_pathMapMutex);
    // addListener notes this count under the tree mutex and compares it under the path-map mutex.
    // Raising it with both held covers both reads: a path made at count 4 and about to be stored
    // at count 5 is made again.
    ++_listenerPathTrims;
    for (auto& entry : _listenerPaths) {
        TreePathT& path = entry.second;
        if (path.empty())
            continue;
        // A path that starts at another root shares nothing with the present tree, so its listener
        // is put at the present root, or left with an empty path if there is none.
        if (_pRoot == nullptr || path.step(0).pNode != _pRoot.get())
            path = _pRoot == nullptr ? TreePathT() : TreePathT(_pRoot.get());
        else
            path.trimToTree();
    }
}

// Moves only a node that has no file path and lies directly in a folder. A patch inside a bank
// keeps its place, since its parent is a file.
void Library::resortAfterRename(LibraryNode& node)
{
    if (!node.getPath().empty() || _pRoot == nullptr)
        return;
    auto tree = lockTree();
    TreePathT path(_pRoot.get());
    const LibraryNode* pWanted = &node;
    const bool bFound = path.search([pWanted](int phase, const TreePathT& at) {
        const LibraryNode* pLast = at.steps().back().pNode;
        if (phase == 1)
            return pLast->getKind() == LibraryNode::Folder || pLast->getKind() == LibraryNode::File;
        return pLast == pWanted;
    });
    if (!bFound || path.size() < 2 || path.step(path.size() - 2).pNode->getKind() != LibraryNode::Folder)
        return;
    // A step's index is that of the child the path enters next, so the step before the last gives
    // both the folder and the node's place in it. Moving one child can shift its siblings, hence
    // the stale marks that follow.
    static_cast<DirNode*>(path.step(path.size() - 2).pNode)->resortChildAt(path.step(path.size() - 2).index);
    markPathsStale();
}

// ---------------------------------------------------------------------------------------------
// Listeners

std::uintptr_t Library::keyOf(LibraryListener* pListener) const
{
    return reinterpret_cast<std::uintptr_t>(pListener);
}

// Throws for an unregistered listener instead of creating an entry. The caller holds the path-map
// mutex and must not use the reference after releasing it.
TreePathT& Library::entryOf(LibraryListener* pListener)
{
    const auto found = _listenerPaths.find(keyOf(pListener));
    if (found == _listenerPaths.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

// Registers the listener with a starting path: the root for kind 2, the part's path for kind 1,
// and the current path otherwise. A part index out of range or an empty part path also falls back
// to the current path. A failure is logged and gives an empty path.
TreePathT Library::addListener(LibraryListener* pListener, const LibraryEventContext& context)
{
    try {
        const int kind = pListener->getPathKind();
        // The path is made under the tree mutex and stored under the path-map mutex, which comes
        // later in the lock order than the listener set that a notified listener may hold: so the
        // tree mutex is let go in between, and a path whose nodes were retired meanwhile (a rescan's
        // new root, a folder scanned anew) is made again, never stored: once the retired nodes are
        // freed, the next view of the listener's path would read them.
        for (;;) {
            TreePathT path;
            std::uint64_t trims = 0;
            {
                std::unique_lock<std::mutex> tree(_treeMutex, std::defer_lock);
                if (!context.bTreeLocked && !holdsTreeHere())
                    tree.lock();
                trims = _listenerPathTrims;
                settleCurrentPathLocked();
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
                // Folders and files only: a part path's patch is its owner's to answer for.
                if (!path.empty() && !isInTree(path))
                    path = TreePathT(_pRoot.get());
            }
            std::unique_lock<std::mutex> listeners(_listenerMutex, std::defer_lock);
            if (!context.bInNotification && !isNotifyingHere())
                listeners.lock();
            // On a second round the listener is in the set already, and inserting it again changes
            // nothing.
            _listeners.insert(pListener);
            std::lock_guard<std::mutex> paths(_pathMapMutex);
            if (_listenerPathTrims != trims)
                continue;
            TreePathT& entry = _listenerPaths[keyOf(pListener)];
            entry = path;
            return entry;
        }
    } catch (const std::exception& e) {
        logError(e);
        return {};
    }
}

void Library::removeListener(LibraryListener* pListener, const LibraryEventContext& context)
{
    if (context.bInNotification)
        return;
    if (isNotifyingHere()) {
        // The set is being walked: the listener goes when the notification ends.
        _pendingRemovals.push_back(pListener);
        return;
    }
    // Taking this mutex waits for a notification running on another thread to end, so the listener
    // is not erased while that thread is still calling listeners.
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    {
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        _listenerPaths.erase(keyOf(pListener));
    }
    _listeners.erase(pListener);
}

// A listener not yet known is registered on the spot. The set's mutex is released before that,
// because addListener locks it itself.
TreePathT Library::getListenerPath(LibraryListener* pListener)
{
    try {
        bool bKnown = false;
        {
            std::unique_lock<std::mutex> listeners(_listenerMutex, std::defer_lock);
            if (!isNotifyingHere())
                listeners.lock();
            bKnown = _listeners.count(pListener) != 0;
        }
        if (!bKnown)
            return addListener(pListener, {});
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        return entryOf(pListener);
    } catch (const std::exception& e) {
        logError(e);
        return {};
    }
}

// A path of one step stands at the root and stays there. No event is sent for the move.
void Library::goUp(LibraryListener* pListener)
{
    try {
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        TreePathT& path = entryOf(pListener);
        if (path.size() >= 2)
            path.dropLast();
    } catch (const std::exception& e) {
        logError(e);
    }
}

TreePathT Library::goInto(LibraryListener* pListener, int index)
{
    try {
        // Pinned before the path is read, so none of its nodes is freed while it is walked; the
        // walk holds no library mutex, as a patch's parts are its owner's to answer for (the init
        // entry's included).
        Pin pin(*this);
        TreePathT path;
        {
            std::lock_guard<std::mutex> paths(_pathMapMutex);
            path = entryOf(pListener);
        }
        if (path.empty())
            return path;
        const TreePathT before = path;
        // An item with nothing inside is not entered.
        LibraryNode* pLast = path.lastNode();
        if (pLast == nullptr || pLast->getChildCount() == 0)
            return path;
        path.descendConst(index);
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        TreePathT& entry = entryOf(pListener);
        // A rescan or a removal re-derived the path meanwhile (its nodes may have left the tree):
        // the library's path stands, and the listener hears of it by the event that came with it.
        if (entry != before)
            return entry;
        entry = path;
        return path;
    } catch (const std::exception& e) {
        logError(e);
        // Leaving the try block has released its guards, so getListenerPath can lock the path-map
        // mutex here.
        return getListenerPath(pListener);
    }
}

// The tree mutex protects the node only until the return. A caller that goes on using the pointer
// needs a Pin taken beforehand, as in renameCurrentPatch.
LibraryNode* Library::currentNode()
{
    auto tree = lockTree();
    settleCurrentPathLocked();
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    return _currentPath.empty() ? nullptr : _currentPath.steps().back().pNode;
}

PatchBase* Library::getCurrentPatch()
{
    // Resolved with no library mutex held: the init entry asks the owner, which has a lock of its
    // own that comes before the library's.
    return patchOfNode(currentNode());
}

// Keeps two empty results apart: a null pointer means the current node is no patch or there is
// none, while nullopt means the init entry is current but the owner gave no init patch.
std::optional<PatchBase*> Library::tryGetCurrentPatch()
{
    LibraryNode* pNode = currentNode();
    if (dynamic_cast<InitPatchNode*>(pNode) == nullptr)
        return patchOfNode(pNode);
    PatchBase* pInit = _owner.tryGetInitPatch();
    if (pInit == nullptr)
        return std::nullopt;
    return pInit;
}

TreePathT Library::getCurrentPath()
{
    auto tree = lockTree();
    settleCurrentPathLocked();
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    return _currentPath;
}

void Library::renameCurrentPatch(const std::string& name)
{
    try {
        Pin pin(*this);
        PatchBase* pPatch = getCurrentPatch();
        if (pPatch == nullptr)
            return;
        pPatch->setName(name);
        // A patch without a file is ordered by its name: it moves to its new place (the current
        // path follows the node). One with a file keeps its place, which its file name decides.
        if (pPatch->getPath().empty()) {
            TreePathT path = getCurrentPath();
            if (LibraryNode* pNode = path.empty() ? nullptr : path.steps().back().pNode)
                resortAfterRename(*pNode);
        }
        notifyListeners(LibraryListener::Refresh, nullptr, {1, 0, 0, 0});
    } catch (const std::exception& e) {
        logError(e);
    }
}

// The path names the target folder on the way in and leads to the new bank on success. If it does
// not end at a folder in the tree, or insertChild gives a negative index, no event is sent.
void Library::addNewBank(TreePathT& path)
{
    try {
        std::unique_ptr<LibraryNode> pBank = makeNewBank();
        auto tree = lockTree();
        if (!isInTree(path))
            return;
        auto* pFolder = dynamic_cast<DirNode*>(path.steps().back().pNode);
        if (pFolder == nullptr)
            return;
        const int index = pFolder->insertChild(pBank, DirNode::s_takeLock);
        if (index < 0)
            return;
        // The tree mutex is held here and the context says so; otherwise notifyFolderChanged would
        // try to lock it a second time.
        notifyFolderChanged(*pFolder, {1, 0, 0, 1});
        path.markStale();
        path.descend(index);
    } catch (const std::exception& e) {
        logError(e);
    }
}

void Library::renamePart(int index, const std::string& name)
{
    try {
        Pin pin(*this);
        if (PatchBase* pPatch = getCurrentPatch())
            pPatch->setPartName(index, name);
        notifyListeners(LibraryListener::Refresh, nullptr, {1, 0, 0, 0});
    } catch (const std::exception& e) {
        logError(e);
    }
}

bool Library::extraFolderHasUnsavedChanges()
{
    auto tree = lockTree();
    return _pRoot != nullptr && _pRoot->extraFolderHasUnsavedChanges();
}

void Library::markPathsStale()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _currentPath.markStale();
    for (TreePathT& path : _partPaths)
        path.markStale();
}

// The caller holds the listener-set mutex. The first event goes to targets, a copy, so a listener
// may register another during the walk. Events queued by the listeners' calls then go to the whole
// set, oldest first.
void Library::deliverLocked(const std::vector<LibraryListener*>& targets, int type, LibraryNode* pNode,
                            const LibraryEventContext& inside)
{
    NotifyingScope scope(this, inside.bTreeLocked != 0);
    // Whatever ends the notification (a listener's exception included), no event or removal is
    // left for the next one.
    struct Leftovers
    {
        Library& library;
        ~Leftovers()
        {
            // Declared after scope, this object is destroyed before it, so the thread still counts
            // as notifying during the cleanup. Events left after 64 rounds are dropped here.
            library._pendingEvents.clear();
            for (LibraryListener* pGone : library._pendingRemovals) {
                std::lock_guard<std::mutex> paths(library._pathMapMutex);
                library._listenerPaths.erase(library.keyOf(pGone));
                library._listeners.erase(pGone);
            }
            library._pendingRemovals.clear();
        }
    } leftovers{*this};
    for (LibraryListener* pListener : targets)
        pListener->onLibraryEvent(type, pNode, inside);
    // Events caused by the listeners' calls follow, a bounded number of rounds (a listener that
    // answers every event with another would otherwise never let go).
    for (int round = 0; round < 64 && !_pendingEvents.empty(); ++round) {
        // Copied and taken out before the calls, because a listener's call may append to the
        // vector and move its elements.
        const PendingEvent event = _pendingEvents.front();
        _pendingEvents.erase(_pendingEvents.begin());
        // Taken anew for each event, so a listener registered during an earlier one hears the
        // later ones.
        const std::vector<LibraryListener*> all(_listeners.begin(), _listeners.end());
        for (LibraryListener* pListener : all)
            pListener->onLibraryEvent(event.type, event.pNode, event.context);
    }
}

void Library::sendToAll(int type, LibraryNode* pNode, const LibraryEventContext& context)
{
    const LibraryEventContext inside = withFlags(context, true, context.bTreeLocked != 0 || holdsTreeHere());
    if (isNotifyingHere()) {
        // This thread holds the listener-set mutex: the event follows the one being sent.
        _pendingEvents.push_back({type, pNode, inside});
        return;
    }
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    const std::vector<LibraryListener*> targets(_listeners.begin(), _listeners.end());
    deliverLocked(targets, type, pNode, inside);
}

// Caches are invalidated and paths marked stale even when the context is already inside a
// notification; only the event is left out then.
void Library::notifyListeners(int type, LibraryNode* pNode, const LibraryEventContext& context)
{
    if (_pRoot != nullptr)
        _pRoot->invalidateCaches();
    markPathsStale();
    if (context.bInNotification)
        return;
    sendToAll(type, pNode, context);
}

// Tells only listeners whose path ends exactly at this folder, so one viewing a subfolder hears
// nothing. Inside a notification the paths are marked stale but no event is queued, unlike in
// sendToAll.
void Library::notifyFolderChanged(DirNode& folder, const LibraryEventContext& context)
{
    if (!keepScanning())
        return;
    std::unique_lock<std::mutex> tree(_treeMutex, std::defer_lock);
    if (!context.bTreeLocked && !holdsTreeHere())
        tree.lock();
    markPathsStale();
    if (context.bInNotification || isNotifyingHere())
        return;
    // The tree mutex stays held through the delivery, whoever locked it, and the flag passes that
    // on so that a listener's calls do not lock it again.
    const LibraryEventContext inside = withFlags(context, true, true);
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    std::vector<LibraryListener*> viewing;
    {
        // Re-derived without entering a patch (the owner is not asked here); a path whose node
        // left the tree is cut back to what remains.
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        for (LibraryListener* pListener : _listeners) {
            const auto found = _listenerPaths.find(keyOf(pListener));
            if (found == _listenerPaths.end() || found->second.empty())
                continue;
            TreePathT& path = found->second;
            if (_pRoot == nullptr || path.step(0).pNode != _pRoot.get())
                path = TreePathT(_pRoot.get());
            else
                path.trimToTree();
            if (path.steps().back().pNode == &folder)
                viewing.push_back(pListener);
        }
    }
    deliverLocked(viewing, LibraryListener::FolderChanged, &folder, inside);
}

// A new choice raises the generation, so a waiting activateInitAfterPark gives way. It also clears
// _bCurrentRetired, which lets a later release free the nodes held back for the former patch.
void Library::setCurrentPath(const TreePathT& path, const LibraryEventContext& context)
{
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        _currentPath = path;
        ++_currentGeneration;
        _bCurrentRetired = false;
    }
    if (!context.bInNotification)
        sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
}

void Library::resetCurrentPath()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    if (_pRoot == nullptr)
        return;
    _currentPath = initEntryPath();
    ++_currentGeneration;
    // Locks _currentMutex again on the same thread, which works because the mutex is recursive.
    clearPartPaths();
}

// A patch with a file goes into the folder node of its directory if there is one, otherwise into
// the root, as does a patch without a file. The result is empty if there is no root, no patch, or
// the insertion gives a negative index.
TreePathT Library::addPatch(std::unique_ptr<PatchBase> pPatch, bool bActivate,
                            const LibraryEventContext& context)
{
    if (_pRoot == nullptr || pPatch == nullptr)
        return {};
    TreePathT target(_pRoot.get());
    if (!pPatch->getPath().empty()) {
        TreePathT found = findPathOfFile(pPatch->getPath().parent_path());
        if (!found.empty() && found.steps().back().pNode->getKind() == LibraryNode::Folder)
            target = found;
    }
    int index = -1;
    {
        auto tree = lockTree();
        // The pin of findPathOfFile ended with that call, so the folder may have left the tree
        // since; the root takes its place then.
        if (!isInTree(target))
            target = TreePathT(_pRoot.get());
        auto* pFolder = static_cast<DirNode*>(target.steps().back().pNode);
        std::unique_ptr<LibraryNode> pNode = std::move(pPatch);
        index = pFolder->insertChild(pNode, DirNode::s_takeLock);
        if (index < 0)
            return {};
        notifyFolderChanged(*pFolder, withFlags(context, false, true));
        target.markStale();
        target.descend(index);
    }
    if (bActivate)
        activate(target, context);
    return target;
}

// Locks the tree twice with the warning in between, which is sent without the tree mutex. A path
// of one step, the root itself, is refused, and so is a patch in a bank, whose parent is not a
// folder.
void Library::removeNode(const TreePathT& constPath)
{
    try {
        TreePathT path = constPath;
        {
            auto tree = lockTree();
            if (path.size() < 2 || !isInTree(path) ||
                path.step(path.size() - 2).pNode->getKind() != LibraryNode::Folder)
                return;
        }
        warnListenersInside(path);
        bool bParked = false;
        std::uint64_t generation = 0;
        std::vector<std::unique_ptr<LibraryNode>> gone;
        {
            auto tree = lockTree();
            // Looked up again: the tree may have changed while the listeners were warned.
            if (!isInTree(path))
                return;
            auto* pParent = static_cast<DirNode*>(path.step(path.size() - 2).pNode);
            // The node leaves its parent but lives on in _retired, so pointers to it stay valid
            // while the paths below are cut back and the listeners are told.
            bParked = retireLocked(pParent->takeChildAt(path.step(path.size() - 2).index));
            generation = currentGeneration();
            _pRoot->invalidateCaches();
            markPathsStale();
            // Comes before the event, so a listener that asks for its path while answering gets
            // one without the removed node.
            trimListenerPathsLocked();
            sendToAll(LibraryListener::FolderChanged, pParent, {1, 0, 1, 1});
            gone = releaseRetiredLocked();
        }
        if (bParked)
            activateInitAfterPark(generation, {1, 0, 0, 0});
    } catch (const std::exception& e) {
        logError(e);
    }
}

// A listener counts as inside when its path begins with the same nodes. For root, folder, bank, a
// listener at the bank or at a patch in it is warned, but one at the folder, with two steps, is
// not. Inside a notification no warning is sent.
void Library::warnListenersInside(const TreePathT& path)
{
    LibraryNode* pNode = path.steps().back().pNode;
    const LibraryEventContext leaving{1, 0, 1, 0};
    if (isNotifyingHere())
        return;
    std::lock_guard<std::mutex> listeners(_listenerMutex);
    std::vector<LibraryListener*> inside;
    {
        std::lock_guard<std::mutex> paths(_pathMapMutex);
        for (LibraryListener* pListener : _listeners) {
            const auto found = _listenerPaths.find(keyOf(pListener));
            if (found == _listenerPaths.end())
                continue;
            const TreePathT& tracked = found->second;
            bool bInside = tracked.size() >= path.size();
            for (int k = 0; bInside && k < path.size(); ++k)
                bInside = tracked.step(k).pNode == path.step(k).pNode;
            if (bInside)
                inside.push_back(pListener);
        }
    }
    deliverLocked(inside, LibraryListener::AboutToRemove, pNode, leaving);
}

// The pin protects the nodes only during the search. A caller that changes the tree through the
// result must test it with isInTree under the tree mutex, as addPatch does.
TreePathT Library::findPathOfFile(const fs::path& filePath)
{
    if (_pRoot == nullptr)
        return {};
    Pin pin(*this);
    return TreePathT(_pRoot.get()).findNode(filePath);
}

// The refresh works on copies with no library mutex held, since a patch's parts are its owner's to
// answer for, while the pin keeps the nodes from being freed.
void Library::refreshPartPaths()
{
    Pin pin(*this);
    std::vector<TreePathT> paths;
    {
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        paths = _partPaths;
    }
    for (TreePathT& path : paths)
        if (!path.empty())
            path.refreshLast();
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _partPaths = std::move(paths);
}

// Leads the current path, and those part paths that run through the same position, to the patch
// standing there now. Part paths with other ancestors or another length are left as they are.
void Library::reanchorPaths()
{
    Pin pin(*this);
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
        // Take root (index 3), bank (index 5), patch (index 2), part: patchStep is 1 and part is
        // 2. Two drops leave root and bank, descending by 5 reaches the patch now at that place,
        // and child 2 is entered if it has at least three parts, otherwise child 0.
        const int part = path.step(patchStep + 1).index;
        path.dropLast();
        path.dropLast();
        path.descend(path.step(patchStep).index);
        const int parts = path.lastNode()->getChildCount();
        path.descend(part >= 0 && part < parts ? part : 0);
    }
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _currentPath = std::move(currentPath);
    _partPaths = std::move(partPaths);
}

void Library::clearPartPaths()
{
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    for (TreePathT& path : _partPaths)
        path.clear();
}

// Gives -1 when the path is empty or stands at the root, where no parent step holds an index.
int Library::getCurrentIndexInParent()
{
    const TreePathT path = getCurrentPath();
    return path.size() < 2 ? -1 : path.step(path.size() - 2).index;
}

// Null also when the current patch lies directly in a folder, as the init entry does.
FileNode* Library::getCurrentBank()
{
    const TreePathT path = getCurrentPath();
    if (path.size() < 2)
        return nullptr;
    LibraryNode* pNode = path.step(path.size() - 2).pNode;
    return pNode->getKind() == LibraryNode::File ? static_cast<FileNode*>(pNode) : nullptr;
}

// Shortens its own copy, so the current path is not changed. Without a bank above the patch the
// result is empty.
TreePathT Library::getCurrentBankPath()
{
    TreePathT path = getCurrentPath();
    if (path.size() < 2 || path.step(path.size() - 2).pNode->getKind() != LibraryNode::File)
        return {};
    path.dropLast();
    return path;
}

}  // namespace Patch
