#include "patch/disk/SaveLock.h"

#include "patch/disk/PatchLog.h"
#include "patch/disk/SideFileNames.h"
#include "patch/disk/SystemReason.h"

#include <algorithm>
#include <chrono>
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

// The innermost lock this thread holds (or goes on unlocked under); each links to the one taken
// before it. A plain pointer, with nothing to destroy: a thread-local vector of paths crashed the
// Windows build under Wine as threads ended.
thread_local SaveLock* t_pInnermost = nullptr;

}  // namespace

fs::path SaveLock::lockPathOf(const fs::path& target)
{
    return lockFilePathOf(target);
}

const SaveLock* SaveLock::takenOnThisThread(const fs::path& lockPath)
{
    for (const SaveLock* pLock = t_pInnermost; pLock != nullptr; pLock = pLock->_pOuter)
        if (pLock->_lockPath == lockPath)
            return pLock;
    return nullptr;
}

bool SaveLock::isTakenOnThisThread(const fs::path& target)
{
    return takenOnThisThread(lockPathOf(target)) != nullptr;
}

SaveLock::SaveLock(const fs::path& target) : _lockPath(lockPathOf(target))
{
    if (const SaveLock* pOuter = takenOnThisThread(_lockPath)) {
        // Waiting here would wait for this thread itself, until the patience ran out.
        _state = pOuter->_state;
        _bShared = true;
        return;
    }
    take();
    if (allowsSave()) {
        _pOuter = t_pInnermost;
        t_pInnermost = this;
        _bListed = true;
    }
    if (_state == State::Unlocked)
        PatchLog::fileLine(
            "saved without a save lock: its file system locks no files (" + _systemReason + ")", target);
}

void SaveLock::unlist()
{
    if (!_bListed)
        return;
    // Let go of in any order, though they are usually let go of innermost first.
    for (SaveLock** ppLock = &t_pInnermost; *ppLock != nullptr; ppLock = &(*ppLock)->_pOuter)
        if (*ppLock == this) {
            *ppLock = _pOuter;
            break;
        }
    _bListed = false;
}

#ifdef _WIN32

void SaveLock::take()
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
    if (_bShared)
        return;
    unlist();
    if (_handle != nullptr)
        CloseHandle(static_cast<HANDLE>(_handle));
}

#else

namespace {

// The lock file, opened for writing: some network file systems lock only files open for writing.
// Another user's lock file (made with that user's rights) is opened for reading instead, which
// locks it everywhere else.
int openLockFile(const fs::path& lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
}

// Whether the open file is still the one of that name: the save before may have removed it as it
// let go, after this one opened it.
bool isStillNamed(int fd, const fs::path& lockPath)
{
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

void SaveLock::take()
{
    Waiting waiting;
    for (;;) {
        const int fd = openLockFile(_lockPath);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            _state = State::CannotCreate;
            _systemReason = std::generic_category().message(errno);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A lock on a file that is gone from the folder guards nothing: the file now of that
            // name is tried instead.
            if (isStillNamed(fd, _lockPath)) {
                _fd = fd;
                return;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            // The save goes on unlocked rather than never; the file still goes afterwards.
            _fd = fd;
            _state = State::Unlocked;
            _systemReason = std::generic_category().message(error);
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
    if (_bShared)
        return;
    unlist();
    if (_fd < 0)
        return;
    // Removed while still held, so that no other save can lock the file about to go.
    ::unlink(_lockPath.c_str());
    ::close(_fd);
}

#endif

}  // namespace Patch
