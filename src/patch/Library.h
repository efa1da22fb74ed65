#pragma once

#include "patch/DirNode.h"
#include "patch/LibraryListener.h"
#include "patch/LibraryOwner.h"
#include "patch/ScanSink.h"
#include "patch/TreePath.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
// enter the library. The tree mutex is held for every change of the tree's structure and for the
// program walks; the listener-set mutex for every notification (listeners are called holding it,
// on the thread that caused the event); the path-map mutex while listener paths are touched. Lock
// order: tree, then listener set, then path map; the tree mutex before any folder mutex. The
// owner's loads may wait for the GUI thread, so a patch is activated with no library mutex held,
// and no thread ever waits for the worker but the destructor: a new worker waits for the one before.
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

    // Scans. rescan builds a new root over `rootPath` and starts the first scan; the future is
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
    LibraryOwner& getOwner() { return _owner; }

protected:
    // Stops the scans and waits for the worker; every derived library calls it in its destructor,
    // since the worker reads files through the derived object.
    void stopWorker();

private:
    void sendToAll(int type, LibraryNode* pNode, const LibraryEventContext& context);
    std::uintptr_t keyOf(LibraryListener* pListener) const;
    TreePathT& entryOf(LibraryListener* pListener);
    void markPathsStale();
    void handleActivationFailure(const std::exception& e, TreePathT& path, int kind,
                                 const LibraryEventContext& context);
    void startWorker(std::function<void()> work);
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
    std::unordered_map<std::uintptr_t, TreePathT> _listenerPaths;
    std::mutex _treeMutex;
    std::mutex _listenerMutex;
    std::mutex _pathMapMutex;
    // The current path and part paths are changed by the thread that activates or edits; this
    // keeps a program call on another thread from reading them half made.
    std::recursive_mutex _currentMutex;
    std::thread _worker;
    std::atomic<bool> _bRunning{true};
    std::atomic<int> _scannedFiles{0};
};

}  // namespace Patch
