#include "editor/logic/library/ListListenerSet.h"

#include <algorithm>

namespace Editor {

void ListListenerSet::set(bool bAdd, Controls::ListModelListener* pListener)
{
    if (pListener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = std::find(_listeners.begin(), _listeners.end(), pListener);
    if (bAdd && found == _listeners.end())
        _listeners.push_back(pListener);
    else if (!bAdd && found != _listeners.end())
        _listeners.erase(found);
}

void ListListenerSet::notify(Controls::ListModel* pModel, int code, bool bFromOtherThread)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (bFromOtherThread) {
        // Held while they are called: a list that leaves on the GUI thread is never called once
        // it has left. Called so, a listener only posts to its window.
        for (Controls::ListModelListener* pListener : _listeners)
            pListener->onListModelChanged(pModel, code, true);
        return;
    }
    const std::vector<Controls::ListModelListener*> listeners = _listeners;
    lock.unlock();
    for (Controls::ListModelListener* pListener : listeners)
        pListener->onListModelChanged(pModel, code, bFromOtherThread);
}

bool ListListenerSet::empty() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _listeners.empty();
}

}  // namespace Editor
