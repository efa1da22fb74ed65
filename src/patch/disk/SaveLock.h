#pragma once

#include <filesystem>
#include <string>

namespace Patch {

// Saves of one file, from any thread of any process, one at a time. A save checks that the file
// is still the one it read, writes the new file and moves it into place; two saves that overlap
// would both pass the check and the second would overwrite the first unseen. Holding this lock
// from the check to the move makes the later save see the earlier one's file and refuse.
//
// The lock is a small file beside the target, held through the operating system (a share-nothing
// open on Windows, flock elsewhere), never by its mere existence: the system lets go of it when
// the process that held it ends, however it ends, so a crash never locks a user out of a bank. A
// file left behind by a crash is taken over by the next save.
//
// Threads: a lock is taken and let go on one thread. It waits for another process (or another
// thread) for some seconds, so it is taken before any mutex of the plug-in and while holding
// none: lock order is this lock, then the patch state's mutex and whatever comes after it. A
// thread that holds the lock of a target and takes it again (a save that took it before the
// patch state, then writes the file from inside it) shares the lock it holds and waits for
// nothing. One target's lock at a time per thread.
class SaveLock
{
public:
    // Waits for the lock of `target` while another save holds it, for some seconds at most.
    explicit SaveLock(const std::filesystem::path& target);
    // Lets go of the lock and removes its file (a lock shared with an outer one of this thread
    // leaves both to the outer one).
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    enum class State
    {
        Held,
        // Another save held it all the while.
        Busy,
        // No lock file can be made beside the target (nor, then, any other file).
        CannotCreate,
        // The lock file is there but its file system locks nothing (some network and user-space
        // ones): the save goes on unlocked, as it did before there was a lock, and the log says so.
        Unlocked
    };
    State getState() const { return _state; }
    bool isHeld() const { return _state == State::Held; }
    // Whether a save may go on: the lock is held, or cannot be on this file system.
    bool allowsSave() const { return _state == State::Held || _state == State::Unlocked; }
    // The system's reason when the lock file cannot be made or cannot be locked.
    const std::string& getSystemReason() const { return _systemReason; }

    // Whether this thread holds the lock of `target` (or goes on unlocked under it), so that a
    // save under it waits for nothing.
    static bool isTakenOnThisThread(const std::filesystem::path& target);

    // The lock file of `target`: a short name of its own beside it (the target's name may be as
    // long as the system allows), the same for every process.
    static std::filesystem::path lockPathOf(const std::filesystem::path& target);

private:
    void take();
    void unlist();
    static const SaveLock* takenOnThisThread(const std::filesystem::path& lockPath);

    std::filesystem::path _lockPath;
    State _state = State::Held;
    std::string _systemReason;
    // Shares the lock of an outer SaveLock of this thread.
    bool _bShared = false;
    // In this thread's list of locks taken, after the one it was taken under.
    bool _bListed = false;
    SaveLock* _pOuter = nullptr;
#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
};

}  // namespace Patch
