#pragma once

#include "patch/library/DirNode.h"
#include "patch/library/LibraryListener.h"
#include "patch/library/LibraryOwner.h"
#include "patch/library/ScanSink.h"
#include "patch/library/TreePath.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Patch {

class FileNode;
class PatchBase;

// The patch library: the tree of the plug-in's folder and the user's patch folder, the paths that
// name the current patch and the items loaded into the part slots, the listeners with the path each
// follows, and the one worker thread that scans. The host's programs are its patches in tree order.
//
// Threads: the host's GUI thread, its other threads (program and chunk calls) and the worker all
// enter the library. Lock order (each mutex only after those before it):
//   the owner's lock (the patch state's) > tree > listener set > path map > current > folder.
// The tree mutex is held for every change of the tree's structure, for the program walks and while
// the tracked paths are re-derived; the listener-set mutex for every notification (listeners are
// called holding it, on the thread that caused the event, and a library call they make on that
// thread neither takes it again nor notifies at once: its events follow the one being sent); the
// path-map mutex while listener paths are touched; the current mutex while the current path and
// the part paths are read or set.
//
// The owner is never called holding a library mutex: its loads may wait for the GUI thread, and
// its lock comes first. So the paths are re-derived under the tree mutex without entering a patch
// (the init entry's parts are the owner's), a patch is activated with no library mutex held, and
// no thread ever waits for the worker but the destructor: a new worker waits for the one before.
//
// Nodes that leave the tree while another thread may load or walk them are retired, not freed:
// an activation (or a walk) pins the tree's nodes, and the retired ones are freed once nothing
// is pinned and the owner's current patch is none of them. When the current patch leaves the tree
// the current path moves to the init entry at once and the init patch is loaded afterwards, so
// the current path never names a node that left the tree.
class Library : public ScanSink
{
public:
    // Programs beyond this are not numbered for the host.
    static constexpr int s_maxPrograms = 256;

    explicit Library(LibraryOwner& owner);
    ~Library() override;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Listeners.
    TreePathT addListener(LibraryListener* pListener, const LibraryEventContext& context);
    void removeListener(LibraryListener* pListener, const LibraryEventContext& context);
    TreePathT getListenerPath(LibraryListener* pListener);
    void goUp(LibraryListener* pListener);
    TreePathT goInto(LibraryListener* pListener, int index);

    PatchBase* getCurrentPatch();
    // As getCurrentPatch without waiting for the owner: no answer while the init entry is current
    // and another thread holds the owner's lock (a host's patch change), so that the GUI thread
    // can read the current name without waiting for it.
    std::optional<PatchBase*> tryGetCurrentPatch();
    TreePathT getCurrentPath();
    void renameCurrentPatch(const std::string& name);
    void renamePart(int index, const std::string& name);
    bool extraFolderHasUnsavedChanges();

    void notifyListeners(int type, LibraryNode* pNode, const LibraryEventContext& context);
    // Event 3 to the listeners viewing `folder`; takes the tree mutex unless the context says the
    // caller holds it.
    void notifyFolderChanged(DirNode& folder, const LibraryEventContext& context) override;
    void setCurrentPath(const TreePathT& path, const LibraryEventContext& context);
    void resetCurrentPath();
    // Puts a patch into the folder of its file (the root for one without a file), then loads it when
    // asked; answers the path of the new node, empty when the folder held an equal one (the node is
    // then destroyed).
    TreePathT addPatch(std::unique_ptr<PatchBase> pPatch, bool bActivate, const LibraryEventContext& context);
    // Patches restored from the host's chunks: one restored again unchanged is found where it is
    // (empty when none is), and of those not current only the newest s_maxRestoredPatches stay,
    // the changed ones before the unchanged, so hosts that restore often (undo, preset browsers)
    // do not grow the library without end.
    static constexpr int s_maxRestoredPatches = 16;
    TreePathT findRestoredPatch(const std::string& text);
    void trimRestoredPatches();
    // Puts a new empty bank into the folder the path ends at and moves the path onto it; nothing
    // when the path ends elsewhere.
    void addNewBank(TreePathT& path);
    void removeNode(const TreePathT& path);
    TreePathT findPathOfFile(const std::filesystem::path& filePath);
    // After the parts of the current patch changed: every part path names what now stands at its
    // position.
    void refreshPartPaths();
    // After the current patch's node was replaced in place (a saved bank): the current path and the
    // part paths into the same patch name the new node and its parts.
    void reanchorPaths();
    // Event 2 to every listener whose path runs through the node at the end of `path`, which is
    // about to leave its place.
    void warnListenersInside(const TreePathT& path);
    void clearPartPaths();
    int getCurrentIndexInParent();
    FileNode* getCurrentBank();
    TreePathT getCurrentBankPath();

