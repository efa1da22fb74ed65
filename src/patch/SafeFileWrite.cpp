/*
 * Saves bytes by checking the target, having a FileWriter fill a new file beside it, and then
 * renaming that file over the target. The target's own content is never opened for writing here,
 * so a failure before the rename costs only the temporary file. Each result carries its reason as
 * text, and an empty text means success. The platform's SystemWriter reports a bare reason, which
 * replaceFileSafely wraps with the file's name through failed().
 */
#include "patch/SafeFileWrite.h"

#include "patch/SystemNarrowPath.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Patch {

namespace {

constexpr const char* s_cannotCreate = "no file can be made in its folder";
constexpr const char* s_cannotWrite = "not all of it could be written (the disk may be full)";
// Writes go in pieces of this size, each one checked.
constexpr std::size_t s_piece = 1 << 16;

#ifdef _WIN32

class SystemWriter final : public FileWriter
{
public:
    FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        // CREATE_NEW refuses a name already in use, so no existing file is truncated; share mode 0
        // keeps others from opening it meanwhile.
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {s_cannotCreate};
        bool bWhole = true;
        // 150000 bytes go as 65536, 65536 and 18928. A short count from WriteFile ends the loop as
        // a failure.
        for (std::size_t at = 0; bWhole && at < bytes.size(); at += s_piece) {
            const DWORD piece = static_cast<DWORD>(std::min(s_piece, bytes.size() - at));
            DWORD written = 0;
            bWhole = WriteFile(file, bytes.data() + at, piece, &written, nullptr) != 0 && written == piece;
        }
        bWhole = bWhole && FlushFileBuffers(file) != 0;
        // CloseHandle stands left of && so that the handle is closed even after a failed write.
        bWhole = CloseHandle(file) != 0 && bWhole;
        return bWhole ? FileWriteResult{} : FileWriteResult{s_cannotWrite};
    }
};

#else

class SystemWriter final : public FileWriter
{
public:
    FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return {s_cannotCreate};
        bool bWhole = true;
        std::size_t at = 0;
        while (bWhole && at < bytes.size()) {
            // write may take fewer bytes than asked, so `at` advances by what was taken; an
            // interrupted call repeats the same piece.
            const ssize_t written = ::write(fd, bytes.data() + at, std::min(s_piece, bytes.size() - at));
            if (written < 0 && errno == EINTR)
                continue;
            // Zero bytes taken counts as failure, otherwise the loop could spin forever.
            bWhole = written > 0;
            if (bWhole)
                at += static_cast<std::size_t>(written);
        }
        // Flushed before the caller's rename, so the target's name is not given to data the system
        // still holds in memory.
        bWhole = bWhole && ::fsync(fd) == 0;
        bWhole = ::close(fd) == 0 && bWhole;
        return bWhole ? FileWriteResult{} : FileWriteResult{s_cannotWrite};
    }
};

#endif

FileWriteResult failed(const fs::path& path, const std::string& reason)
{
    return {"\"" + systemNarrowFromPath(path.filename()) + "\" could not be saved: " + reason + "."};
}

}  // namespace

FileWriter& FileWriter::system()
{
    static SystemWriter s_writer;
    return s_writer;
}

fs::path temporaryPathBeside(const fs::path& path)
{
    // Clock ticks and a count: two processes or two instances saving at once never meet.
    static std::atomic<unsigned> s_count{0};
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The suffix is appended to the full name, as in "a.txt.tmp123", which keeps the file in the
    // target's folder, where a rename need not cross volumes.
    fs::path temp = path;
    temp += ".tmp";
    temp += std::to_string((ticks ^ (static_cast<unsigned long long>(s_count++) << 40)) % 1000000000ull);
    return temp;
}

bool moveFileOver(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
#endif
}

bool isMarkedReadOnly(const fs::path& path)
{
    // Links are followed. A missing file or one that is not regular gives false, so a save to a
    // new name passes.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status))
        return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

FileWriteResult replaceFileSafely(const fs::path& path, std::string_view bytes, FileWriter& writer)
{
    if (path.empty() || !path.has_filename())
        return {"No file was named to save to."};
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return failed(path, "a folder has that name");
    // Asked beforehand because a POSIX rename goes by the folder's permissions and would replace a
    // read-only file.
    if (isMarkedReadOnly(path))
        return failed(path, "the file is read-only");

    const fs::path temp = temporaryPathBeside(path);
    FileWriteResult result = writer.writeNewFile(temp, bytes);
    // Setting the failure text turns `result` false, which leads on to the cleanup below.
    if (result && !moveFileOver(temp, path))
        result.failure = "the old file could not be replaced";
    if (result)
        return result;
    fs::remove(temp, ec);
    return failed(path, result.failure);
}

}  // namespace Patch
