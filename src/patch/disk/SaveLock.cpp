#include "patch/disk/SaveLock.h"

#include "patch/disk/SystemReason.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Patch {

namespace {

// A save holds the lock while it writes and syncs one file, a few milliseconds and rarely more
// than a second even on a slow drive: a save still waiting after this long is refused rather than
// left hanging on a process that has stopped.
constexpr std::chrono::seconds s_patience{10};
constexpr std::chrono::milliseconds s_firstPause{1};
constexpr std::chrono::milliseconds s_longestPause{20};

class Waiting
{
public:
    // Whether to try again, after a pause that grows from a millisecond, so that a quick save
    // before this one costs little and a long one no busy loop.
    bool pauseAgain()
    {
        if (std::chrono::steady_clock::now() >= _deadline)
            return false;
        std::this_thread::sleep_for(_pause);
        _pause = std::min(_pause * 2, s_longestPause);
        return true;
    }

private:
    std::chrono::steady_clock::time_point _deadline = std::chrono::steady_clock::now() + s_patience;
    std::chrono::milliseconds _pause = s_firstPause;
};

}  // namespace

fs::path SaveLock::lockPathOf(const fs::path& target)
{
    // The target's own name, hashed: names that differ only in letter case are one file on
    // Windows, and take one lock there.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const fs::path name = target.filename();
    for (auto c : name.native()) {
#ifdef _WIN32
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
#endif
        hash = (hash ^ static_cast<std::uint64_t>(c)) * 0x100000001b3ull;
    }
    static constexpr char s_digits[] = "0123456789abcdef";
    std::string lockName = "~svfm";
    for (int shift = 60; shift >= 0; shift -= 4)
        lockName += s_digits[(hash >> shift) & 0xF];
    lockName += ".lck";
    return target.parent_path() / lockName;
}

#ifdef _WIN32

SaveLock::SaveLock(const fs::path& target) : _lockPath(lockPathOf(target))
{
    const std::wstring lockPath = systemPathOf(_lockPath);
    Waiting waiting;
    for (;;) {
        // Shared with nobody: the open itself is the lock, and closing it (also by the system, when
        // the process ends) removes the file.
        HANDLE handle = CreateFileW(
            lockPath.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            _handle = handle;
            return;
        }
        const DWORD error = GetLastError();
        // A lock file that is being removed refuses to be opened as if access were denied, and
        // is worth waiting for; in a folder that refuses new files there is no lock file at all.
        const bool bMayBeHeld = error == ERROR_SHARING_VIOLATION ||
                                (error == ERROR_ACCESS_DENIED &&
                                 (GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES ||
                                  GetLastError() != ERROR_FILE_NOT_FOUND));
        if (bMayBeHeld && waiting.pauseAgain())
            continue;
        _state = error == ERROR_SHARING_VIOLATION ? State::Busy : State::CannotCreate;
        _systemReason = systemReason(error);
        return;
    }
}

SaveLock::~SaveLock()
{
    if (_handle != nullptr)
        CloseHandle(static_cast<HANDLE>(_handle));
}

#else

SaveLock::SaveLock(const fs::path& target) : _lockPath(lockPathOf(target))
{
    Waiting waiting;
    for (;;) {
        // Opened for reading only: anyone who may make files in the folder may lock another user's
        // lock file.
        const int fd = ::open(_lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            _state = State::CannotCreate;
            _systemReason = std::generic_category().message(errno);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The save before this one removes the file as it lets go: a lock on the file it
            // removed guards nothing, and the file now of that name is tried instead.
            struct stat held;
            struct stat named;
            if (::fstat(fd, &held) == 0 && ::stat(_lockPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                _fd = fd;
                return;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            // A file system without locks (some network and user-space ones): the save goes on as
            // it did before there was a lock, rather than never; the file still goes afterwards.
            _fd = fd;
            return;
        }
        ::close(fd);
        if (error == EINTR)
            continue;
        if (!waiting.pauseAgain()) {
            _state = State::Busy;
            return;
        }
    }
}

SaveLock::~SaveLock()
{
    if (_fd < 0)
        return;
    // Removed while still held, so that no other save can lock the file about to go.
    ::unlink(_lockPath.c_str());
    ::close(_fd);
}

#endif

}  // namespace Patch
