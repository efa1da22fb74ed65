/*
 * Copies what a notification says of its node into a record queued under the mutex, and hands the
 * whole queue over in one exchange, so the reader goes through it with the lock released.
 */
#include "editor/logic/library/LibraryEventInbox.h"

#include "patch/library/DirNode.h"
#include "patch/library/LibraryListener.h"

#include <utility>

namespace Editor {

bool LibraryEventInbox::record(int type, Patch::LibraryNode* pNode)
{
    Event event;
    event.type = type;
    event.pNode = pNode;
    if (pNode != nullptr) {
        event.kind = pNode->getKind();
        if (event.kind == Patch::LibraryNode::Folder)
            event.bScanRoot = static_cast<const Patch::DirNode*>(pNode)->isRoot();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_events.size() >= s_maxQueued) {
        _events.clear();
        // Marked as a scan root so that the reader resets its view.
        _events.push_back({Patch::LibraryListener::FolderChanged, nullptr, Patch::LibraryNode::Folder, true});
    }
    _events.push_back(event);
    return !isGuiThread();
}

std::vector<LibraryEventInbox::Event> LibraryEventInbox::take()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::exchange(_events, {});
}

}  // namespace Editor
