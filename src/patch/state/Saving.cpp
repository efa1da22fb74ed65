// Saving patches and banks: where they are written (in place, or to a file chosen in the save
// dialog), baking unsaved edits into the texts, asking before a loaded patch with edits is
// overwritten, and keeping the library tree in step with the files. Every file is written whole or
// not at all (SafeFileWrite); a save that fails is shown to the user and changes nothing.

#include "patch/state/PatchStateManager.h"

#include "patch/disk/PathRelation.h"
#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SaveLock.h"
#include "patch/disk/ShownFileName.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/BakePatch.h"
#include "patch/model/Bank.h"
#include "patch/model/Patch.h"
#include "patch/state/EditorFileCommands.h"
#include "synth/Engine.h"

namespace fs = std::filesystem;

namespace Patch {

namespace {

constexpr const char* s_overwriteQuestion =
    "This patch is loaded and has edits which will be lost if you overwrite it.\n\n"
    "Are you sure you want to overwrite it?";

const LibraryEventContext s_editor{1, 0, 0, 0};
const LibraryEventContext s_editorTreeLocked{1, 0, 0, 1};
const LibraryEventContext s_editorInNotification{1, 0, 1, 0};

// Where a save dialog starts: the folder nearest the end of the path, or the patch folder in place
// of the library's root.
fs::path startingFolder(TreePathT path, const fs::path& patchFolder)
{
    while (path.size() > 1 && path.steps().back().pNode->getKind() != LibraryNode::Folder)
        path.dropLast();
    if (path.size() == 1 && !patchFolder.empty())
        return patchFolder;
    return path.steps().back().pNode->getPath();
}

// The library's folder that shows `directory`, where a saved file moves when that is not the
// folder it sits in now; empty when it stays (already there, or shown nowhere as a folder).
TreePathT folderShowing(PatchLibrary& library, const DirNode& folder, const fs::path& directory)
{
    if (pathRelation(directory, folder.getPath()) == 1)
        return {};
    TreePathT target = library.findPathOfFile(directory);
    if (!target.empty() && target.steps().back().pNode->getKind() != LibraryNode::Folder)
        return {};
    return target;
}

// A node that now has a file: the folder it sits in, its index there, and where it moves: the
// folder at `target`, or its own when `target` is empty. Listeners inside the node hear that it
// leaves when it moves.
struct FileMove
{
    DirNode* pFolder;
    int index;
    TreePathT target;
    DirNode* pTarget;
};

FileMove planFileMove(PatchLibrary& library, const TreePathT& path, const fs::path& directory)
{
    const TreePathT::Step& parent = path.step(path.size() - 2);
    auto* pFolder = static_cast<DirNode*>(parent.pNode);
    TreePathT target = folderShowing(library, *pFolder, directory);
    auto* pTarget = target.empty() ? pFolder : static_cast<DirNode*>(target.steps().back().pNode);
    if (pTarget != pFolder)
        library.warnListenersInside(path);
    return {pFolder, parent.index, std::move(target), pTarget};
}

// The path of a node taken from the end of `path` and inserted at `newIndex` of the folder at
// `target` (of its own folder again when `target` is empty).
TreePathT pathAfterMove(const TreePathT& path, const TreePathT& target, int newIndex)
{
    TreePathT moved = target.empty() ? path : target;
    if (target.empty())
        moved.dropLast();
    moved.descend(newIndex);
    return moved;
}

}  // namespace

fs::path PatchStateManager::getBrowseFolder() const
{
    if (!_browseFolder.empty())
        return _browseFolder;
    if (!_settings.getPatchFolder().empty())
        return _settings.getPatchFolder();
    return _libraryRoot;
}

bool PatchStateManager::currentBankNeedsSave()
{
    StateLock lock(*this);
    start({1, false});
    drainEdits();
    const FileNode* pBank = _pLibrary->getCurrentBank();
    return pBank != nullptr && !pBank->isLocked() && pBank->hasUnsavedChanges();
}

bool PatchStateManager::currentPatchNeedsSave()
{
    StateLock lock(*this);
    start({1, false});
    drainEdits();
    return _pCurrent->needsSave();
}

fs::path PatchStateManager::saveAsking(const SaveAttempt& attempt)
{
    SaveAnswers answers;
    // The lock of the file the attempt writes: another process's save of it may hold it for some
    // seconds, and a host call that needs the mutex must not wait that long.
    std::unique_ptr<SaveLock> pFileLock;
    // What the turn that asked for the write left to show: shown once the file's lock is let go.
    Deferred held;
    // A question is asked at most once each, the lock once more when the file to save changed
    // while the lock was waited for, and the file is written once between two turns.
    for (int round = 0; round < 7; ++round) {
        SaveQuestion question;
        fs::path saved;
        bool bLeft = false;
        Deferred deferred;
        {
            StateLock lock(*this);
            start({1, false});
            try {
                saved = attempt(answers, question);
            } catch (const std::exception& e) {
                // The bank or patch left the library while the user was asked.
                warn(e.what());
                bLeft = true;
            }
            deferred = takeDeferred();
        }
        held.messages.insert(held.messages.end(), deferred.messages.begin(), deferred.messages.end());
        held.actions.insert(held.actions.end(), deferred.actions.begin(), deferred.actions.end());
        if (question.kind == SaveQuestion::Write) {
            // Under the file's lock, so that no other save of it comes between its bytes and its
            // stamp; without the mutex, so that no host call waits for the disk.
            FileWriteResult result = FileNode::writeSaveText(question.write, *_pWriter);
            if (result) {
                answers.bWritten = true;
                answers.written = std::move(question.write);
                answers.pWritten = question.pWriting;
                continue;
            }
            pFileLock.reset();
            runDeferred(std::exchange(held, {}));
            warn(result.failure);
            return {};
        }
        // Let go before anything is shown: a message box never holds another save up.
        pFileLock.reset();
        runDeferred(std::exchange(held, {}));
        if (bLeft)
            return {};
        if (question.kind == SaveQuestion::Lock) {
            if (_saveLockWatch)
                _saveLockWatch(false);
            pFileLock = std::make_unique<SaveLock>(question.target);
            if (_saveLockWatch)
                _saveLockWatch(true);
            if (FileWriteResult refused = refusalOfSaveLock(question.target, *pFileLock); !refused) {
                pFileLock.reset();
                warn(refused.failure);
                return {};
            }
            continue;
        }
        if (question.kind == SaveQuestion::None || _pFileCommands == nullptr)
            return saved;
        if (question.kind == SaveQuestion::File) {
            answers.chosen =
                _pFileCommands->saveFileDialog(question.folder, question.name, question.extension);
            if (answers.chosen.empty())
                return {};
        } else {
            if (_pFileCommands->messageBox(s_overwriteQuestion, EditorFileCommands::OkCancel) ==
                EditorFileCommands::Cancel)
                return {};
            answers.bOverwriteConfirmed = true;
        }
    }
    return {};
}

// Whether the attempt may write `target` now, holding its save lock; else it asks for the lock,
// which saveAsking waits for with the mutex released.
bool PatchStateManager::holdsSaveLockOf(const fs::path& target, SaveQuestion& question)
{
    if (SaveLock::isTakenOnThisThread(target))
        return true;
    question = {};
    question.kind = SaveQuestion::Lock;
    question.target = target;
    return false;
}

bool PatchStateManager::saveCurrentBank()
{
    // The bank that was current when the save began, on every turn: the host may choose a program
    // elsewhere while the file is written.
    TreePathT path;
    return !saveAsking([&](const SaveAnswers& answers, SaveQuestion& question) -> fs::path {
                if (path.empty())
                    path = _pLibrary->getCurrentBankPath();
                else
                    path.markStale();
                if (path.empty() || path.steps().back().pNode->getKind() != LibraryNode::File)
                    return {};
                return saveBankLocked(path, answers, question);
            }).empty();
}

bool PatchStateManager::saveCurrentPatch()
{
    return !saveAsking([this](const SaveAnswers& answers, SaveQuestion& question) -> fs::path {
                TreePathT path = _pLibrary->getCurrentPath();
                if (path.empty() || patchOfNode(path.steps().back().pNode) != _pCurrent)
                    return {};
                return savePatchLocked(path, answers, question);
            }).empty();
}

void PatchStateManager::copyToNewPatch()
{
    StateLock lock(*this);
    start({1, false});
    drainEdits();
    auto pCopy = std::make_unique<Patch>(_engine.getParams(), *_pCurrent, true, false);
    _pLibrary->addPatch(std::move(pCopy), true, s_editorInNotification);
}

fs::path PatchStateManager::saveBank(const TreePathT& path)
{
    return saveAsking([&](const SaveAnswers& answers, SaveQuestion& question) {
        TreePathT again = path;
        again.markStale();
        return saveBankLocked(again, answers, question);
    });
}

fs::path PatchStateManager::savePatch(const TreePathT& path)
{
    return saveAsking([&](const SaveAnswers& answers, SaveQuestion& question) {
        TreePathT again = path;
        again.markStale();
        return savePatchLocked(again, answers, question);
    });
}

fs::path PatchStateManager::saveBankLocked(TreePathT path, const SaveAnswers& answers, SaveQuestion& question)
{
    drainEdits();
    if (path.size() < 2)
        return {};
    auto* pBank = dynamic_cast<Bank*>(path.lastNode());
    if (pBank == nullptr)
        return {};
    if (pBank->isLocked()) {
        warn(pBank->canSave());
        return {};
    }

    PatchLibrary& library = *_pLibrary;
    const bool bCurrentBank = library.getCurrentBank() == pBank;
    const int currentIndex = bCurrentBank ? library.getCurrentIndexInParent() : -1;
    const bool bNew = pBank->getPath().empty();
    if (bNew) {
        if (_pFileCommands == nullptr)
            return {};
        if (answers.chosen.empty()) {
            question = {SaveQuestion::File, startingFolder(path, _settings.getPatchFolder()),
                        pBank->getName(), pBank->getExtension()};
            return {};
        }
        const fs::path chosen = answers.chosen;
        // Two nodes for one file would each overwrite the other's patches.
        if (!library.findPathOfFile(chosen).empty()) {
            warn("\"" + shownFileNameOf(chosen) +
                 "\" is open in the library already: save the bank under another name.");
            return {};
        }
        if (!holdsSaveLockOf(chosen, question))
            return {};
        pBank->setPath(chosen);
    } else if (!holdsSaveLockOf(pBank->getPath(), question)) {
        return {};
    }

    // A current patch with edits is written with the live values, as a fresh patch that takes its
    // place (and stays current) once the file holds it.
    std::unique_ptr<PatchBase> pFresh;
    if (bCurrentBank && currentIndex >= 0 && !_pCurrent->canWriteAsIs())
        pFresh = std::make_unique<Patch>(_engine.getParams(), pBank->getPatch(currentIndex), false, false);

    if (!answers.bWritten) {
        // The bytes now; the file is written with the mutex released, then this runs again.
        FileWriteResult result;
        try {
            result = pBank->prepareSave(question.write, currentIndex, &pFresh);
        } catch (const std::exception& e) {
            // A patch that cannot be baked (its text is damaged) stops the save before anything
            // is written.
            result.failure = e.what();
        }
        if (bNew)
            pBank->setPath({});
        if (!result) {
            warn(result.failure);
            return {};
        }
        question.kind = SaveQuestion::Write;
        question.pWriting = pBank;
        return {};
    }
    // The file holds the bytes made on the last turn. The bank takes the new file's stamp, and
    // counts as saved unless the host changed it meanwhile (a program renamed, an edit reached it).
    if (pBank != answers.pWritten)
        return answers.written.path;
    bool bSaved = false;
    try {
        bSaved = pBank->finishSave(answers.written, currentIndex, &pFresh);
    } catch (const std::exception&) {
        // A patch that cannot be baked now came in meanwhile: it waits for the next save.
    }
    if (bSaved && pFresh != nullptr) {
        // pFresh holds the patch it replaced.
        pFresh->setCurrent(false);
        _pCurrent = &pBank->getPatch(currentIndex);
        _pCurrent->setCurrent(true);
        _bShownEdited.store(false, std::memory_order_relaxed);
        library.reanchorPaths();
        pFresh.reset();
    }

    if (bNew && path.step(path.size() - 2).pNode->getKind() == LibraryNode::Folder)
        placeSavedBank(path, *pBank, bCurrentBank, currentIndex);
    else
        library.notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
    return pBank->getPath();
}

// A bank saved for the first time now has a file: it takes its place among the folder's files,
// or moves to the folder of its file when the library shows that folder elsewhere.
void PatchStateManager::placeSavedBank(TreePathT& path, FileNode& bank, bool bCurrentBank, int currentIndex)
{
    PatchLibrary& library = *_pLibrary;
    auto [pFolder, index, target, pTarget] = planFileMove(library, path, bank.getPath().parent_path());
    std::lock_guard<std::mutex> tree(library.getTreeMutex());
    std::unique_ptr<LibraryNode> pNode = pFolder->takeChildAt(index);
    int newIndex = pTarget->insertChild(pNode, DirNode::s_takeLock);
    if (newIndex < 0) {
        // An equal node is there (refused above for the file itself): the bank stays where it was.
        pTarget = pFolder;
        target = {};
        newIndex = pFolder->insertChild(pNode, DirNode::s_takeLock);
    }
    if (pTarget != pFolder || newIndex != index) {
        path = pathAfterMove(path, target, newIndex);
        if (bCurrentBank) {
            TreePathT current = path;
            current.descend(currentIndex);
            library.setCurrentPath(current, s_editorInNotification);
            library.clearPartPaths();
        }
    }
    library.notifyFolderChanged(*pFolder, s_editorTreeLocked);
    if (pTarget != pFolder)
        library.notifyFolderChanged(*pTarget, s_editorTreeLocked);
    library.notifyListeners(LibraryListener::Refresh, nullptr, s_editorTreeLocked);
}

fs::path PatchStateManager::savePatchLocked(TreePathT path, const SaveAnswers& answers,
                                            SaveQuestion& question)
{
    drainEdits();
    if (path.size() < 2)
        return {};
    PatchBase* pPatch = patchOfNode(path.lastNode());
    if (pPatch == nullptr)
        return {};
    PatchLibrary& library = *_pLibrary;
    auto* pNative = dynamic_cast<Patch*>(pPatch);
    const bool bInFolder = path.step(path.size() - 2).pNode->getKind() == LibraryNode::Folder;
    const bool bCurrent = pPatch == _pCurrent;

    PatchSaveMode mode = PatchSaveMode::InPlace;
    fs::path target;
    TreePathT existing;
    if (pNative != nullptr && !pPatch->getPath().empty() && !pPatch->isLocked()) {
        target = pPatch->getPath();
    } else {
        if (_pFileCommands == nullptr)
            return {};
        if (answers.chosen.empty()) {
            question = {SaveQuestion::File, startingFolder(path, _settings.getPatchFolder()),
                        pPatch->getName(), library.getPatchExtension()};
            return {};
        }
        target = answers.chosen;
        // Any failure other than "not found" is the caller's to report.
        if (fs::exists(target))
            existing = library.findPathOfFile(target);
        if (!existing.empty()) {
            if (dynamic_cast<Patch*>(patchOfNode(existing.lastNode())) == nullptr) {
                warn("\"" + shownFileNameOf(target) +
                     "\" is no patch file: save the patch under another name.");
                return {};
            }
            if (existing.lastNode()->hasUnsavedChanges() && !answers.bOverwriteConfirmed) {
                question.kind = SaveQuestion::Overwrite;
                return {};
            }
            mode = PatchSaveMode::Overwrite;
        } else {
            mode = pNative != nullptr && bInFolder ? PatchSaveMode::MovedFile : PatchSaveMode::NewFile;
        }
    }

    if (!holdsSaveLockOf(target, question))
        return {};

    // A current patch is saved with the live values, any other with its stored texts and edits.
    std::unique_ptr<Patch> pContent;
    FileWriteResult result;
    try {
        pContent = bCurrent ? std::make_unique<Patch>(_engine.getParams(), *pPatch, false, false)
                            : bakePatch(*pPatch);
    } catch (const std::exception& e) {
        // A patch that cannot be baked (its text is damaged, its file went away since the scan)
        // stops the save before anything is written.
        result.failure = e.what();
    }
    if (!result) {
        warn(result.failure);
        return {};
    }
    pContent->setPath(target);
    if (!answers.bWritten) {
        // The bytes now; the file is written with the mutex released, then this runs again.
        question.write = {};
        question.write.path = target;
        question.write.bytes = pContent->getText();
        // Saved in place, the file must still be the one that was read.
        if (mode == PatchSaveMode::InPlace)
            question.write.stamp = pNative->getDiskStamp();
        question.kind = SaveQuestion::Write;
        question.pWriting = pPatch;
        return {};
    }
    // The file holds the bytes made on the last turn, unless the patch left or the file asked for
    // is another one now.
    if (pPatch != answers.pWritten || target != answers.written.path)
        return answers.written.path;
    pContent->setDiskStamp(answers.written.stamp);
    // The host changed the patch while its file was written: the file holds the older form, and
    // the patch stays to be saved again.
    const bool bChangedMeanwhile = pContent->getText() != answers.written.bytes;
    Patch* pSaved = nullptr;

    switch (mode) {
    case PatchSaveMode::InPlace:
        pNative->replaceContent(*pContent);
        pSaved = pNative;
        library.notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
        break;
    case PatchSaveMode::MovedFile:
        pNative->replaceContent(*pContent);
        pNative->setPath(target);
        pNative->markWritten();
        pSaved = pNative;
        placeMovedPatch(path, *pNative);
        if (bCurrent)
            library.notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
        break;
    case PatchSaveMode::Overwrite: {
        auto* pExisting = static_cast<Patch*>(patchOfNode(existing.lastNode()));
        pExisting->replaceContent(*pContent);
        pExisting->markWritten();
        pSaved = pExisting;
        library.notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
        if (bCurrent)
            library.activateForEditor(existing);
        // The patch has become the existing file.
        if (pNative != nullptr && bInFolder && !pPatch->isLocked() && pExisting != pNative)
            removeNode(path);
        break;
    }
    case PatchSaveMode::NewFile:
        pContent->markWritten();
        pSaved = pContent.get();
        library.addPatch(std::move(pContent), bCurrent, s_editorInNotification);
        break;
    }
    if (bChangedMeanwhile)
        pSaved->markUnsaved();
    if (bCurrent) {
        _bShownEdited.store(_pCurrent->hasUnsavedChanges(), std::memory_order_relaxed);
        _engine.updateHostDisplay();
    }
    return target;
}

// A patch that now has a file of its own takes its place among the folder's files, or moves to the
// folder of its file when the library shows that folder elsewhere.
void PatchStateManager::placeMovedPatch(TreePathT& path, PatchBase& patch)
{
    PatchLibrary& library = *_pLibrary;
    auto [pFolder, index, target, pTarget] = planFileMove(library, path, patch.getPath().parent_path());
    std::lock_guard<std::mutex> tree(library.getTreeMutex());
    std::unique_ptr<LibraryNode> pNode = pFolder->takeChildAt(index);
    int newIndex = pTarget->insertChild(pNode, DirNode::s_takeLock);
    if (newIndex < 0 && pTarget != pFolder) {
        pTarget = pFolder;
        target = {};
        newIndex = pFolder->insertChild(pNode, DirNode::s_takeLock);
    }
    if (newIndex < 0) {
        // The folder holds a node of the same file name from elsewhere: the patch keeps its place
        // under a name of its own until the next scan.
        patch.setPath({});
        newIndex = pFolder->insertChild(pNode, DirNode::s_takeLock);
    }
    if (&patch == _pCurrent && (pTarget != pFolder || newIndex != index))
        library.setCurrentPath(pathAfterMove(path, target, newIndex), s_editorInNotification);
    if (pTarget != pFolder || newIndex != index) {
        library.notifyFolderChanged(*pFolder, s_editorTreeLocked);
        if (pTarget != pFolder)
            library.notifyFolderChanged(*pTarget, s_editorTreeLocked);
    }
}

}  // namespace Patch