    // Activation and host programs.
    void activate(TreePathT path, const LibraryEventContext& context);
    void activateItem(LibraryListener* pListener, const TreePathT& path, bool bInNotification);
    void activateForEditor(const TreePathT& path);
    void stepItem(LibraryListener* pListener, int direction, bool bInNotification);
    int programCount();
    // Moves a path of the root alone to program n.
    bool seekNthPatch(TreePathT& path, int n);
    std::string programName(int n);
    void selectProgram(int n, const LibraryEventContext& context);
    int currentProgramIndex();

    // Scans. rescan builds a new root over `rootPath`, which the worker puts in place of the
    // previous one once the scans before are done, and starts the first scan; the future is
    // ready once the root and a first look at the patch folder are in the tree (the rest of the
    // patch folder follows in the background). A folder that cannot be listed leaves the root with
    // the init entry alone, and a log line.
    std::future<void> rescan(const std::filesystem::path& rootPath, const std::filesystem::path& patchFolder);
    // Change codes: 0 same folder (rescan), 1 mount, 2 replace, 3 widen, 4 narrow; an empty new
    // folder unmounts.
    std::future<void> updatePath(int code, const std::filesystem::path& newFolder,
                                 const std::filesystem::path& oldFolder);
    void applyPatchFolderChange(int code, ScanMode mode, const std::filesystem::path& newFolder,
                                const std::filesystem::path& oldFolder, const LibraryEventContext& context);
    // Files seen by the scans so far: a progress figure for long scans.
    int getScannedFileCount() const { return _scannedFiles.load(std::memory_order_relaxed); }

    // ScanSink.
    bool keepScanning() const override { return _bRunning.load(std::memory_order_acquire); }
    int getFileTypeFlags(const std::filesystem::path& extension) override;
    std::unique_ptr<LibraryNode> makeNode(const std::filesystem::path& path, bool bInRootFolder) override;
    std::mutex& getTreeMutex() override { return _treeMutex; }

    // What a file of the library is, by its extension; and the node read from it.
    virtual int getFileTypeCode(const std::filesystem::path& extension) const = 0;
    virtual std::unique_ptr<LibraryNode> openFile(const std::filesystem::path& path, bool bInRootFolder) = 0;
    virtual std::unique_ptr<LibraryNode> makeNewBank() const = 0;

