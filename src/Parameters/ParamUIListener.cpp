/*
 * Keeps a control and its parameter pointing at each other: attach and detach change both ends,
 * editParam carries edits down, dispatchUpdate brings changes back.
 */
#include "Parameters/ParamUIListener.h"

#include "Parameters/ListenerGuard.h"
#include "Parameters/ParameterBase.h"

ParamUIListener::~ParamUIListener()
{
    detach();
}

void ParamUIListener::attach(ParameterBase* p)
{
    if (p == _pParam)
        return;
    ParameterBase* pOld = _pParam;
    // The old parameter may already have been taken over by another control: leave it to that one.
    if (pOld != nullptr && pOld->getUIListener() == this)
        pOld->setUIListener(nullptr);
    _pParam = p;
    if (p != nullptr)
        p->setUIListener(this);
    // Binding from or to null shows no lock here.
    if (pOld != nullptr && p != nullptr && pOld->isLocked() != p->isLocked())
        showLock({UpdateContext::Type::Refresh, false}, p);
}

void ParamUIListener::dispatchUpdate(bool bAsync, UpdateContext uc)
{
    if (bAsync)
        postUpdate(uc);
    else
        update(uc);
}

void ParamUIListener::detach()
{
    if (_pParam == nullptr)
        return;
    if (_pParam->getUIListener() == this)
        _pParam->setUIListener(nullptr);
    _pParam = nullptr;
    // With the pointer already cleared, later read sections miss this control; the wait covers
    // those that loaded it before.
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    ListenerGuard::waitForReaders();
}

void ParamUIListener::editParam(float n, ParamChangeContext::Gesture gesture)
{
    if (_pParam == nullptr)
        return;
    // This context overrides a lock and keeps notifyChanged from updating the control that made
    // the edit.
    const ParamChangeContext context = ParamChangeContext::editorEdit(gesture);
    _pParam->setNormalised(n, &context, -1);
}
