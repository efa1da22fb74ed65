#include "synth/PartSlots.h"

#include "Parameters/ParamChangeContext.h"
#include "common/ProcessLog.h"
#include "records/PatchPartEvents.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartSlotsListener.h"
#include "synth/PatchChangeListener.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Synth {

namespace {

// The editor's own part-list actions: origin editor, on the GUI thread.
constexpr ParamChangeContext s_editorContext{ParamChangeContext::Origin::Editor, false};

// A change whose index has no place in the list at the time it is made.
void logRefused(const char* change, int index, int count)
{
    char text[128];
    std::snprintf(text, sizeof text, "Part list: %s part %d of %d refused.\n", change, index, count);
    Solvane::ProcessLog::write(text);
}

}  // namespace

int PartSlots::getPartCount() const
{
    return _engine.getPartCount();
}

int PartSlots::getCurrentPartIndex() const
{
    return _engine.getCurrentPartIndex();
}

void PartSlots::selectAndTell(int index, const ParamChangeContext* pContext)
{
    _engine.selectPart(index);
    if (PatchChangeListener* pListener = getPatchChangeListener())
        pListener->onPatchChanged(index, pContext);
}

PartParams* PartSlots::getOrCreate(int index, const ParamChangeContext* pContext)
{
    const int count = _engine.getPartCount();
    if (index >= 0 && index < count)
        return &_engine.getPart(index)->getParams();
    if (index != count || count >= s_maxParts) {
        logRefused("making", index, count);
        return nullptr;
    }
    PartEngine* pPart = _engine.addPart();
    if (PartSlotsListener* pListener = _pPartListener.load(std::memory_order_acquire))
        pPart->setOutputMeter(pListener->onPartAdded(*this, pPart->getParams(), pContext));
    return &pPart->getParams();
}

void PartSlots::trimTo(int count, const ParamChangeContext* pContext)
{
    if (count < 1) {
        logRefused("keeping", count, _engine.getPartCount());
        return;
    }
    while (_engine.getPartCount() > count) {
        const int last = _engine.getPartCount() - 1;
        if (_engine.getCurrentPartIndex() == last)
            selectAndTell(last - 1, pContext);
        PartList::Detached gone = _engine.takePart(last);
        // Refused (logged by the engine): the list is not what this thread thinks.
        if (gone.get() == nullptr)
            return;
        removed(std::move(gone), last, pContext);
    }
}

void PartSlots::select(int index, const ParamChangeContext* pContext)
{
    const int count = _engine.getPartCount();
    if (index < 0 || index >= count) {
        logRefused("selecting", index, count);
        return;
    }
    if (index != _engine.getCurrentPartIndex())
        selectAndTell(index, pContext);
}

void PartSlots::holdingPartCount(const std::function<void()>& action)
{
    _engine.getPatchStateInterface().changePartsInTurn(action);
}

bool PartSlots::tryHoldingPartCount(const std::function<void()>& action)
{
    return _engine.getPatchStateInterface().tryChangePartsInTurn(action);
}

void PartSlots::selectFromEditor(int index)
{
    // In turn: a patch applied meanwhile moves the selection itself, and a part it removes must not
    // become current under it.
    holdingPartCount([&] { select(index, &s_editorContext); });
}

PartParams* PartSlots::attachMeter(int index, MeterSink* pSink)
{
    PartEngine* pPart = _engine.getPart(index);
    if (pPart == nullptr)
        return nullptr;
    pPart->setOutputMeter(pSink);
    return &pPart->getParams();
}

PartParams* PartSlots::addPartWithMeter(MeterSink* pSink)
{
    PartParams* pAdded = nullptr;
    holdingPartCount([&] { pAdded = addInTurn(_engine.getPartCount(), &pSink); });
    return pAdded;
}

PartParams* PartSlots::addPartAt(int index)
{
    PartParams* pAdded = nullptr;
    holdingPartCount([&] { pAdded = addInTurn(index, nullptr); });
    return pAdded;
}

PartParams* PartSlots::addInTurn(int index, MeterSink* const* ppSink)
{
    const int count = _engine.getPartCount();
    if (index != count || count >= s_maxParts) {
        logRefused("adding", index, count);
        return nullptr;
    }
    PartParams* pAdded = getOrCreate(index, &s_editorContext);
    if (pAdded == nullptr)
        return nullptr;
    // After the listener has given its meter: the caller's sink is the one the part feeds.
    if (ppSink != nullptr)
        _engine.getPart(index)->setOutputMeter(*ppSink);
    _engine.getPatchStateInterface().partAdded();
    return pAdded;
}

bool PartSlots::removePartAt(int index, const PartParams* pExpected)
{
    bool bRemoved = false;
    holdingPartCount([&] { bRemoved = removeInTurn(index, pExpected); });
    return bRemoved;
}

bool PartSlots::removeInTurn(int index, const PartParams* pExpected)
{
    const int count = _engine.getPartCount();
    const PartEngine* pPart = index >= 0 && index < count ? _engine.getPart(index) : nullptr;
    // The engine keeps at least one part; the part asked for may have gone with a patch applied
    // since the caller looked.
    if (count <= 1 || pPart == nullptr || (pExpected != nullptr && &pPart->getParams() != pExpected)) {
        logRefused("removing", index, count);
        return false;
    }
    const int current = _engine.getCurrentPartIndex();
    PartList::Detached gone;
    if (current == index && index == 0) {
        // Nothing stands before part 0: the part after it becomes current, and after the removal
        // it is part 0. It is selected before the removal so that the current part never names a
        // removed one.
        _engine.selectPart(1);
        gone = _engine.takePart(0);
        selectAndTell(0, &s_editorContext);
    } else if (current == index) {
        selectAndTell(index - 1, &s_editorContext);
        gone = _engine.takePart(index);
    } else if (current > index) {
        gone = _engine.takePart(index);
        // The same part, one place further up.
        _engine.selectPart(current - 1);
    } else {
        gone = _engine.takePart(index);
    }
    if (gone.get() == nullptr)
        return false;
    removed(std::move(gone), index, &s_editorContext);
    _engine.getPatchStateInterface().partRemoved(index);
    return true;
}

void PartSlots::removed(PartList::Detached gone, int index, const ParamChangeContext* pContext)
{
    PartSlotsListener* pListener = _pPartListener.load(std::memory_order_acquire);
    if (pListener == nullptr)
        return;
    const bool bReached = pListener->onPartRemoved(*this, index, pContext);
    if (!bReached && !gone->wasCurrent())
        return;  // destroyed here, on the thread that removed it
    std::lock_guard<std::mutex> lock(_removedMutex);
    _removed.push_back(std::move(gone));
}

void PartSlots::releaseRemovedParts(std::span<const PartParams* const> held)
{
    std::vector<PartList::Detached> freed;
    {
        std::lock_guard<std::mutex> lock(_removedMutex);
        auto isHeld = [&](const PartList::Detached& part) {
            return std::find(held.begin(), held.end(), &part->getParams()) != held.end();
        };
        const auto kept = std::stable_partition(_removed.begin(), _removed.end(), isHeld);
        freed.assign(std::make_move_iterator(kept), std::make_move_iterator(_removed.end()));
        _removed.erase(kept, _removed.end());
    }
    // The parts are destroyed here, outside the mutex.
}

int PartSlots::removedPartCount()
{
    std::lock_guard<std::mutex> lock(_removedMutex);
    return static_cast<int>(_removed.size());
}

}  // namespace Synth
