#include "synth/PartSlots.h"

#include "Parameters/ParamChangeContext.h"
#include "common/Assert.h"
#include "records/PatchPartEvents.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartSlotsListener.h"
#include "synth/PatchChangeListener.h"

#include <algorithm>
#include <iterator>

namespace Synth {

namespace {

// The editor's own part-list actions: origin editor, on the GUI thread.
constexpr ParamChangeContext s_editorContext{ParamChangeContext::Origin::Editor, false};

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

PartParams& PartSlots::getOrCreate(int index, const ParamChangeContext* pContext)
{
    SOLVANE_ASSERT(index >= 0 && index <= _engine.getPartCount());
    if (index < _engine.getPartCount())
        return _engine.getPart(index)->getParams();
    PartEngine* pPart = _engine.addPart();
    if (PartSlotsListener* pListener = _pPartListener.load(std::memory_order_acquire))
        pPart->setOutputMeter(pListener->onPartAdded(*this, pPart->getParams(), pContext));
    return pPart->getParams();
}

void PartSlots::trimTo(int count, const ParamChangeContext* pContext)
{
    SOLVANE_ASSERT(count >= 1);
    while (_engine.getPartCount() > count) {
        const int last = _engine.getPartCount() - 1;
        if (_engine.getCurrentPartIndex() == last)
            selectAndTell(last - 1, pContext);
        PartList::Detached gone = _engine.takePart(last);
        PartSlotsListener* pListener = _pPartListener.load(std::memory_order_acquire);
        if (pListener != nullptr)
            pListener->onPartRemoved(*this, last, pContext);
        keepOrDrop(std::move(gone), pListener);
    }
}

void PartSlots::select(int index, const ParamChangeContext* pContext)
{
    if (index != _engine.getCurrentPartIndex())
        selectAndTell(index, pContext);
}

void PartSlots::selectFromEditor(int index)
{
    select(index, &s_editorContext);
}

PartParams& PartSlots::attachMeter(int index, MeterSink* pSink)
{
    PartEngine* pPart = _engine.getPart(index);
    pPart->setOutputMeter(pSink);
    return pPart->getParams();
}

PartParams& PartSlots::addPartWithMeter(MeterSink* pSink)
{
    PartEngine* pPart = _engine.addPart();
    pPart->setOutputMeter(pSink);
    _engine.getPatchStateInterface().partAdded();
    return pPart->getParams();
}

void PartSlots::removePartAt(int index)
{
    // The engine keeps at least one part.
    SOLVANE_ASSERT(_engine.getPartCount() > 1);
    // The caller's rows show the part until they are told otherwise, on this thread.
    const PartSlotsListener* pListener = _pPartListener.load(std::memory_order_acquire);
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
    keepOrDrop(std::move(gone), pListener);
    _engine.getPatchStateInterface().partRemoved(index);
}

void PartSlots::keepOrDrop(PartList::Detached part, const PartSlotsListener* pListener)
{
    if (pListener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(_removedMutex);
    _removed.push_back(std::move(part));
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
