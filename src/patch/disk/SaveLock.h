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
// file left behind by a crash is taken over by the next save. Lock order: this lock is taken
// without holding any mutex of the plug-in, and only one at a time.
class SaveLock
{
public:
    // Waits for the lock of `target` while another save holds it, for some seconds at most.
    explicit SaveLock(const std::filesystem::path& target);
    // Lets go of the lock and removes its file.
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    enum class State
    {
        Held,
        // Another save held it all the while.
        Busy,
        // No lock file can be made beside the target (nor, then, any other file).
        CannotCreate
    };
    State getState() const { return _state; }
    bool isHeld() const { return _state == State::Held; }
    // The system's reason when the lock file cannot be made.
    const std::string& getSystemReason() const { return _systemReason; }

    // The lock file of `target`: a short name of its own beside it (the target's name may be as
    // long as the system allows), the same for every process.
    static std::filesystem::path lockPathOf(const std::filesystem::path& target);

private:
    std::filesystem::path _lockPath;
    State _state = State::Held;
    std::string _systemReason;
#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
};

}  // namespace Patch
