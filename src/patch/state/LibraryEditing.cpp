/*
 * Carries out editing commands on the patch library and on the current patch: reverting,
 * randomising, renaming, inserting, deleting, moving and rescanning. The commands that change
 * something hold the state lock for their whole run, and those that touch patch contents first
 * drain the pending edits. Changes to a bank's list of patches also take the library's tree mutex,
 * which is released before listeners are told. When the parts of the current patch change, it is
 * applied to the engine again; when the current patch itself is to be deleted, another one is
 * activated first.
 */
#include "patch/state/LibraryEditing.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/disk/PatchLog.h"
#include "patch/disk/PathRelation.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/Bank.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"
#include "patch/model/PatchException.h"
#include "patch/state/EditorFileCommands.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace Patch {

namespace {

const LibraryEventContext s_editor{1, 0, 0, 0};

// The re-apply of a changed current patch.
const ParamChangeContext s_reapply =
    ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);

// The path of a node of the tree (folders and files are entered, patches are not), empty when the
// node is not in the tree.
TreePathT pathOfNode(Library& library, const LibraryNode* pNode)
{
    if (library.getRoot() == nullptr)
        return {};
    // The search calls back in two ways: phase 1 asks whether to go into a node, otherwise whether
    // the node is the one sought. Since patches are not entered, a part is never found this way.
    // Nodes are compared by address, so pNode itself is not dereferenced.
    TreePathT path(library.getRoot());
    const bool bFound = path.search([pNode](int phase, const TreePathT& at) {
        const LibraryNode* pLast = at.steps().back().pNode;
        if (phase == 1)
            return pLast->getKind() == LibraryNode::Folder || pLast->getKind() == LibraryNode::File;
        return pLast == pNode;
    });
    return bFound ? path : TreePathT();
}

// The folder that holds the node at the end of the path; none when a bank holds it.
DirNode* parentFolder(const TreePathT& path)
{
    // Covers the root alone and also the empty path, so a failed pathOfNode result can be passed
    // straight in.
    if (path.size() < 2)
        return nullptr;
    LibraryNode* pParent = path.step(path.size() - 2).pNode;
    return pParent->getKind() == LibraryNode::Folder ? static_cast<DirNode*>(pParent) : nullptr;
}

}  // namespace

// Puts clones of the parts in from index on, overwriting while there is something to overwrite and
// appending after that. With 3 parts, index 2, bReplace and three sources, the first replaces part
// 2 and the others are added as parts 3 and 4.
void insertPartClones(PatchBase& patch, const std::vector<const PartBase*>& parts, int index, bool bReplace)
{
    index = std::max(index, 0);
    for (const PartBase* pPart : parts) {
        if (index >= patch.getPartCount()) {
            index = patch.getPartCount();
            bReplace = false;
        }
        if (bReplace)
            patch.replacePart(index, pPart->clone());
        else
            patch.insertPart(index, pPart->clone());
        ++index;
    }
}

// Works from the highest index down, so a removal doesn't shift the indices still to come. A patch
// keeps at least one part: deleting {0, 1, 2} from three parts removes 2 and 1, refuses 0 and
// answers SomeRefused. Indices out of range are skipped and don't count as refused.
PartDeletion deleteParts(PatchBase& patch, const std::set<int>& indices)
{
    PartDeletion result = PartDeletion::Nothing;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it < 0 || *it >= patch.getPartCount())
            continue;
        if (patch.getPartCount() < 2) {
            // With nothing removed before, the answer stays Nothing. After a refusal the count
            // stays below 2, so All can't overwrite SomeRefused.
            if (result == PartDeletion::All)
                result = PartDeletion::SomeRefused;
            continue;
        }
        patch.removePart(*it);
        result = PartDeletion::All;
    }
    return result;
}

