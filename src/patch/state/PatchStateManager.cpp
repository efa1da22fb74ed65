/*
 * Keeps the engine, the current patch and the patch library in step while the host, the editor and
 * the library ask for changes. An entry point that changes patches takes a StateLock, makes sure
 * start has run, and usually drains recorded parameter edits before it touches the current patch,
 * so that those edits land on the patch they were made to. Whole patches go through applyLocked,
 * which tries them on a detached parameter set and then writes the engine slot by slot. Parameter
 * changes arrive without the mutex in onParamChanged and wait in the recorder for the next drain.
 * Messages and waits asked for under the mutex are queued, and run when the outermost scope lets
 * go.
 */
#include "patch/state/PatchStateManager.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/BakePatch.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/state/EditorFileCommands.h"
#include "patch/state/InitPatch.h"
#include "synth/Engine.h"
#include "synth/PartSlots.h"

#include <algorithm>
#include <ostream>

namespace Patch {

namespace {

using Origin = ParamChangeContext::Origin;
using Reason = ParamChangeContext::Reason;
using Scope = ParamChangeContext::Scope;

constexpr const char* s_initName = "Init";
constexpr const char* s_hostProgramName = "edit";
constexpr const char* s_overrideWarning = "Init override patch";
constexpr const char* s_initPartWarning = "Init Part";

ParamChangeContext loadContext(Origin origin, bool bAsync)
{
    // The last argument says whether the load is made from inside a notification; loads built here
    // are not.
    return ParamChangeContext::load(origin, bAsync, false);
}

Origin originOf(std::uint8_t origin)
{
    // Any code other than 1 and 2 counts as the system.
    return origin == 1 ? Origin::Editor : (origin == 2 ? Origin::Host : Origin::System);
}

// Loads and reverts of whole patches and parts, and the replay of stored edits, are not edits.
bool isRecordedChange(const ParamChangeContext& context)
{
    if (context.reason == Reason::SystemUpdate)
        return false;
    // Scope and reason must both match. A load in another scope, such as the InGroupOperation that
    // partAdded sets, still counts as an edit.
    return !(context.scope == Scope::Bulk &&
             (context.reason == Reason::Load || context.reason == Reason::Revert));
}

LibraryEventContext hostContext(bool bAsync)
{
    return {2, static_cast<std::uint8_t>(bAsync ? 1 : 0), 0, 0};
}

}  // namespace

PatchStateManager::PatchStateManager(Synth::Engine& engine, Synth::PatchPartAccess& partSlots)
    : _engine(engine), _partSlots(partSlots), _pLibrary(std::make_unique<PatchLibrary>(*this))
{}

PatchStateManager::~PatchStateManager()
{
    // Done in the body, while the object is still a complete PatchStateManager, so calls the
    // library makes during its teardown still reach these overrides and find the other members
    // alive.
    _pLibrary.reset();
}

PatchStateManager::StateLock::StateLock(PatchStateManager& manager) : _manager(manager)
{
    _manager._mutex.lock();
    // Only the step from depth 0 to 1 stores the thread id; the depth itself is guarded by the
    // mutex. Relaxed order is enough because holdsLock compares against the caller's own id, which
    // no other thread can have written.
    if (_manager._lockDepth++ == 0)
        _manager._lockHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

// The mutex is recursive, so the attempt also succeeds when this thread already holds it. On
// failure the depth stays untouched, and the destructor has nothing to undo.
PatchStateManager::StateLock::StateLock(PatchStateManager& manager, std::try_to_lock_t)
    : _manager(manager), _bOwns(manager._mutex.try_lock())
{
    if (_bOwns && _manager._lockDepth++ == 0)
        _manager._lockHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

PatchStateManager::StateLock::~StateLock()
{
    if (!_bOwns)
        return;
    // The queues are moved into a local while the mutex is still held and run after it is
    // unlocked, so a message box or a wait never blocks another thread here. An inner scope, say
    // depth 2 going to 1, takes nothing and leaves the queues to the outer one.
    Deferred deferred;
    if (--_manager._lockDepth == 0) {
        deferred.messages.swap(_manager._deferredMessages);
        deferred.actions.swap(_manager._deferredActions);
        // Cleared before the unlock: afterwards the next holder may already have stored its id,
        // and this store would wipe it out.
        _manager._lockHolder.store(std::thread::id(), std::memory_order_relaxed);
    }
    _manager._mutex.unlock();
    _manager.runDeferred(deferred);
}

PatchStateManager::Deferred PatchStateManager::takeDeferred()
{
    Deferred deferred;
    // Depth 1 means the caller's scope is the outermost. From a deeper one the result is empty and
    // the queues stay for the outer scope.
    if (_lockDepth == 1) {
        deferred.messages.swap(_deferredMessages);
        deferred.actions.swap(_deferredActions);
    }
    return deferred;
}

void PatchStateManager::runDeferred(const Deferred& deferred)
{
    // Messages come before actions, and each call has its own catch: this runs from StateLock's
    // destructor, where an escaping exception would end the process, and one failure must not keep
    // the rest from running.
    for (const auto& [text, kind] : deferred.messages) {
        try {
            showMessage(text, kind);
        } catch (...) {
            // A message that cannot be shown is not worth more than the call that asked for it.
        }
    }
    for (const auto& action : deferred.actions) {
        try {
            action();
        } catch (...) {
            // Only waits are deferred; one that fails has nothing left to wait for.
        }
    }
}

void PatchStateManager::runUnlocked(std::function<void()> action)
{
    // The queue needs no lock of its own, since it is only pushed to by the thread that holds the
    // mutex.
    if (holdsLock())
        _deferredActions.push_back(std::move(action));
    else
        action();
}

void PatchStateManager::showMessage(const std::string& text, int kind)
{
    // With neither an editor window nor a warning sink the message is dropped.
    if (_pFileCommands != nullptr)
        _pFileCommands->messageBox(text, kind);
    else if (_warn)
        _warn(text);
}

void PatchStateManager::warn(const std::string& text)
{
    messageBox(text, EditorFileCommands::Warning);
}

void PatchStateManager::messageBox(const std::string& text, int kind)
{
    // A modal box runs a message loop in which the host may call again, from any thread: it waits
    // until the mutex is free.
    if (holdsLock())
        _deferredMessages.emplace_back(text, kind);
    else
        showMessage(text, kind);
}

int PatchStateManager::getCurrentPartIndex()
{
    return _partSlots.getCurrentPartIndex();
}

void PatchStateManager::loadPatch(PatchBase& patch, const LibraryEventContext& context)
{
    applyPatch(patch, ParamChangeContext::load(originOf(context.origin), context.bAsync != 0,
                                               context.bInNotification != 0));
}

void PatchStateManager::loadPart(PartBase& part, const LibraryEventContext& context)
{
    StateLock lock(*this);
    start({context.origin, context.bAsync != 0});
    drainEdits();
    const int i = _partSlots.getCurrentPartIndex();
    const int count = _pCurrent->getPartCount();
    // Compared by address: when the slot already holds this very part, it is not replaced by a
    // clone of itself and the engine is left alone.
    if (i < count && &_pCurrent->getPart(i) == &part)
        return;
    const ParamChangeContext load =
        ParamChangeContext::load(originOf(context.origin), context.bAsync != 0, context.bInNotification != 0);
    auto putIntoSlot = [&](std::unique_ptr<PartBase> pPart) {
        if (i >= count)
            _pCurrent->insertPart(count, std::move(pPart));
        else
            _pCurrent->replacePart(i, std::move(pPart));
        // A new part always goes to the end of the patch, whatever the slot number. With two parts
        // and slot 3 it is inserted at index 2, and min(3, 2) finds it there.
        if (Synth::PartParams* pSlot = _partSlots.getOrCreate(i, &load))
            _pCurrent->getPart(std::min(i, _pCurrent->getPartCount() - 1)).applyWithEdits(*pSlot, load);
    };
    try {
        putIntoSlot(part.clone());
    } catch (const PatchException&) {
        // The engine part may hold some of the unreadable part's values: the slot gets the init
        // part, in the patch and in the engine alike.
        putIntoSlot(_pInit->copyPart(0));
        throw;
    }
    _pLibrary->refreshPartPaths();
}

void PatchStateManager::collectScan()
{
    // A zero timeout only polls, so a host call never waits here for a running scan.
    if (_scanFuture.valid() && _scanFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        _scanFuture.get();
        // Emptied before the host is told: the host may call straight back into the programs, and
        // the nested collectScan must find nothing left to take.
        _scanFuture = {};
        _engine.updateHostDisplay();
    }
}

bool PatchStateManager::waitForScan(std::chrono::milliseconds timeout)
{
    StateLock lock(*this);
    return !_scanFuture.valid() || _scanFuture.wait_for(timeout) == std::future_status::ready;
}

void PatchStateManager::startOnce(Context context)
{
    StateLock lock(*this);
    start(context);
}

// The caller must hold the mutex. That makes the relaxed read of _bStarted sufficient and keeps
// two threads from both doing the start.
void PatchStateManager::start(Context context)
{
    if (_bStarted.load(std::memory_order_relaxed))
        return;
    Synth::SynthParams& synth = _engine.getParams();
    // The recorder gets its size before the listener is added, because from then on any thread may
    // report a change.
    _edits.setSize(synth.getHostParamCount());
    synth.addListener(this);
    buildInitPatch();
    if (_pInit->getSourceKind() == InitPatchProvider::Source::OverrideFile ||
        _settings.getInitPartCount() > 1)
        applyInitPatch(loadContext(originOf(context.origin), context.bAsync));
    // Read from _pInit again, since applyInitPatch may have replaced an override patch with the
    // default one. When nothing was applied, this is what makes the init patch current.
    _pCurrent = &_pInit->getPatch();
    _pCurrent->setCurrent(true);
    // The release store pairs with the acquire in isStarted: a thread that sees true there also
    // sees the current patch set up above.
    _bStarted.store(true, std::memory_order_release);
    _settings.setScannedPatchFolder(_settings.getPatchFolder());
    _scanFuture = _pLibrary->rescan(_libraryRoot, _settings.getPatchFolder()).share();
}

// Replaces _pInit, so _pCurrent must not point into the old init patch when this is called.
void PatchStateManager::buildInitPatch()
{
    const std::filesystem::path path = _settings.getOverrideInitPatchPath();
    if (!path.empty()) {
        try {
            _pInit = std::make_unique<InitOverridePatch>(path);
            return;
        } catch (const std::exception& e) {
            // A file that cannot be read, is no patch or has no part: the default one serves.
            warn(std::string(e.what()) + s_overrideWarning);
            // Emptying the setting also makes isInitUpToDate accept the default patch; otherwise
            // each later refresh would try the same bad file and warn again.
            _settings.setOverrideInitPatchPath({});
        }
    }
    _pInit = std::make_unique<DefaultInitPatch>(_settings.getInitPartCount());
}

void PatchStateManager::applyInitPatch(const ParamChangeContext& context)
{
    try {
        applyLocked(_pInit->getPatch(), context);
        return;
    } catch (const PatchException& e) {
        // Only an override file has something to fall back on. A default init patch that fails to
        // apply is passed on to the caller.
        if (_pInit->getSourceKind() != InitPatchProvider::Source::OverrideFile)
            throw;
        warn(std::string(e.what()) + s_overrideWarning);
    }
    // The override file read but does not apply: the default init patch takes its place.
    _settings.setOverrideInitPatchPath({});
    // The override path is empty now, so this builds the default init patch.
    buildInitPatch();
    applyLocked(_pInit->getPatch(), context);
}

bool PatchStateManager::isInitUpToDate() const
{
    const std::filesystem::path& path = _settings.getOverrideInitPatchPath();
    if (_pInit == nullptr)
        return false;
    // An override patch is matched by its path alone and ignores the part count setting. A default
    // one is matched by the count it was built with: built with 2 parts while the setting now says
    // 3, it is out of date.
    if (!path.empty())
        return _pInit->getSourceKind() == InitPatchProvider::Source::OverrideFile &&
               _pInit->getPatch().getPath() == path;
    return _pInit->getSourceKind() == InitPatchProvider::Source::Default &&
           _pInit->getBuiltPartCount() == _settings.getInitPartCount();
}

void PatchStateManager::refreshInitPatch()
{
    start({1, false});
    if (isInitUpToDate())
        return;
    // Must come before _pCurrent is cleared, since drainEdits discards edits while there is no
    // current patch.
    drainEdits();
    const bool bWasCurrent = _pCurrent == &_pInit->getPatch();
    // The rebuild destroys the old init patch, so the pointer is cleared rather than left
    // dangling. applyLocked then also skips marking the old patch as not current.
    if (bWasCurrent)
        _pCurrent = nullptr;
    buildInitPatch();
    // The init entry stands for a new patch: paths into its parts name the new ones, and the
    // library's lists show it.
    struct Told
    {
        PatchStateManager& manager;
        // A destructor, so the library is told on every way out: the early return, a successful
        // apply and a throw. It runs after the apply, when the new current patch is already in
        // place.
        ~Told()
        {
            try {
                PatchLibrary& library = *manager._pLibrary;
                library.refreshPartPaths();
                // The init patch is the root's first child. While the library has no root yet, the
                // listeners are told with a null node.
                LibraryNode* pEntry = library.getRoot() != nullptr ? library.getRoot()->getChild(0) : nullptr;
                library.notifyListeners(LibraryListener::FolderChanged, pEntry, {1, 0, 0, 0});
            } catch (const std::exception&) {
                // The paths are re-derived when next read; a listener's failure is its own.
            }
        }
    } told{*this};
    // Another patch is playing, so the engine is left as it is.
    if (!bWasCurrent)
        return;
    try {
        applyInitPatch(loadContext(Origin::Editor, false));
    } catch (...) {
        // Whatever went wrong, a patch stays current.
        if (_pCurrent == nullptr) {
            // The new init patch becomes current without having been applied, because the rest of
            // the class relies on _pCurrent pointing to a patch once started.
            _pCurrent = &_pInit->getPatch();
            _pCurrent->setCurrent(true);
        }
        throw;
    }
}

PatchBase& PatchStateManager::getInitPatch()
{
    StateLock lock(*this);
    refreshInitPatch();
    return _pInit->getPatch();
}

PatchBase* PatchStateManager::tryGetInitPatch()
{
    // Null means only that another thread holds the mutex at the moment; the caller can ask again
    // later.
    StateLock lock(*this, std::try_to_lock);
    if (!lock.ownsLock())
        return nullptr;
    refreshInitPatch();
    return &_pInit->getPatch();
}

std::unique_ptr<PartBase> PatchStateManager::copyInitPart()
{
    StateLock lock(*this);
    refreshInitPatch();
    return _pInit->copyPart(0);
}

void PatchStateManager::setInitPatchPath(const std::filesystem::path& path)
{
    StateLock lock(*this);
    if (path == _settings.getOverrideInitPatchPath())
        return;
    // If the file turns out to be unusable, the refresh below empties this setting again through
    // buildInitPatch.
    _settings.setOverrideInitPatchPath(path);
    refreshInitPatch();
}

void PatchStateManager::applyPatch(PatchBase& patch, const ParamChangeContext& context)
{
    StateLock lock(*this);
    applyLocked(patch, context);
}

void PatchStateManager::applyLocked(PatchBase& patch, const ParamChangeContext& context)
{
    // Edits made so far belong to the patch that is current now.
    drainEdits();
    // Whatever makes the patch unreadable shows here, before anything live changes.
    applyToDetached(patch, context);

    // A patch keeps at least one part, so slot 0 survives whatever trimTo removes below, and the
    // selection cannot be left on a removed part.
    _partSlots.select(0, &context);
    if (_settings.isVoicesOffOnPatchChange())
        _engine.requestVoicesOff();
    patch.applyWithEdits(_engine.getParams(), context);
    const int count = patch.getPartCount();
    for (int i = 0; i < count; ++i) {
        // Refused and logged when the engine's list is not the one this lock guarantees.
        Synth::PartParams* pSlot = _partSlots.getOrCreate(i, &context);
        if (pSlot == nullptr)
            break;
        patch.getPart(i).applyWithEdits(*pSlot, context);
    }
    // Null during the first start and after refreshInitPatch has dropped the old init patch.
    // Clearing the old mark before setting the new one also lets the current patch be applied
    // again and end up marked.
    if (_pCurrent != nullptr)
        _pCurrent->setCurrent(false);
    _pCurrent = &patch;
    patch.setCurrent(true);
    _engine.requestPatchReset();
    // Surplus parts go last. With four engine parts and a patch of two, slots 0 and 1 are read and
    // then 2 and 3 are removed; a longer patch has grown the list in the loop above.
    if (_partSlots.getPartCount() > count)
        _partSlots.trimTo(count, &context);
    // A patch that arrives with unsaved edits already shows its mark, so the editor's next edit
    // need not ask the host to read the name again.
    _bShownEdited.store(patch.hasUnsavedChanges(), std::memory_order_relaxed);
}

void PatchStateManager::drainEdits()
{
    const Synth::SynthParams& synth = _engine.getParams();
    const int synthCount = synth.getSynthParamCount();
    // Host indices run through the synth parameters first and then through equal blocks for each
    // possible part. With 10 synth parameters and 410 in all, for example, a block is 100 long,
    // and index 215 is parameter 5 of part 2.
    const int perPart = (synth.getHostParamCount() - synthCount) / s_maxParts;
    bool bWasClean = false;
    bool bAny = false;
    _edits.drain([&](int index, float value) {
        if (_pCurrent == nullptr)
            return;
        // Taken once, before the first edit is marked, so that a whole batch leads to at most one
        // refresh of the lists.
        if (!bAny)
            bWasClean = !_pCurrent->hasUnsavedChanges();
        bAny = true;
        if (index < synthCount) {
            _pCurrent->markEdited(static_cast<std::int16_t>(index), value);
            return;
        }
        const int part = (index - synthCount) / perPart;
        // Edits of a part the current patch does not have are dropped.
        if (part < _pCurrent->getPartCount())
            _pCurrent->getPart(part).markEdited(static_cast<std::int16_t>((index - synthCount) % perPart),
                                                value);
    });
    // The patch's first edit: the library's lists show its new mark.
    if (bAny && bWasClean && _pCurrent->hasUnsavedChanges())
        _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, {0, 0, 0, 0});
}

// The context must not be null. The exchange stands last in the condition below, so an edit by
// host automation leaves the flag alone and the editor's own first edit still triggers the update.
void PatchStateManager::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    if (!isRecordedChange(*pContext))
        return;
    _edits.record(pParam->getHostIndex(), pParam->getNormValue());
    // The editor's first edit of a clean patch changes the program's name (its mark): the host is
    // asked to read it again. The editor edits on the GUI thread.
    if (pContext->origin == Origin::Editor && !pContext->bAsync &&
        !_bShownEdited.exchange(true, std::memory_order_relaxed))
        _engine.updateHostDisplay();
}

bool PatchStateManager::collectEdits()
{
    // Checked without the mutex, so an idle tick costs next to nothing. Before the start there is
    // no patch to take the edits, and they stay recorded.
    if (!_edits.hasPending() || !isStarted())
        return true;
    StateLock lock(*this, std::try_to_lock);
    if (!lock.ownsLock())
        return false;
    drainEdits();
    return true;
}

int PatchStateManager::getProgramCount()
{
    StateLock lock(*this);
    start({2, false});
    // Never below 1, even for an empty library, and never above 255: a library of 300 patches
    // reports 255.
    return std::clamp(_pLibrary->programCount(), 1, static_cast<int>(s_noProgram));
}

int PatchStateManager::getCurrentProgram(bool bAsync)
{
    StateLock lock(*this);
    start({2, bAsync});
    collectScan();
    if (_pCurrent->isFromHost())
        return s_noProgram;
    // A patch further down the library is reported as 255 too: index 300 becomes 255.
    return std::min(_pLibrary->currentProgramIndex(), s_noProgram);
}

std::string PatchStateManager::getCurrentProgramName()
{
    StateLock lock(*this);
    start({2, true});
    drainEdits();
    return _pCurrent->getNameWithMarks();
}

std::string PatchStateManager::getProgramNameIndexed(int index, bool bAsync)
{
    StateLock lock(*this);
    start({2, bAsync});
    collectScan();
    drainEdits();
    // Program 255 is "edit" however many patches the library holds: the programs before it list
    // the library's first 255 patches.
    const int count = std::min(_pLibrary->programCount(), static_cast<int>(s_noProgram));
    // Tested before the range, because count is at most 255 and the next check would answer
    // "Init". With 10 patches, index 9 is the last from the library, 10 gives "Init" and 255 gives
    // "edit".
    if (index == s_noProgram)
        return s_hostProgramName;
    if (index < 0 || index >= count)
        return s_initName;
    return _pLibrary->programName(index);
}

void PatchStateManager::setProgram(int index, bool bAsync)
{
    StateLock lock(*this);
    start({2, bAsync});
    // 255 names the host's own state, no patch of the library.
    if (index < 0 || index >= s_noProgram)
        return;
    _pLibrary->selectProgram(index, hostContext(bAsync));
}

void PatchStateManager::setProgramName(const std::string& name, bool bAsync)
{
    StateLock lock(*this);
    start({2, bAsync});
    _pCurrent->setName(name);
    // The new name can change the patch's place among its neighbours, so the order is put right
    // before the listeners read it.
    _pLibrary->resortAfterRename(*_pCurrent);
    _pLibrary->notifyListeners(LibraryListener::Refresh, nullptr, hostContext(bAsync));
}

void PatchStateManager::readState(const std::string& text, bool bAsync)
{
    StateLock lock(*this);
    start({2, bAsync});
    // Edits made so far belong to the current patch, which may be the one the text came from.
    drainEdits();
    // A chunk restored before, whose patch is unchanged since, is that patch again.
    TreePathT path = _pLibrary->findRestoredPatch(text);
    // Null when no restored patch matches the text or the node found is not a patch; either way a
    // new patch is made from the text.
    if (auto* pSame = path.empty() ? nullptr : patchOfNode(path.lastNode())) {
        applyLocked(*pSame, loadContext(Origin::Host, bAsync));
    } else {
        auto pPatch = std::make_unique<Patch>(Patch::FromHostChunk{}, text);
        // _pCurrent now points to an object this function still owns. Moving the unique_ptr into
        // the library below hands over ownership without moving the patch, so the pointer stays
        // valid.
        applyLocked(*pPatch, loadContext(Origin::Host, bAsync));
        // Applied first: a chunk that cannot be read changes nothing, the library included.
        path = _pLibrary->addPatch(std::move(pPatch), false, hostContext(bAsync));
    }
    if (!path.empty())
        _pLibrary->setCurrentPath(path, hostContext(bAsync));
    // Comes after the current path is set, so that the patch just loaded counts as the current one
    // when older restored patches are dropped.
    _pLibrary->trimRestoredPatches();
}

void PatchStateManager::writeState(std::ostream& os)
{
    StateLock lock(*this);
    start({2, true});
    drainEdits();
    // The live parameters are read under the mutex, so no patch load or part change can come in
    // between.
    Patch live(_engine.getParams(), *_pCurrent, false, true);
    const std::string text = live.getText();
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void PatchStateManager::changePartsInTurn(const std::function<void()>& change)
{
    StateLock lock(*this);
    // The callback may call partAdded or partRemoved: their scopes nest in this one, and messages
    // they ask for wait until this one ends.
    change();
}

bool PatchStateManager::tryChangePartsInTurn(const std::function<void()>& change)
{
    StateLock lock(*this, std::try_to_lock);
    // False means the change has not been run, and the caller has to try again.
    if (!lock.ownsLock())
        return false;
    change();
    return true;
}

void PatchStateManager::partAdded()
{
    StateLock lock(*this);
    refreshInitPatch();
    drainEdits();
    // The engine already has its new part, so k is that part's index, while j is the place the
    // patch's matching part will take. With two parts on each side before the addition, both are
    // 2.
    const int k = _partSlots.getPartCount() - 1;
    const int j = _pCurrent->getPartCount();
    if (j >= s_maxParts)
        return;
    _pCurrent->insertPart(j, _pInit->copyPart(k));
    ParamChangeContext context = ParamChangeContext::load(Origin::Editor, false, true);
    // Not Bulk, so isRecordedChange treats changes made under this context as edits.
    context.scope = Scope::InGroupOperation;
    try {
        if (Synth::PartParams* pSlot = _partSlots.getOrCreate(j, &context))
            _pCurrent->getPart(j).applyWithEdits(*pSlot, context);
    } catch (const PatchException& e) {
        // The part stays in the patch although its values could not be applied; the user is warned
        // and the library is still told below.
        warn(std::string(e.what()) + s_initPartWarning);
    }
    _pLibrary->refreshPartPaths();
    _pLibrary->notifyListeners(LibraryListener::FolderChanged, _pCurrent, {1, 0, 0, 0});
    _engine.updateHostDisplay();
}

void PatchStateManager::partRemoved(int index)
{
    StateLock lock(*this);
    start({1, false});
    // Pending edits carry part numbers from before the removal. Drained after it, an edit of part
    // 2 would land on the former part 3 once part 1 is gone.
    drainEdits();
    // An index outside the patch leaves the patch and the library alone; the host is asked to
    // refresh in either case.
    if (index >= 0 && index < _pCurrent->getPartCount()) {
        _pCurrent->removePart(index);
        _pLibrary->refreshPartPaths();
        _pLibrary->notifyListeners(LibraryListener::FolderChanged, _pCurrent, {1, 0, 0, 0});
    }
    _engine.updateHostDisplay();
}

PatchBase* PatchStateManager::getCurrentPatch()
{
    StateLock lock(*this);
    // Makes the init patch current if nothing has been loaded yet, so there is a patch to return.
    start({1, false});
    drainEdits();
    return _pCurrent;
}

}  // namespace Patch
