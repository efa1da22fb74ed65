/*
 * Listener lists are changed by copy and replace: a registration builds an edited copy, stores its
 * pointer in the parameter, and hands the old list to ListenerGuard, since a walk may still be
 * reading it. The write mutex spans load to store; otherwise two registrations could start from
 * the same list and one change would be lost.
 */
#include "Parameters/RootGroupParam.h"

#include <algorithm>
#include <mutex>

namespace {

// Gives retire's untyped pointer its list type back, so the vector's destructor runs; null does no
// harm here.
void deleteList(void* p)
{
    delete static_cast<ParameterBase::ListenerList*>(p);
}

}  // namespace

void RootGroupParam::addParamListener(ParameterBase* pParam, ParamGroupListener* pListener)
{
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    const ParameterBase::ListenerList* pOld = pParam->_pGroupListeners.load();
    auto* pNew = pOld != nullptr ? new ParameterBase::ListenerList(*pOld) : new ParameterBase::ListenerList;
    pNew->push_back(pListener);
    pParam->_pGroupListeners.store(pNew);
    ListenerGuard::retire(const_cast<ParameterBase::ListenerList*>(pOld), &deleteList);
}

void RootGroupParam::removeParamListener(ParameterBase* pParam, ParamGroupListener* pListener)
{
    std::lock_guard<std::mutex> lock(ListenerGuard::writeMutex());
    const ParameterBase::ListenerList* pOld = pParam->_pGroupListeners.load();
    if (pOld == nullptr || std::find(pOld->begin(), pOld->end(), pListener) == pOld->end())
        return;
    auto* pNew = new ParameterBase::ListenerList(*pOld);
    pNew->erase(std::remove(pNew->begin(), pNew->end(), pListener), pNew->end());
    // An empty list is stored as null, which addParamListener takes as the start of a fresh list.
    if (pNew->empty()) {
        delete pNew;
        pNew = nullptr;
    }
    pParam->_pGroupListeners.store(pNew);
    ListenerGuard::retire(const_cast<ParameterBase::ListenerList*>(pOld), &deleteList);
    // Comes after the store: walks that began earlier may still hold the old list with pListener
    // in it.
    ListenerGuard::waitForReaders();
}

std::vector<ParamGroupListener*> RootGroupParam::getParamListeners(const ParameterBase* pParam) const
{
    std::vector<ParamGroupListener*> copy;
    pParam->forEachGroupListener([&copy](ParamGroupListener& l) { copy.push_back(&l); });
    return copy;
}
