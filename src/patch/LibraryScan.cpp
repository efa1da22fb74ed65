/*
 * Builds the patch tree and keeps it in step with the user's patch folder on a worker thread.
 * rescan installs a new root and queues scanWorker, updatePath queues updateWorker, and both
 * workers change the folder through applyPatchFolderChange before they fulfil the caller's future.
 * While files are read, the scan calls back into getFileTypeFlags and makeNode, which give up once
 * the library is stopping. Folders are read before the tree mutex is taken, which is then held
 * just to hook them in.
 */
#include "patch/InitPatchNode.h"
#include "patch/Library.h"
#include "patch/PatchBase.h"
#include "patch/PathRelation.h"

#include <iostream>

namespace fs = std::filesystem;

namespace Patch {

namespace {

void logError(const std::exception& e)
{
    std::cerr << e.what() << '\n' << std::flush;
}

}  // namespace

int Library::getFileTypeFlags(const fs::path& extension)
{
    if (!keepScanning())
        return 0;
    // Relaxed order is enough, since the count is a progress figure and guards no other data.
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
    // The move above left _worker without a thread; assigning over a joinable std::thread would
    // end the program. The lambda is mutable because join changes the captured thread.
    _worker = std::thread([previous = std::move(previous), work = std::move(work)]() mutable {
        if (previous.joinable())
            previous.join();
        work();
    });
}

std::future<void> Library::rescan(const fs::path& rootPath, const fs::path& patchFolder)
{
    {
        std::lock_guard<std::mutex> tree(_treeMutex);
        try {
            _pRoot = std::make_unique<RootDirNode>(rootPath, std::make_unique<InitPatchNode>(_owner));
        } catch (const std::exception& e) {
            // The plug-in's folder cannot be listed: the library is the init patch alone.
            logError(e);
            _pRoot = std::make_unique<RootDirNode>(fs::path(), std::make_unique<InitPatchNode>(_owner));
        }
        // Taken inside the tree mutex, the same order stepItem uses. The old paths point into the
        // root just replaced, so they are reset before either lock is released.
        std::lock_guard<std::recursive_mutex> current(_currentMutex);
        _partPaths.assign(static_cast<std::size_t>(_owner.getMaxParts()), TreePathT());
        resetCurrentPath();
    }
    // A promise can only be moved, while std::function needs a copyable callable, so the promise
    // is shared and moved out when the work runs.
    auto pPromise = std::make_shared<std::promise<void>>();
    std::future<void> future = pPromise->get_future();
    startWorker([this, patchFolder, pPromise] { scanWorker(patchFolder, std::move(*pPromise)); });
    return future;
}

// Scans in two passes: the first, with a probe of the patch folder, is enough to release the
// caller's future, and the second reads on in the background. bPromised keeps a failure in the
// second pass from setting the promise twice, which would throw.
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
        _pRoot->resumeScan(*this, context);
    } catch (const std::exception& e) {
        logError(e);
    }
    // A scan that failed still answers: the host's programs are what was read.
    if (!bPromised)
        promise.set_value();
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
    // Reached after a failure or without a root too, so a caller waiting on the future is
    // released.
    promise.set_value();
}