    RootDirNode* getRoot() { return _pRoot.get(); }
    // After a node's name changed: a node ordered by its name (one without a file) takes its new
    // place in its folder; the tracked paths follow it.
    void resortAfterRename(LibraryNode& node);
    // Keeps the tree's nodes from being freed while it lives (a walk made without the tree mutex).
    class Pin
    {
    public:
        explicit Pin(Library& library);
        ~Pin();
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        Library& _library;
    };
    LibraryOwner& getOwner() { return _owner; }

protected:
    // Stops the scans and waits for the worker; every derived library calls it in its destructor,
    // since the worker reads files through the derived object.
    void stopWorker();

private:
    struct PendingEvent
    {
        int type;
        LibraryNode* pNode;
        LibraryEventContext context;
    };
    void sendToAll(int type, LibraryNode* pNode, const LibraryEventContext& context);
    // Listener-set mutex held: the event to the targets, then the events their calls caused (to
    // every listener), then the removals they asked for.
    void deliverLocked(const std::vector<LibraryListener*>& targets, int type, LibraryNode* pNode,
                       const LibraryEventContext& inside);
    // Whether this thread is inside a notification of this library (holding the listener-set
    // mutex), and whether it holds the tree mutex there.
    bool isNotifyingHere() const;
    bool holdsTreeHere() const;
    std::unique_lock<std::mutex> lockTree();
    std::uintptr_t keyOf(LibraryListener* pListener) const;
    TreePathT& entryOf(LibraryListener* pListener);
    void markPathsStale();
    // Tree mutex held: whether the path runs from the root through nodes in the tree (patches'
    // parts not checked); re-derives its indices.
    bool isInTree(TreePathT& path) const;
    // Tree mutex held: the current path re-derived; one that left the tree moves to the init entry.
    void settleCurrentPathLocked();
    // The current path's last node, settled; the caller keeps it from being freed (a pin).
    LibraryNode* currentNode();
    TreePathT initEntryPath() const;
    // Tree mutex held: the node, out of the tree, is kept until nothing can use it; true when the
    // current patch was in it (the current path then names the init entry, whose patch the caller
    // loads once the mutex is released).
    bool retireLocked(std::unique_ptr<LibraryNode> pNode);
    bool parkCurrentIfInsideLocked(const LibraryNode* pGone);
    // Tree mutex held: frees the retired nodes when nothing is pinned and the owner's current patch
    // is in the tree; the caller destroys what it gets after releasing the mutex.
    std::vector<std::unique_ptr<LibraryNode>> releaseRetiredLocked();
    void unpin();
    // Loads the init patch after the current patch left the tree, unless another patch was made
    // current since `generation`.
    void activateInitAfterPark(std::uint64_t generation, const LibraryEventContext& context);
    std::uint64_t currentGeneration();
    // Tree mutex held: every listener path re-derived, cut where its node left the tree.
    void trimListenerPathsLocked();
    void handleActivationFailure(const std::exception& e, TreePathT& path, int kind,
                                 const LibraryEventContext& context);
    void startWorker(std::function<void()> work);
    // The worker's: the new root in place of the previous one, which is retired.
    void replaceRoot(std::unique_ptr<RootDirNode> pRoot);
    void scanWorker(std::filesystem::path patchFolder, std::promise<void> promise);
    void updateWorker(int code, std::filesystem::path newFolder, std::filesystem::path oldFolder,
                      std::promise<void> promise);
    LibraryEventContext withFlags(const LibraryEventContext& context, bool bInNotification,
                                  bool bTreeLocked) const;

    LibraryOwner& _owner;
    std::unique_ptr<RootDirNode> _pRoot;
    TreePathT _currentPath;
    std::vector<TreePathT> _partPaths;
    std::unordered_set<LibraryListener*> _listeners;
    // One path for each listener (kept by its address).
    std::unordered_map<std::uintptr_t, TreePathT> _listenerPaths;
    // Events a listener's call caused while it was being notified: sent after the one in hand.
    std::vector<PendingEvent> _pendingEvents;
    // Listeners that left while they were being notified: removed once the notification ends.
    std::vector<LibraryListener*> _pendingRemovals;
    // The lock order: tree > listener set > path map > current > any folder mutex (the owner's
    // lock before all of them).
    std::mutex _treeMutex;
    std::mutex _listenerMutex;
    std::mutex _pathMapMutex;
    // The current path and part paths are changed by the thread that activates or edits; this
    // keeps a program call on another thread from reading them half made.
    std::recursive_mutex _currentMutex;
    // Counts the trims of the listener paths (trimListenerPathsLocked), written under the tree and
    // path-map mutexes, read under either: a path made before a trim may name retired nodes.
    std::uint64_t _listenerPathTrims = 0;
    // Under the tree mutex.
    std::vector<std::unique_ptr<LibraryNode>> _retired;
    int _pins = 0;
    // Under the current mutex: the owner's current patch may be a retired node (its path left the
    // tree and the init patch is not loaded yet); the count of current-path changes.
    bool _bCurrentRetired = false;
    std::uint64_t _currentGeneration = 0;
    std::thread _worker;
    std::atomic<bool> _bRunning{true};
    std::atomic<int> _scannedFiles{0};
};

}  // namespace Patch
