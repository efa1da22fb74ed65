#pragma once

#include <cstdint>

namespace Patch {

class LibraryNode;

// Handed to library operations and passed on to listeners.
struct LibraryEventContext
{
    // Of the parameter changes a resulting load makes: 0 none, 1 editor, 2 host.
    std::uint8_t origin = 0;
    // Non-zero when those changes reach the editor by posted messages (the workers use 2).
    std::uint8_t bAsync = 0;
    // Set in the copy listeners get: a call made with it neither notifies again nor takes the
    // listener-set mutex, which the caller holds.
    std::uint8_t bInNotification = 0;
    // The caller holds the tree mutex.
    std::uint8_t bTreeLocked = 0;
};

// A view of the library (a list of the patch manager, the patch selector). It reads the tree
// through the path the library tracks for it and is told of changes on the thread that made them
// (a worker's included), holding the listener-set mutex: it reaches its window by posting.
class LibraryListener
{
public:
    enum Event : int
    {
        Refresh = 0,
        UpdateStarted = 1,
        AboutToRemove = 2,
        FolderChanged = 3,
    };

    virtual ~LibraryListener() = default;
    // 0 follows the current patch, 1 the item loaded into a part slot, 2 browses on its own.
    virtual int getPathKind() const = 0;
    // The part slot a kind-1 listener follows; -1 otherwise.
    virtual int getPartIndex() const = 0;
    virtual void onLibraryEvent(int type, LibraryNode* pNode, const LibraryEventContext& context) = 0;
};

}  // namespace Patch