void PatchStateManager::revert(bool bPartOnly, bool bQuiet, bool bIgnoreLock)
{
    StateLock lock(*this);
    start({1, false});
    // Edits made so far belong to the patch before it is reverted, and go with the revert.
    drainEdits();
    const ParamChangeContext context = ParamChangeContext::revertPart(bIgnoreLock, bQuiet);
    try {
        revertLocked(bPartOnly, context);
    } catch (const PatchException& e) {
        // The edited mark, the listeners and the host display are left alone when the revert
        // fails.
        warn(e.what());
        return;
    }
    _bShownEdited.store(_pCurrent->hasUnsavedChanges(), std::memory_order_relaxed);
    // randomisePart reverts quietly, as its own changes follow at once.
    if (bQuiet)
        return;
    _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
    _engine.updateHostDisplay();
}

void PatchStateManager::revertLocked(bool bPartOnly, const ParamChangeContext& context)
{
    if (!bPartOnly) {
        _pCurrent->revert();
        // The stored name may differ from the one it had.
        _pLibrary->resortAfterRename(*_pCurrent);
        applyLocked(*_pCurrent, context);
        _pLibrary->clearPartPaths();
        return;
    }
    const int index = _engine.getCurrentPartIndex();
    // The engine's current part may lie beyond the parts this patch has; then nothing is reverted.
    if (index < 0 || index >= _pCurrent->getPartCount())
        return;
    PartBase& part = _pCurrent->getPart(index);
    part.revert();
    // Without a slot the part is still reverted in the patch, but nothing reaches the engine.
    if (Synth::PartParams* pSlot = _partSlots.getOrCreate(index, &context))
        part.applyWithEdits(*pSlot, context);
}

void PatchStateManager::randomisePart(float amount, float variation, bool bRevertFirst, bool bIgnoreLock)
{
    StateLock lock(*this);
    start({1, false});
    if (_settings.isVoicesOffOnPatchChange())
        _engine.requestVoicesOff();
    // revert takes the state lock a second time on this thread, so StateLock has to be re-entrant.
    // If the revert fails it only warns, and the randomising goes on from the values as they are.
    if (bRevertFirst)
        revert(true, true, bIgnoreLock);
    const ParamChangeContext context = ParamChangeContext::partRandomise(bIgnoreLock, bRevertFirst);
    if (Synth::PartParams* pPart = _engine.getParams().getCurrentPartParams())
        pPart->randomise(amount, variation, &context);
    _engine.requestPatchReset();
}

// ---------------------------------------------------------------------------------------------
// The patch manager's operations

void PatchStateManager::reapplyIfCurrent(PatchBase& patch)
{
    // Other patches aren't what the engine plays, so a change to them needs no apply.
    if (&patch != _pCurrent)
        return;
    try {
        applyLocked(patch, s_reapply);
    } catch (const PatchException& e) {
        warn(e.what());
    }
    // Done after a failed apply too, because the patch's parts have changed either way.
    _pLibrary->refreshPartPaths();
}

void PatchStateManager::notifyChanged(LibraryNode* pNode)
{
    // The node is the one whose children changed, so it may be a bank or a patch as well as a
    // folder.
    _pLibrary->notifyListeners(LibraryListener::FolderChanged, pNode, s_editor);
}

// Switches away from the current patch if it is the node at path or lies below it, which holds
// when path is a prefix of the current path, node by node. A path of 3 steps can contain a current
// path of 4, but not one of 2. An empty path would match everything, so callers must rule it out.
void PatchStateManager::leaveCurrentIfInside(const TreePathT& path)
{
    TreePathT current = _pLibrary->getCurrentPath();
    bool bInside = current.size() >= path.size();
    for (int k = 0; bInside && k < path.size(); ++k)
        bInside = current.step(k).pNode == path.step(k).pNode;
    if (!bInside)
        return;
    // Must run while the old nodes still exist, so callers do it before removing anything.
    _pLibrary->resetCurrentPath();
    _pLibrary->activateForEditor(_pLibrary->getCurrentPath());
}

void PatchStateManager::renamePart(PatchBase& patch, int index, const std::string& name)
{
    StateLock lock(*this);
    drainEdits();
    // The index is not checked here; the caller passes that of an existing part.
    patch.getPart(index).setName(name);
    _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
}

