#include "patch/disk/SafeFileWrite.h"

#include "patch/disk/ReplaceSteps.h"
#include "patch/disk/SaveLock.h"
#include "patch/disk/ShownFileName.h"
#include "patch/disk/SideFileNames.h"
#include "patch/disk/SystemReason.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Patch {

namespace {

constexpr const char* s_cannotCreate = "no file can be made in its folder";
constexpr const char* s_cannotWrite = "not all of it could be written (the disk may be full)";
constexpr const char* s_cannotReplace = "the old file could not be replaced";
constexpr const char* s_saveUnderWay = "another save of it was still under way";
constexpr const char* s_changedOnDisk =
    "it was changed on disk since it was read (by another program or another instance of the plug-in)";
// Writes go in pieces of this size, each one checked.
constexpr std::size_t s_piece = 1 << 16;

// "what (the system's reason)", or what alone when the system gave none.
std::string withReason(const char* what, const std::string& reason)
{
    return reason.empty() ? std::string(what) : std::string(what) + " (" + reason + ")";
}

#ifdef _WIN32

class SystemWriter final : public FileWriter
{
public:
    FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        HANDLE file = CreateFileW(systemPathOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {withReason(s_cannotCreate, systemReason(GetLastError()))};
        bool bWhole = true;
        for (std::size_t at = 0; bWhole && at < bytes.size(); at += s_piece) {
            const DWORD piece = static_cast<DWORD>(std::min(s_piece, bytes.size() - at));
            DWORD written = 0;
            bWhole = WriteFile(file, bytes.data() + at, piece, &written, nullptr) != 0 && written == piece;
        }
        bWhole = bWhole && FlushFileBuffers(file) != 0;
        bWhole = CloseHandle(file) != 0 && bWhole;
        return bWhole ? FileWriteResult{} : FileWriteResult{s_cannotWrite};
    }
};

// The attributes a replacement takes over from the file it replaces; read-only files are never
// replaced.
constexpr DWORD s_keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

#else

class SystemWriter final : public FileWriter
{
public:
    FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return {withReason(s_cannotCreate, std::generic_category().message(errno))};
        bool bWhole = true;
        std::size_t at = 0;
        while (bWhole && at < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + at, std::min(s_piece, bytes.size() - at));
            if (written < 0 && errno == EINTR)
                continue;
            bWhole = written > 0;
            if (bWhole)
                at += static_cast<std::size_t>(written);
        }
        bWhole = bWhole && ::fsync(fd) == 0;
        bWhole = ::close(fd) == 0 && bWhole;
        return bWhole ? FileWriteResult{} : FileWriteResult{s_cannotWrite};
    }
};

#endif

FileWriteResult failed(const fs::path& path, const std::string& reason)
{
    return {"\"" + shownFileNameOf(path) + "\" could not be saved: " + reason + "."};
}

// Gives the file at `to` the attributes of the file at `from`, where it has any to keep, and on
// Windows its creation time: the file that takes its place is the same file to the user.
void copyAttributes(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(systemPathOf(from).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & s_keptAttributes) != 0)
        SetFileAttributesW(systemPathOf(to).c_str(), attributes & s_keptAttributes);
    WIN32_FILE_ATTRIBUTE_DATA old;
    if (GetFileAttributesExW(systemPathOf(from).c_str(), GetFileExInfoStandard, &old) == 0)
        return;
    HANDLE file = CreateFileW(systemPathOf(to).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFileTime(file, &old.ftCreationTime, nullptr, nullptr);
    CloseHandle(file);
#else
    struct stat old;
    if (::stat(from.c_str(), &old) == 0)
        ::chmod(to.c_str(), old.st_mode & 07777);
#endif
}

}  // namespace

FileWriter& FileWriter::system()
{
    static SystemWriter s_writer;
    return s_writer;
}

FileStamp stampOf(const fs::path& path)
{
    FileStamp stamp;
#ifdef _WIN32
    // Opened for its information only: any other access to the file goes on meanwhile.
    HANDLE file =
        CreateFileW(systemPathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) != 0) {
        const auto join = [](DWORD high, DWORD low) {
            return (static_cast<std::uint64_t>(high) << 32) | low;
        };
        stamp.bKnown = true;
        stamp.size = join(info.nFileSizeHigh, info.nFileSizeLow);
        stamp.writeTime = static_cast<std::int64_t>(
            join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
        stamp.identity = join(info.nFileIndexHigh, info.nFileIndexLow) ^
                         (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 32);
    }
    CloseHandle(file);
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return stamp;
    stamp.bKnown = true;
    stamp.size = static_cast<std::uintmax_t>(status.st_size);
    stamp.writeTime = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    stamp.identity =
        static_cast<std::uint64_t>(status.st_ino) ^ (static_cast<std::uint64_t>(status.st_dev) << 40);
#endif
    return stamp;
}

