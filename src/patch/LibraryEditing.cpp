/*
 * Edits the part list of a patch, and reverts or randomises what is playing. The two free
 * functions change just the patch object they are given; the PatchStateManager methods work under
 * its recursive mutex and carry the result into the engine's parameters.
 */
#include "patch/LibraryEditing.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/PatchBase.h"
#include "patch/PatchException.h"
#include "patch/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"

#include <algorithm>

namespace Patch {

// Clones are written from index on, and once the end is reached the rest are appended even when
// replacing. Three parts replacing from index 2 in a patch of four overwrite 2 and 3, and the
// third becomes part 4.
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

// Works from the highest index down, so a removal does not shift the indices still to come. The
// last part is kept: deleting 0 and 1 from a two-part patch removes 1, refuses 0 and answers
// SomeRefused, while a one-part patch answers Nothing. Indices out of range are skipped.
PartDeletion deleteParts(PatchBase& patch, const std::set<int>& indices)
{
    PartDeletion result = PartDeletion::Nothing;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it < 0 || *it >= patch.getPartCount())
            continue;
        if (patch.getPartCount() < 2) {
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
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    start({1, false});
    // Edits made so far belong to the patch before it is reverted, and go with the revert.
    drainEdits();
    const ParamChangeContext context = ParamChangeContext::revertPart(bIgnoreLock, bQuiet);
    try {
        revertLocked(bPartOnly, context);
    } catch (const PatchException& e) {
        // A patch that cannot be reverted ends in a warning, with the edited mark and the host
        // display left as they were.
        warn(e.what());
        return;
    }
    _bShownEdited.store(_pCurrent->hasUnsavedChanges(), std::memory_order_relaxed);
    if (!bQuiet)
        _engine.updateHostDisplay();
}

// The caller holds the mutex. A current part index outside the patch makes a part revert do
// nothing.
void PatchStateManager::revertLocked(bool bPartOnly, const ParamChangeContext& context)
{
    if (!bPartOnly) {
        _pCurrent->revert();
        applyLocked(*_pCurrent, context);
        return;
    }
    const int index = _engine.getCurrentPartIndex();
    if (index < 0 || index >= _pCurrent->getPartCount())
        return;
    PartBase& part = _pCurrent->getPart(index);
    part.revert();
    part.applyWithEdits(_partSlots.getOrCreate(index, &context), context);
}

void PatchStateManager::randomisePart(float amount, float variation, bool bRevertFirst, bool bIgnoreLock)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    start({1, false});
    if (_settings.isVoicesOffOnPatchChange())
        _engine.requestVoicesOff();
    // Quiet, so the host display is not refreshed halfway; the nested call takes the mutex again,
    // which the recursive type allows.
    if (bRevertFirst)
        revert(true, true, bIgnoreLock);
    const ParamChangeContext context = ParamChangeContext::partRandomise(bIgnoreLock, bRevertFirst);
    if (Synth::PartParams* pPart = _engine.getParams().getCurrentPartParams())
        pPart->randomise(amount, variation, &context);
    _engine.requestPatchReset();
}

}  // namespace Patch