void Library::applyPatchFolderChange(int code, ScanMode mode, const fs::path& newFolder,
                                     const fs::path& oldFolder, const LibraryEventContext& context)
{
    try {
        if (_pRoot == nullptr)
            return;
        const bool bExists = !newFolder.empty() && fs::exists(newFolder);
        if (code == 1) {
            if (!bExists)
                return;
            // The folder is built before the tree mutex is taken, so program calls are not held up
            // while the disk is read.
            auto pFolder = std::make_unique<DirNode>(newFolder, mode, *this, true, nullptr);
            std::lock_guard<std::mutex> tree(_treeMutex);
            _pRoot->setExtraFolder(std::move(pFolder), DirNode::s_takeLock);
            notifyFolderChanged(*_pRoot, withFlags(context, false, true));
            return;
        }
        if (!newFolder.empty() && !bExists)
            return;

        const PatchBase* pRemembered = nullptr;
        fs::path currentFile;
        if (code >= 2 && code <= 4) {
            const TreePathT current = getCurrentPath();
            // The last step with a path wins, so a patch without a path of its own is known by the
            // file of the bank that holds it.
            for (const auto& step : current.steps())
                if (!step.pNode->getPath().empty())
                    currentFile = step.pNode->getPath();
            // Decides whether the current patch outlives the change. With old folder /a and
            // current file /a/b/x, narrowing to /a/b keeps it, while narrowing to /a/c resets the
            // current path and activates what it then names. A current patch outside the old
            // folder is left alone.
            const int before = pathRelation(oldFolder, currentFile);
            if (before == PathsSame || before == FirstContainsSecond) {
                const int after = pathRelation(newFolder, currentFile);
                if (after == PathsSame || after == FirstContainsSecond) {
                    pRemembered = patchOfNode(const_cast<TreePathT&>(current).lastNode());
                    std::lock_guard<std::recursive_mutex> lock(_currentMutex);
                    // The nodes of this path are about to move, so it is emptied now and searched
                    // for again once the new folder is in place.
                    _currentPath.clear();
                } else {
                    resetCurrentPath();
                    activate(getCurrentPath(), withFlags(context, false, false));
                }
            }
            // Listeners browsing inside the previous patch folder start again from nothing.
            std::lock_guard<std::mutex> tree(_treeMutex);
            if (DirNode* pExtra = _pRoot->getExtraFolder()) {
                std::lock_guard<std::mutex> listeners(_listenerMutex);
                std::lock_guard<std::mutex> paths(_pathMapMutex);
                for (auto& [key, path] : _listenerPaths)
                    if (path.size() >= 2 && path.step(0).pNode == _pRoot.get() &&
                        path.step(1).pNode == pExtra)
                        path.clear();
            }
        }

        if (!newFolder.empty() && code >= 2 && code <= 4) {
            std::unique_ptr<DirNode> pFolder;
            std::unique_ptr<DirNode> pPrevious;
            // Widening and narrowing take the old folder out of the root to carry over what was
            // already read; a replacement reads the new folder afresh.
            if (code == 3 || code == 4) {
                std::lock_guard<std::mutex> tree(_treeMutex);
                pPrevious = _pRoot->takeExtraFolder();
            }
            if (code == 4 && pPrevious != nullptr) {
                pFolder = pPrevious->detachFolder(newFolder);
                std::lock_guard<std::mutex> tree(_treeMutex);
                // What narrowing leaves behind is destroyed under the tree mutex.
                pPrevious.reset();
            }
            if (code == 3 && pPrevious != nullptr)
                pPrevious->setExtraFolderFlag(false);
            // Also reached when narrowing found no folder to detach, which then falls back to a
            // new scan.
            if (pFolder == nullptr)
                pFolder = std::make_unique<DirNode>(newFolder, mode, *this, true,
                                                    code == 3 ? std::move(pPrevious) : nullptr);
            {
                std::lock_guard<std::mutex> tree(_treeMutex);
                _pRoot->setExtraFolder(std::move(pFolder), DirNode::s_takeLock);
            }
            if (pRemembered != nullptr) {
                TreePathT found(_pRoot.get());
                const bool bFound = found.search([&](int phase, const TreePathT& path) {
                    LibraryNode* pLast = path.steps().back().pNode;
                    // Phase 1 prunes the search to folders and files on the way to the current
                    // file. The root is let through unchecked, because the patch folder hangs
                    // below it without having to lie inside its path.
                    if (phase == 1) {
                        if (path.size() == 1)
                            return true;
                        const int relation = pathRelation(pLast->getPath(), currentFile);
                        return (pLast->getKind() == LibraryNode::Folder ||
                                pLast->getKind() == LibraryNode::File) &&
                               (relation == PathsSame || relation == FirstContainsSecond);
                    }
                    // Compares the patch object itself, not its name, so an equal patch elsewhere
                    // does not match.
                    return patchOfNode(pLast) == pRemembered;
                });
                if (bFound) {
                    setCurrentPath(found, withFlags(context, false, false));
                } else {
                    resetCurrentPath();
                    activate(getCurrentPath(), withFlags(context, false, false));
                }
            }
            notifyFolderChanged(*_pRoot, withFlags(context, false, false));
        } else if (!newFolder.empty() && code == 0) {
            _pRoot->rescanAll(*this, context);
        } else if (newFolder.empty()) {
            std::lock_guard<std::mutex> tree(_treeMutex);
            // Declared after the lock, so the folder is destroyed before the tree mutex is
            // released.
            std::unique_ptr<DirNode> pGone = _pRoot->takeExtraFolder();
        }
    } catch (const std::exception& e) {
        logError(e);
    }
}

}  // namespace Patch