void PatchStateManager::renamePatch(PatchBase& patch, const std::string& name,
                                    const LibraryEventContext& context)
{
    StateLock lock(*this);
    drainEdits();
    patch.setName(name);
    // The new name can change the patch's place among its neighbours, so the order is restored
    // before listeners look at the tree.
    _pLibrary->resortAfterRename(patch);
    // Only the caller's origin and async flag are passed on; the other two fields are cleared.
    _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, {context.origin, context.bAsync, 0, 0});
}

void PatchStateManager::renameBank(FileNode& bank, const std::string& name)
{
    StateLock lock(*this);
    bank.setName(name);
    _pLibrary->resortAfterRename(bank);
    _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, s_editor);
}

void PatchStateManager::newBank(TreePathT& path)
{
    StateLock lock(*this);
    _pLibrary->addNewBank(path);
}

void PatchStateManager::removeNode(const TreePathT& path)
{
    StateLock lock(*this);
    try {
        // Looked up again: the editor's path may name a node that has left the tree since.
        TreePathT copy = path;
        copy.markStale();
        // The root has no parent and is refused, as is a node held by a bank or a patch, since
        // only children of folders are removed here.
        if (copy.size() < 2 || copy.lastNode() == nullptr || parentFolder(copy) == nullptr)
            return;
        // The init patch entry stays; the current patch never goes with its node.
        if (copy.lastNode() == _pLibrary->getRoot()->getChild(0))
            return;
        // The order matters: the current patch is left and the part paths are dropped before the
        // nodes they may lead through are destroyed. An exception from the removal itself
        // therefore finds the current patch already switched.
        leaveCurrentIfInside(copy);
        _pLibrary->clearPartPaths();
        _pLibrary->removeNode(copy);
    } catch (const std::exception& e) {
        PatchLog::line(e.what());
    }
}

void PatchStateManager::openFileDialog()
{
    if (_pFileCommands != nullptr)
        _pFileCommands->openFileDialog();
}

int PatchStateManager::insertPatches(const std::vector<LibraryNode*>& patches, FileNode& bank, int index,
                                     bool bReplace)
{
    StateLock lock(*this);
    drainEdits();
    std::vector<std::unique_ptr<PatchBase>> copies;
    // All copies are made before the bank is touched, so a source in this same bank may be
    // replaced further down. A source that can't be cloned gives a warning and drops out; the rest
    // go in.
    for (LibraryNode* pNode : patches) {
        PatchBase* pSource = patchOfNode(pNode);
        if (pSource == nullptr)
            continue;
        try {
            copies.push_back(pSource->clone());
        } catch (const std::exception& e) {
            warn(e.what());
        }
    }
    DirNode* pFolder = parentFolder(pathOfNode(*_pLibrary, &bank));
    {
        // The bank's patches and the counts of the folders above change as one: a scan that
        // recounts in between would count the new patches twice.
        std::lock_guard<std::mutex> tree(_pLibrary->getTreeMutex());
        // The folder count grows by the net difference, as replacing adds nothing. Replacing from
        // index 3 in a bank of 4 with two copies overwrites one patch and appends one, so the
        // folder gains 1. If patch 3 is the current one, both copies go in before it, it ends at
        // index 5, and the folder gains 2.
        const int before = bank.getChildCount();
        index = std::max(index, 0);
        for (std::unique_ptr<PatchBase>& pCopy : copies) {
            if (index >= bank.getChildCount()) {
                index = bank.getChildCount();
                bReplace = false;
            }
            // The current patch is never replaced under the engine: the copy goes in before it.
            if (bReplace && &bank.getPatch(index) != _pCurrent)
                bank.replaceChildAt(index, std::move(pCopy));
            else
                bank.insertChildAt(index, std::move(pCopy));
            ++index;
        }
        if (pFolder != nullptr)
            pFolder->addPatches(bank.getChildCount() - before);
    }
    notifyChanged(&bank);
    return Done;
}

