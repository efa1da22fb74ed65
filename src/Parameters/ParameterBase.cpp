#include "Parameters/ParameterBase.h"

#include "Parameters/GroupParamT.h"
#include "Parameters/ParamUIListener.h"
#include "Parameters/RandomSource.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>

ParameterBase::ParameterBase(GroupParamT* pOwner, const char* name) : _pOwner(pOwner), _name(name)
{
    SOLVANE_ASSERT(name != nullptr);
}

ParameterBase::~ParameterBase()
{
    // Nobody walks a parameter's listeners while it is destroyed; owners detach listeners first.
    delete _pGroupListeners.load();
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

    // Unchanged values reach no group listener, but the end of a gesture always does, so the host
    // bridge can close an edit gesture.
    if (!bChanged && pContext->gesture != ParamChangeContext::Gesture::End)
        return;
    forEachGroupListener([this, pContext](ParamGroupListener& l) { l.onParamChanged(this, pContext); });
    if (_pOwner != nullptr)
        _pOwner->notifyTreeListeners(this, pContext);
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
