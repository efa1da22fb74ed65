#pragma once

#include "controls/lists/ListModel.h"

#include <mutex>
#include <vector>

namespace Editor {

// The lists that show one pane of a model. Lists join and leave on the GUI thread, while the
// library's worker wakes them from its own thread. On another thread the listeners are called
// holding the set's mutex (they only post), so a list that has left is never called; on the GUI
// thread after releasing it (a listener there may call the model, or leave).
class ListListenerSet
{
public:
    // A listener is in the set at most once; removing an absent one does nothing.
    void set(bool bAdd, Controls::ListModelListener* pListener);
    void notify(Controls::ListModel* pModel, int code, bool bFromOtherThread);
    bool empty() const;

private:
    mutable std::mutex _mutex;
    std::vector<Controls::ListModelListener*> _listeners;
};

}  // namespace Editor
