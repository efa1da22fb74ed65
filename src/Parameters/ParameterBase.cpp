#include "Parameters/ParameterBase.h"

#include "Parameters/GroupParamT.h"
#include "Parameters/ParamUIListener.h"
#include "Parameters/RandomSource.h"
#include "common/Assert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// The parameters that an edit gesture changed and that it has not ended yet. Gestures come from an
// editor's GUI thread, so the list is short; the mutex keeps two editors on two threads apart.
// Lock order: alone (nothing is called with it held).
class OpenGestures
{
public:
    // Marks p open or closed; answers whether it was open.
    bool set(const ParameterBase* p, bool bOpen)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = std::find(_open.begin(), _open.end(), p);
        const bool bWas = found != _open.end();
        if (bWas && !bOpen)
            _open.erase(found);
        else if (!bWas && bOpen)
            _open.push_back(p);
        _count.store(_open.size(), std::memory_order_relaxed);
        return bWas;
    }
    // A parameter that goes mid-gesture leaves no entry a new one at its address could inherit.
    void forget(const ParameterBase* p)
    {
        if (_count.load(std::memory_order_relaxed) != 0)
            set(p, false);
    }

private:
    std::mutex _mutex;
    std::vector<const ParameterBase*> _open;
    std::atomic<std::size_t> _count{0};
};

// Never destroyed: parameters of static objects may go after it would.
OpenGestures& openGestures()
{
    static OpenGestures* const s_open = new OpenGestures;
    return *s_open;
}

// The context the listeners hear of a change of p: a gesture writes every parameter it may move at
// each step, changed or not (a frequency drag writes coarse and fine), so the listeners, the host
// bridge above all, hear p's part of it whole: one begin at the first step that changes p, one end
// at the gesture's end, and nothing of a gesture that never changed it. The context is in storage
// when it differs from the change's own; null when the listeners hear nothing.
const ParamChangeContext* heardGesture(const ParameterBase* p, bool bChanged,
                                       const ParamChangeContext* pContext, ParamChangeContext& storage)
{
    using Gesture = ParamChangeContext::Gesture;
    const Gesture g = pContext->gesture;
    if (g == Gesture::Single)
        return bChanged ? pContext : nullptr;
    Gesture heard = g;
    if (g == Gesture::End) {
        if (!openGestures().set(p, false)) {
            if (!bChanged)
                return nullptr;
            heard = Gesture::Single;
        }
    } else {
        if (!bChanged)
            return nullptr;
        const bool bWasOpen = openGestures().set(p, true);
        heard = g == Gesture::Begin || !bWasOpen ? Gesture::Begin : Gesture::Continue;
    }
    if (heard == g)
        return pContext;
    storage = *pContext;
    storage.gesture = heard;
    return &storage;
}

}  // namespace

ParameterBase::ParameterBase(GroupParamT* pOwner, const char* name) : _pOwner(pOwner), _name(name)
{
    SOLVANE_ASSERT(name != nullptr);
}

ParameterBase::~ParameterBase()
{
    // Nobody walks a parameter's listeners while it is destroyed; owners detach listeners first.
    delete _pGroupListeners.load();
    openGestures().forget(this);
}

void ParameterBase::dispatchToUI(bool bAsync, UpdateContext uc)
{
    ListenerGuard::ReadSection section;
    ParamUIListener* pUI = getUIListener();
    if (pUI != nullptr && pUI->hasWindow())
        pUI->dispatchUpdate(bAsync, uc);
}

void ParameterBase::notifyChanged(bool bChanged, const ParamChangeContext* pContext)
{
    if ((bChanged || pContext->bForceUI || isControlled()) && !pContext->isEditorsOwnEdit())
        dispatchToUI(pContext->bAsync, pContext->updateContext);

    ParamChangeContext balanced;
    const ParamChangeContext* pHeard = heardGesture(this, bChanged, pContext, balanced);
    if (pHeard == nullptr)
        return;
    forEachGroupListener([this, pHeard](ParamGroupListener& l) { l.onParamChanged(this, pHeard); });
    if (_pOwner != nullptr)
        _pOwner->notifyTreeListeners(this, pHeard);
}