int PatchStateManager::deletePatches(FileNode& bank, const std::set<int>& indices)
{
    StateLock lock(*this);
    drainEdits();
    // Still valid after the removals below, as only the bank's children go and not the bank or the
    // folders above it.
    const TreePathT bankPath = pathOfNode(*_pLibrary, &bank);
    // The current patch is left (a load, with no library mutex held) before the tree changes.
    for (int i : indices)
        if (i >= 0 && i < bank.getChildCount() && &bank.getPatch(i) == _pCurrent && !bankPath.empty()) {
            TreePathT patchPath = bankPath;
            patchPath.descend(i);
            leaveCurrentIfInside(patchPath);
        }
    _pLibrary->clearPartPaths();
    {
        std::lock_guard<std::mutex> tree(_pLibrary->getTreeMutex());
        const int before = bank.getChildCount();
        // From the highest index down, so that with {1, 3} removing 3 leaves 1 in place.
        for (auto it = indices.rbegin(); it != indices.rend(); ++it)
            if (*it >= 0 && *it < bank.getChildCount())
                bank.removeChildAt(*it);
        // The difference is negative here: going from 5 patches to 3 passes -2.
        if (DirNode* pFolder = parentFolder(bankPath))
            pFolder->addPatches(bank.getChildCount() - before);
    }
    notifyChanged(&bank);
    return Done;
}

void PatchStateManager::movePatches(FileNode& bank, int dropIndex, const std::set<int>& indices)
{
    StateLock lock(*this);
    {
        // Moving within one bank leaves its count alone, so no folder count has to follow.
        std::lock_guard<std::mutex> tree(_pLibrary->getTreeMutex());
        bank.moveChildren(dropIndex, indices);
    }
    notifyChanged(&bank);
}

int PatchStateManager::insertParts(const std::vector<LibraryNode*>& parts, PatchBase& patch, int index,
                                   bool bReplace)
{
    StateLock lock(*this);
    drainEdits();
    std::vector<const PartBase*> sources;
    for (LibraryNode* pNode : parts)
        if (pNode != nullptr && pNode->getKind() == LibraryNode::PartKind)
            sources.push_back(static_cast<const PartBase*>(pNode));
    insertPartClones(patch, sources, index, bReplace);
    reapplyIfCurrent(patch);
    notifyChanged(&patch);
    return Done;
}

int PatchStateManager::deleteParts(PatchBase& patch, const std::set<int>& indices)
{
    StateLock lock(*this);
    drainEdits();
    // Qualified because the member function of the same name would hide the free one.
    const PartDeletion result = ::Patch::deleteParts(patch, indices);
    // Without a removal there is no need to apply the patch again or to tell listeners.
    if (result == PartDeletion::Nothing)
        return NothingDone;
    reapplyIfCurrent(patch);
    notifyChanged(&patch);
    // The enum's values double as this method's result codes, so both sets must stay in step.
    return static_cast<int>(result);
}

void PatchStateManager::moveParts(PatchBase& patch, int dropIndex, const std::set<int>& indices)
{
    StateLock lock(*this);
    drainEdits();
    patch.moveParts(dropIndex, indices);
    // Parts are matched to the engine's slots by index, so a new order has to be applied again.
    reapplyIfCurrent(patch);
    notifyChanged(&patch);
}

int PatchStateManager::getPatchFolderChange()
{
    const fs::path& chosen = _settings.getPatchFolder();
    const fs::path& scanned = _settings.getScannedPatchFolder();
    // Settled before the paths are compared, as there is no earlier folder to compare with. If
    // both are empty, pathRelation decides.
    if (scanned.empty() && !chosen.empty())
        return 1;
    // The answers don't follow the relation's own numbering: relation 1 gives 0, 2 gives 3, 3
    // gives 4, and any other gives 2.
    switch (pathRelation(chosen, scanned)) {
    case 1:
        return 0;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 2;
    }
}

std::shared_future<void> PatchStateManager::rescanPatchFolder(int code)
{
    StateLock lock(*this);
    start({1, false});
    // updatePath needs the folder scanned before, so the settings take over the new one only after
    // this call; swapped, both arguments would be the same folder. The future is shared so that
    // the manager and the caller can both wait on it.
    _scanFuture =
        _pLibrary->updatePath(code, _settings.getPatchFolder(), _settings.getScannedPatchFolder()).share();
    // Recorded at once, without waiting for the future.
    _settings.setScannedPatchFolder(_settings.getPatchFolder());
    return _scanFuture;
}

}  // namespace Patch
