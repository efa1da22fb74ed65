#include "patch/disk/SafeFileWrite.h"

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
// Copies kept beside a file are numbered at most this far.
constexpr int s_maxCopyNumber = 99;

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

// Some systems' replacement (Wine's) first makes an empty scratch file "rfXXXX.tmp" beside the
// target to move the old file to, and leaves it there when the old file cannot move (another
// program holds it open). Those that a refused replacement left are found by their names before
// and after it, and only empty ones go: a scratch file that holds a file's bytes is another
// replacement's, under way.
class ReplaceScratchFiles
{
public:
    explicit ReplaceScratchFiles(const fs::path& target)
        : _folder(systemPathOf(target.parent_path().empty() ? fs::path(".") : target.parent_path())),
          _before(names())
    {}

    void removeNewEmptyOnes() const
    {
        for (const std::wstring& name : names()) {
            if (std::find(_before.begin(), _before.end(), name) != _before.end())
                continue;
            const std::wstring path = _folder + L"\\" + name;
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0 &&
                data.nFileSizeHigh == 0 && data.nFileSizeLow == 0 &&
                (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileW(path.c_str());
        }
    }

private:
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((_folder + L"\\rf*.tmp").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        do {
            found.emplace_back(data.cFileName);
        } while (FindNextFileW(search, &data) != 0);
        FindClose(search);
        return found;
    }

    std::wstring _folder;
    std::vector<std::wstring> _before;
};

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

// Gives the file at `to` the attributes of the file at `from`, where it has any to keep.
void copyAttributes(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(systemPathOf(from).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & s_keptAttributes) != 0)
        SetFileAttributesW(systemPathOf(to).c_str(), attributes & s_keptAttributes);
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
    // Replacing keeps what belongs to the old file (its attributes, its creation time, its
    // permissions); a target that is not there yet, or a volume that cannot replace, takes a move,
    // which refuses a read-only file.
    DWORD replaceError = ERROR_SUCCESS;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        copyAttributes(to, from);
        const ReplaceScratchFiles scratch(to);
        if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr) != 0)
            return true;
        replaceError = GetLastError();
        scratch.removeNewEmptyOnes();
    }
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    // The replacement's reason says more (a file held open by another program) than the move's.
    const DWORD error = replaceError != ERROR_SUCCESS ? replaceError : GetLastError();
    if (pReason != nullptr)
        *pReason = systemReason(error);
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
    for (int n = 0; n <= s_maxCopyNumber; ++n) {
        copy = path;
        copy += n == 0 ? ".bak" : "." + std::to_string(n) + ".bak";
        if (fs::exists(copy, ec))
            continue;
        if (fs::copy_file(path, copy, fs::copy_options::none, ec))
            return {};
        copy.clear();
        return failed(path, withReason("no copy of the file as it was could be kept", ec.message()));
    }
    copy.clear();
    return failed(path, "no copy of the file as it was could be kept (every name for it is taken)");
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
    // No other save of the file is under way: a temporary file of it is a killed save's.
    if (lock.isHeld())
        removeLeftoverTemporaryFiles(path);
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return failed(path, "a folder has that name");
    if (isMarkedReadOnly(path))
        return failed(path, "the file is read-only");
    if (pStamp != nullptr) {
        if (FileWriteResult changed = checkUnchangedOnDisk(path, *pStamp); !changed)
            return changed;
    }

    const fs::path temp = temporaryPathBeside(path);
    FileWriteResult result = writer.writeNewFile(temp, bytes);
    std::string reason;
    if (result && !moveFileOver(temp, path, &reason))
        result.failure = withReason(s_cannotReplace, reason);
    if (result) {
        if (pStamp != nullptr)
            *pStamp = stampOf(path);
        return result;
    }
    fs::remove(temp, ec);
    return failed(path, result.failure);
}

}  // namespace Patch