void ParameterBase::notifyControllingChange(const ParamChangeContext* pContext)
{
    if (!pContext->bNotify)
        return;
    const bool bInternalOnly = pContext->isBulkLoad();
    forEachGroupListener([this, pContext, bInternalOnly](ParamGroupListener& l) {
        if (!bInternalOnly || l.getKind() == ParamGroupListener::Kind::Internal)
            l.onParamChanged(this, pContext);
    });
}

bool ParameterBase::sanitiseExternal(float n, float& out)
{
    if (!std::isfinite(n))
        return false;
    out = std::clamp(n, 0.0f, 1.0f);
    return true;
}

void ParameterBase::setNormalisedFromHost(float n, bool bAsync)
{
    if (isLocked())
        return;
    float safe = 0.0f;
    if (!sanitiseExternal(n, safe))
        return;
    const ParamChangeContext context = ParamChangeContext::host(bAsync);
    notifyChanged(setNormalisedValue(safe, &context, -1), &context);
}

void ParameterBase::setNormalised(float n, const ParamChangeContext* pContext, int version)
{
    if (!canChange(pContext))
        return;
    notifyChanged(setNormalisedValue(n, pContext, version), pContext);
}

void ParameterBase::resetToDefault(const ParamChangeContext* pContext)
{
    if (canChange(pContext))
        notifyChanged(setToDefault(pContext), pContext);
}

void ParameterBase::revert(const ParamChangeContext* pContext)
{
    if (canChange(pContext))
        notifyChanged(setToInitial(pContext), pContext);
}

void ParameterBase::resetToZero(const ParamChangeContext* pContext)
{
    if (canChange(pContext))
        notifyChanged(setToZero(pContext), pContext);
}

void ParameterBase::reset(ResetKind kind, const ParamChangeContext* pContext)
{
    switch (kind) {
    case ResetKind::Zero:
        resetToZero(pContext);
        break;
    case ResetKind::Initial:
        revert(pContext);
        break;
    default:
        resetToDefault(pContext);
        break;
    }
}

void ParameterBase::randomise(RandomSource& source, const ParamChangeContext* pContext)
{
    if (!canChange(pContext)) {
        source.dropOneShots();
        return;
    }
    if (!source.shouldRandomise())
        return;
    ++source.count;
    randomiseImpl(source, pContext);
}

void ParameterBase::setLocked(bool bLocked, bool bWholeBlock)
{
    _bLocked.store(bLocked, std::memory_order_relaxed);
    const UpdateContext uc{UpdateContext::Type::ValueChange, true};
    {
        ListenerGuard::ReadSection section;
        ParamUIListener* pUI = getUIListener();
        if (pUI != nullptr && pUI->hasWindow())
            pUI->showLock(uc, this);
    }
    forEachGroupListener([this, uc](ParamGroupListener& l) {
        if (l.getKind() == ParamGroupListener::Kind::PartListRow)
            l.onLockChanged(this, uc);
    });
}

void ParameterBase::refreshUI(UpdateContext uc)
{
    ListenerGuard::ReadSection section;
    if (ParamUIListener* pUI = getUIListener())
        pUI->update(uc);
}

void ParameterBase::addListener(ParamGroupListener* pListener)
{
    if (_pOwner != nullptr)
        _pOwner->addParamListener(this, pListener);
}

void ParameterBase::removeListener(ParamGroupListener* pListener)
{
    if (_pOwner != nullptr)
        _pOwner->removeParamListener(this, pListener);
}

std::vector<ParamGroupListener*> ParameterBase::getListeners() const
{
    if (_pOwner == nullptr)
        return {};
    return _pOwner->getParamListeners(this);
}

ParamBlock* ParameterBase::getMultiGroup() const
{
    return _pOwner != nullptr ? _pOwner->getMultiGroup(this) : nullptr;
}

bool ParameterBase::isInMultiGroup() const
{
    return _pOwner != nullptr && _pOwner->hasMultiGroup(this);
}

void ParameterBase::setHostIndex(int index)
{
    SOLVANE_ASSERT(index >= -1 && index <= INT16_MAX);
    _hostIndex.store(static_cast<std::int16_t>(index), std::memory_order_relaxed);
}
