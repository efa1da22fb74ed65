/*
 * Keeps one record per pending ticket, each with its own condition variable, in a map under one
 * mutex. The GUI thread sets a flag in the record and then signals; the woken sender reads the
 * flags to tell how its wait ended. A released record stays in the map until its sender collects
 * it in wait or drops it with forget, while destroying the window empties the map.
 */
#include "editor/logic/main/PatchChangeWaits.h"

namespace Editor {

PatchChangeWaits::Ticket PatchChangeWaits::newTicket()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_bWindow)
        return 0;
    // The counter wraps to 0 after the largest 32-bit value; 0 means "no ticket" and is skipped,
    // as is a number still pending.
    do
        ++_lastTicket;
    while (_lastTicket == 0 || _waiters.count(_lastTicket) != 0);
    _waiters.emplace(_lastTicket, std::make_shared<Waiter>());
    return _lastTicket;
}

PatchChangeWaits::Outcome PatchChangeWaits::wait(Ticket ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(_mutex);
    const auto found = _waiters.find(ticket);
    if (found == _waiters.end())
        return Outcome::WindowGone;
    // A reference of its own: windowDestroyed may clear the map while this thread sleeps, and the
    // condition variable must outlive the wait.
    const std::shared_ptr<Waiter> pWaiter = found->second;
    // The flags are tested before sleeping, so a release that came between newTicket and wait is
    // not lost.
    const bool bEnded =
        pWaiter->signal.wait_for(lock, timeout, [&] { return pWaiter->bReleased || pWaiter->bGone; });
    // After a destroy the map no longer holds this waiter; the ticket's number is never reused.
    const auto still = _waiters.find(ticket);
    if (still != _waiters.end() && still->second == pWaiter)
        _waiters.erase(still);
    if (!bEnded)
        return Outcome::TimedOut;
    // A release followed by a destroy before the sender wakes still counts as Rebound.
    return pWaiter->bReleased ? Outcome::Rebound : Outcome::WindowGone;
}

void PatchChangeWaits::forget(Ticket ticket)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _waiters.erase(ticket);
}

void PatchChangeWaits::release(Ticket ticket)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _waiters.find(ticket);
    if (found == _waiters.end())
        return;
    found->second->bReleased = true;
    found->second->signal.notify_all();
}

PatchChangeWaits::Ticket PatchChangeWaits::lastTicket() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastTicket;
}

void PatchChangeWaits::releaseThrough(Ticket last)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The map is ordered by ticket, so the walk can stop at the first one above last.
    for (auto it = _waiters.begin(); it != _waiters.end() && it->first <= last; ++it) {
        it->second->bReleased = true;
        it->second->signal.notify_all();
    }
}

void PatchChangeWaits::windowCreated()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bWindow = true;
}

void PatchChangeWaits::windowDestroyed()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bWindow = false;
    // Each waiter keeps its own record alive until it wakes.
    for (auto& [ticket, pWaiter] : _waiters) {
        pWaiter->bGone = true;
        pWaiter->signal.notify_all();
    }
    _waiters.clear();
}

std::size_t PatchChangeWaits::pendingCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _waiters.size();
}

}  // namespace Editor
