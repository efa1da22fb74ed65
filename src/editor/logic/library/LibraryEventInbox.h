#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Patch {
class LibraryNode;
}

namespace Editor {

// Hands the patch library's events to the GUI thread. The library calls its listeners on the
// thread that changed the tree (its scan worker included) while it holds its listener-set mutex;
// a list model then must neither change what the GUI thread reads nor call back into the library
// (which would take the tree mutex after the listener-set mutex). So a model only records the
// event here and wakes its lists, which post to their windows; the GUI thread takes the events
// out and applies them with no library mutex held.
//
// What an event says of its node is read while the node is certainly alive (inside the
// notification); afterwards the node's address is kept for comparison only, never followed.
//
// Threads: record on any thread; take on the GUI thread. Lock order: the library's mutexes before
// the inbox's mutex; nothing is called holding it.
class LibraryEventInbox
{
public:
    struct Event
    {
        int type = 0;
        // For comparison only: the node may be gone by the time the event is applied.
        const Patch::LibraryNode* pNode = nullptr;
        // The node's kind, -1 without a node.
        int kind = -1;
        // The node is the folder a scan starts from: the tree was rebuilt.
        bool bScanRoot = false;
    };

    // True when the event was recorded on a thread other than the GUI thread's (the one that made
    // the inbox).
    bool record(int type, Patch::LibraryNode* pNode);
    std::vector<Event> take();
    bool isGuiThread() const { return std::this_thread::get_id() == _guiThread; }

private:
    // Beyond this the older events say nothing the newer do not: the oldest are replaced by a
    // rebuild of the whole view.
    static constexpr std::size_t s_maxQueued = 256;

    const std::thread::id _guiThread = std::this_thread::get_id();
    std::mutex _mutex;
    std::vector<Event> _events;
};

}  // namespace Editor
