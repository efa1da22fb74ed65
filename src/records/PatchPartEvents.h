#pragma once

#include <functional>

namespace Patch {

// What the patch state hears of the part list from the engine side: the editor added or removed a
// part, and the current patch must follow.
//
// The patch state's lock is the one owner of part-count changes: a patch applied and the editor's
// add and delete each run whole inside it, so whoever runs there sees the count hold still.
class PatchPartEvents
{
public:
    // Runs `change` holding the patch state's lock. `change` may add or remove parts and call the
    // two events below (the lock is recursive); it must not wait on another thread nor call the
    // host.
    virtual void changePartsInTurn(const std::function<void()>& change) = 0;
    // The same without waiting: runs `change` only when the lock is free now (or this thread holds
    // it); answers whether it ran. For a caller that must never wait, as opening the editor.
    virtual bool tryChangePartsInTurn(const std::function<void()>& change) = 0;
    // A part was appended at the back by the editor.
    virtual void partAdded() = 0;
    // The part at `index` was removed by the editor.
    virtual void partRemoved(int index) = 0;

protected:
    ~PatchPartEvents() = default;
};

}  // namespace Patch
