#include "patch/disk/PatchLog.h"
#include "patch/disk/PathRelation.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/Library.h"
#include "patch/model/PatchBase.h"

namespace fs = std::filesystem;

namespace Patch {

namespace {

void logError(const std::exception& e)
{
    PatchLog::line(e.what());
}

}  // namespace

int Library::getFileTypeFlags(const fs::path& extension)
{
    if (!keepScanning())
        return 0;
    _scannedFiles.fetch_add(1, std::memory_order_relaxed);
    return getFileTypeCode(extension);
}

std::unique_ptr<LibraryNode> Library::makeNode(const fs::path& path, bool bInRootFolder)
{
    return keepScanning() ? openFile(path, bInRootFolder) : nullptr;
}

void Library::startWorker(std::function<void()> work)
{
    // The new worker waits for the one before, so no caller ever waits for a worker (which may
    // itself be waiting for the caller's thread to load a patch).
    std::thread previous = std::move(_worker);
    _worker = std::thread([previous = std::move(previous), work = std::move(work)]() mutable {
        if (previous.joinable())
            previous.join();
        work();
    });
}

std::future<void> Library::rescan(const fs::path& rootPath, const fs::path& patchFolder)
{
    std::unique_ptr<RootDirNode> pRoot;
    try {
        pRoot = std::make_unique<RootDirNode>(rootPath, std::make_unique<InitPatchNode>(_owner));
    } catch (const std::exception& e) {
        // The plug-in's folder cannot be listed: the library is the init patch alone.
        logError(e);
        pRoot = std::make_unique<RootDirNode>(fs::path(), std::make_unique<InitPatchNode>(_owner));
    }
    auto pPromise = std::make_shared<std::promise<void>>();
    std::future<void> future = pPromise->get_future();
    // The first root goes in at once, as no worker has run yet. A later one goes in on the worker
    // once the worker before has finished: a scan still walking the previous root would otherwise
    // go on in a tree that may be freed under it, and only the worker replaces a root a worker reads.
    if (!_worker.joinable()) {
        replaceRoot(std::move(pRoot));
        startWorker([this, patchFolder, pPromise] { scanWorker(patchFolder, std::move(*pPromise)); });
        return future;
    }
    auto pNewRoot = std::make_shared<std::unique_ptr<RootDirNode>>(std::move(pRoot));
    startWorker([this, patchFolder, pPromise, pNewRoot] {
        replaceRoot(std::move(*pNewRoot));
        scanWorker(patchFolder, std::move(*pPromise));
    });
    return future;
}

void Library::replaceRoot(std::unique_ptr<RootDirNode> pRoot)
{
    const int maxParts = _owner.getMaxParts();
    auto tree = lockTree();
    std::unique_ptr<LibraryNode> pOld = std::move(_pRoot);
    _pRoot = std::move(pRoot);
    // The previous tree is retired: a load or walk on another thread may still hold it.
    retireLocked(std::move(pOld));
    std::lock_guard<std::recursive_mutex> current(_currentMutex);
    _partPaths.assign(static_cast<std::size_t>(maxParts), TreePathT());
    resetCurrentPath();
    trimListenerPathsLocked();
}

void Library::scanWorker(fs::path patchFolder, std::promise<void> promise)
{
    const LibraryEventContext context{0, 2, 0, 0};
    bool bPromised = false;
    try {
        _pRoot->resumeScan(*this, context);
        if (!patchFolder.empty())
            applyPatchFolderChange(1, ScanMode::Probe, patchFolder, {}, context);
        notifyListeners(LibraryListener::FolderChanged, _pRoot.get(), withFlags(context, false, false));
        promise.set_value();
        bPromised = true;
        _owner.programsChanged();
        _pRoot->resumeScan(*this, context);
    } catch (const std::exception& e) {
        logError(e);
    }
    // A scan that failed still answers: the host's programs are what was read.
    if (!bPromised)
        promise.set_value();
    _owner.programsChanged();
}

std::future<void> Library::updatePath(int code, const fs::path& newFolder, const fs::path& oldFolder)
{
    auto pPromise = std::make_shared<std::promise<void>>();
    std::future<void> future = pPromise->get_future();
    startWorker([this, code, newFolder, oldFolder, pPromise] {
        updateWorker(code, newFolder, oldFolder, std::move(*pPromise));
    });
    return future;
}

void Library::updateWorker(int code, fs::path newFolder, fs::path oldFolder, std::promise<void> promise)
{
    const LibraryEventContext context{1, 2, 0, 0};
    try {
        if (_pRoot != nullptr) {
            sendToAll(LibraryListener::UpdateStarted, _pRoot.get(), context);
            applyPatchFolderChange(code, ScanMode::Full, newFolder, oldFolder, context);
            sendToAll(LibraryListener::FolderChanged, _pRoot.get(), context);
        }
    } catch (const std::exception& e) {
        logError(e);
    }
    _owner.programsChanged();
    promise.set_value();
}

void Library::applyPatchFolderChange(int code, ScanMode mode, const fs::path& newFolder,
                                     const fs::path& /*oldFolder*/, const LibraryEventContext& context)
{
    // The previous folder is known by its node in the tree, not by its path.
    try {
        if (_pRoot == nullptr)
            return;
        const bool bExists = !newFolder.empty() && fs::exists(newFolder);
        if ((code == 1 || !newFolder.empty()) && !bExists)
            return;
        if (code == 0 && !newFolder.empty()) {
            _pRoot->rescanAll(*this, context);
            return;
        }
        // A narrowed or widened folder reuses the previous one's nodes, so it is taken out of the
        // tree before the new one is read; a mounted or replacing one is read first.
        const bool bReuse = (code == 3 || code == 4) && !newFolder.empty();
        std::unique_ptr<DirNode> pPrevious;
        // The current patch when it left the tree with the previous folder: found again in the new
        // one, it stays current; else the init patch is loaded once the folder is replaced.
        const LibraryNode* pParked = nullptr;
        fs::path parkedFile;
        bool bParked = false;
        bool bRestored = false;
        std::uint64_t generation = 0;
        const auto takePrevious = [&] {
            {
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                TreePathT path = _currentPath;
                if (!path.empty()) {
                    pParked = path.steps().back().pNode;
                    for (const auto& step : path.steps())
                        if (!step.pNode->getPath().empty())
                            parkedFile = step.pNode->getPath();
                }
            }
            pPrevious = _pRoot->takeExtraFolder();
            bParked = parkCurrentIfInsideLocked(pPrevious.get());
            generation = currentGeneration();
            trimListenerPathsLocked();
        };
        if (bReuse) {
            std::lock_guard<std::mutex> tree(_treeMutex);
            takePrevious();
        }

        std::unique_ptr<DirNode> pFolder;
        if (!newFolder.empty()) {
            if (code == 4 && pPrevious != nullptr)
                pFolder = pPrevious->detachFolder(newFolder);
            if (code == 3 && pPrevious != nullptr)
                pPrevious->setExtraFolderFlag(false);
            if (pFolder == nullptr)
                pFolder =
                    std::make_unique<DirNode>(newFolder, mode, *this, true,
                                              code == 3 ? std::move(pPrevious) : std::unique_ptr<DirNode>());
        }

        std::vector<std::unique_ptr<LibraryNode>> gone;
        {
            std::lock_guard<std::mutex> tree(_treeMutex);
            if (!bReuse)
                takePrevious();
            if (pFolder != nullptr)
                _pRoot->setExtraFolder(std::move(pFolder), DirNode::s_takeLock);
            // What the new folder did not take over is retired: another thread may still hold it.
            bParked = retireLocked(std::move(pPrevious)) || bParked;
            if (bParked && pParked != nullptr) {
                std::lock_guard<std::recursive_mutex> current(_currentMutex);
                if (_bCurrentRetired && _currentGeneration == generation) {
                    TreePathT found(_pRoot.get());
                    const bool bFound = found.search([&](int phase, const TreePathT& path) {
                        const LibraryNode* pLast = path.steps().back().pNode;
                        if (phase == 1) {
                            if (path.size() == 1)
                                return true;
                            const int relation = pathRelation(pLast->getPath(), parkedFile);
                            return (pLast->getKind() == LibraryNode::Folder ||
                                    pLast->getKind() == LibraryNode::File) &&
                                   (relation == PathsSame || relation == FirstContainsSecond);
                        }
                        return pLast == pParked;
                    });
                    if (bFound) {
                        bRestored = true;
                        _currentPath = found;
                        ++_currentGeneration;
                        _bCurrentRetired = false;
                        bParked = false;
                    }
                }
            }
            trimListenerPathsLocked();
            if (!bParked)
                gone = releaseRetiredLocked();
        }
        if (bParked)
            activateInitAfterPark(generation, withFlags(context, false, false));
        notifyFolderChanged(*_pRoot, withFlags(context, false, false));
        if (bRestored)
            sendToAll(LibraryListener::Refresh, nullptr, withFlags(context, true, false));
        std::vector<std::unique_ptr<LibraryNode>> rest;
        {
            std::lock_guard<std::mutex> tree(_treeMutex);
            rest = releaseRetiredLocked();
        }
    } catch (const std::exception& e) {
        logError(e);
    }
}

}  // namespace Patch
