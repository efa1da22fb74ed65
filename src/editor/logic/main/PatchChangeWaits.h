#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Editor {

// The senders of patch changes from threads that may not touch the editor window, each waiting
// until the GUI thread has rebound the window to the new part. A sender takes a ticket, posts it
// with its message and waits on it; the GUI thread releases the ticket after the rebind.
//
// Each sender waits on a ticket of its own, so two concurrent senders never consume each other's
// signal. Every wait is bounded: the GUI thread may be blocked on something the sender holds, or
// not pump messages at all. When the window is destroyed every pending wait ends at once, since
// the messages that would have ended them are never handled, and senders get no ticket until a
// window exists again.
//
// One rebind may serve several senders: the GUI thread notes the last ticket given before it
// rebinds and releases every ticket up to it afterwards.
//
// Threads: newTicket, wait and forget on any sender thread; release, lastTicket, releaseThrough,
// windowCreated and windowDestroyed on the GUI thread. One mutex guards the tickets; nothing outside is
// called with it held, so it sits below every other lock.
class PatchChangeWaits
{
public:
    // Never 0 for a real ticket; fits a window message's parameter.
    using Ticket = std::uint32_t;

    enum class Outcome
    {
        Rebound,     // the GUI thread released the ticket
        WindowGone,  // no window, or it was destroyed while the sender waited
        TimedOut,
    };

    // A new pending ticket for the calling sender; 0 while there is no window.
    Ticket newTicket();
    // Waits until the ticket is released, the window is destroyed or the timeout passes, then
    // forgets the ticket. A ticket that is not pending answers WindowGone at once.
    Outcome wait(Ticket ticket, std::chrono::milliseconds timeout);
    // The sender could not post its message: the ticket is dropped without a wait.
    void forget(Ticket ticket);

    // GUI thread: the rebind the ticket's sender waits for is done. A ticket whose sender has
    // already given up is ignored.
    void release(Ticket ticket);
    // The last ticket given so far (0 before the first).
    Ticket lastTicket() const;
    // Releases every pending ticket given up to and including last.
    void releaseThrough(Ticket last);
    void windowCreated();
    // Ends every pending wait; later senders get no ticket until windowCreated.
    void windowDestroyed();

    std::size_t pendingCount() const;

private:
    struct Waiter
    {
        std::condition_variable signal;
        bool bReleased = false;
        bool bGone = false;
    };

    mutable std::mutex _mutex;
    std::map<Ticket, std::shared_ptr<Waiter>> _waiters;
    Ticket _lastTicket = 0;
    bool _bWindow = false;
};

}  // namespace Editor
