#pragma once

namespace Patch {

// What the patch state hears of the part list from the engine side: the editor added or removed a
// part, and the current patch must follow.
class PatchPartEvents
{
public:
    // A part was appended at the back by the editor.
    virtual void partAdded() = 0;
    // The part at `index` was removed by the editor.
    virtual void partRemoved(int index) = 0;

protected:
    ~PatchPartEvents() = default;
};

}  // namespace Patch