fs::path temporaryPathBeside(const fs::path& path)
{
    return temporaryFilePathOf(path);
}

bool moveFileOver(const fs::path& from, const fs::path& to, std::string* pReason)
{
#ifdef _WIN32
    const std::wstring target = systemPathOf(to);
    const std::wstring source = systemPathOf(from);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // Some systems' replacement takes a folder's place as well: a folder is never replaced.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (pReason != nullptr)
            *pReason = "a folder has that name";
        return false;
    }
    // One rename over the old file: its name names the old file or the new one at every moment.
    // (ReplaceFileW is no such step everywhere: Wine's moves the old file away, deletes it and only
    // then moves the new one in.) A read-only file refuses it.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        copyAttributes(to, from);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    if (pReason != nullptr)
        *pReason = systemReason(GetLastError());
    return false;
#else
    copyAttributes(to, from);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (pReason != nullptr)
        *pReason = std::generic_category().message(errno);
    return false;
#endif
}

bool markWhole(fs::path& temporary, std::string* pReason)
{
    const fs::path whole = wholeFilePathOf(temporary);
    std::error_code ec;
    fs::rename(temporary, whole, ec);
    if (ec) {
        if (pReason != nullptr)
            *pReason = ec.message();
        return false;
    }
    temporary = whole;
    return true;
}

bool isMarkedReadOnly(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status))
        return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

FileWriteResult checkUnchangedOnDisk(const fs::path& path, const FileStamp& stamp)
{
    if (!stamp.bKnown)
        return {};
    const FileStamp now = stampOf(path);
    // A file that went away loses nothing when it is written again.
    if (!now.bKnown || now == stamp)
        return {};
    FileWriteResult result = failed(path, s_changedOnDisk);
    result.bChangedOnDisk = true;
    return result;
}

FileWriteResult keepCopyBeside(const fs::path& path, fs::path& copy)
{
    std::error_code ec;
    copy = freeCopyPathBeside(path);
    if (copy.empty())
        return failed(path, "no copy of the file as it was could be kept (every name for it is taken)");
    if (fs::copy_file(path, copy, fs::copy_options::none, ec))
        return {};
    copy.clear();
    return failed(path, withReason("no copy of the file as it was could be kept", ec.message()));
}

FileWriteResult refusalOfSaveLock(const fs::path& path, const SaveLock& lock)
{
    switch (lock.getState()) {
    case SaveLock::State::Busy:
        return failed(path, s_saveUnderWay);
    case SaveLock::State::CannotCreate:
        return failed(path, withReason(s_cannotCreate, lock.getSystemReason()));
    case SaveLock::State::Held:
    case SaveLock::State::Unlocked:
        break;
    }
    return {};
}

FileWriteResult replaceFileSafely(const fs::path& path, std::string_view bytes, FileWriter& writer,
                                  FileStamp* pStamp)
{
    if (path.empty() || !path.has_filename())
        return {"No file was named to save to."};
    // Held from the check against the stamp to the stamp of the new file: of two saves at once,
    // the later one finds the earlier one's file and is refused as changed on disk.
    const SaveLock lock(path);
    if (FileWriteResult refused = refusalOfSaveLock(path, lock); !refused)
        return refused;
    // No other save of the file is under way: a file beside it of its saves is a killed save's,
    // put right before the file is looked at. A file that came back from one was not there when
    // the caller looked: it is never overwritten unseen.
    if (lock.isHeld() && settleLeftoversOf(path) && pStamp != nullptr) {
        FileWriteResult result = failed(path, s_changedOnDisk);
        result.bChangedOnDisk = true;
        return result;
    }
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return failed(path, "a folder has that name");
    if (isMarkedReadOnly(path))
        return failed(path, "the file is read-only");
    if (pStamp != nullptr) {
        if (FileWriteResult changed = checkUnchangedOnDisk(path, *pStamp); !changed)
            return changed;
    }

    fs::path temp = temporaryPathBeside(path);
    FileWriteResult result = writer.writeNewFile(temp, bytes);
    if (result) {
        passReplaceStep(ReplaceStep::NewFileWritten, path);
        std::string reason;
        if (markWhole(temp, &reason))
            passReplaceStep(ReplaceStep::NewFileWhole, path);
        else
            result.failure = withReason(s_cannotCreate, reason);
    }
    std::string reason;
    if (result && !moveFileOver(temp, path, &reason))
        result.failure = withReason(s_cannotReplace, reason);
    if (result) {
        passReplaceStep(ReplaceStep::NewFileInPlace, path);
        if (pStamp != nullptr)
            *pStamp = stampOf(path);
        return result;
    }
    fs::remove(temp, ec);
    return failed(path, result.failure);
}

}  // namespace Patch
