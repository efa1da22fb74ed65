#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Saving a file without ever losing the one it replaces: the new bytes go to a temporary file
// beside the target, every write is checked, and only a file written whole replaces the target,
// in one step. A save that fails anywhere leaves the target as it was and says why.
namespace Patch {

// What became of a save: written, or the reason it was not, in words for the user.
struct FileWriteResult
{
    std::string failure;

    bool isWritten() const { return failure.empty(); }
    explicit operator bool() const { return isWritten(); }
};

// Makes one new file with the given bytes. The plug-in writes through the operating system; tests
// stand in writers that fail part way, as a full disk or a removed drive would.
class FileWriter
{
public:
    virtual ~FileWriter() = default;
    // Creates `path` holding exactly `bytes`, flushed to the disk. A failure may leave a partial
    // file behind; the caller removes it.
    virtual FileWriteResult writeNewFile(const std::filesystem::path& path, std::string_view bytes) = 0;

    // The operating system's writer.
    static FileWriter& system();
};

// Replaces the file at `path` (or makes it) with `bytes` through `writer`. Refused, with the target
// untouched: an empty path, a folder, a file marked read-only, a folder in which no temporary file
// can be made, any failed write, and a replacement the system refuses. The result's text names the
// file.
FileWriteResult replaceFileSafely(const std::filesystem::path& path, std::string_view bytes,
                                  FileWriter& writer = FileWriter::system());

// A name for a temporary file beside `path`, of its own for every call, so two instances saving at
// once never share one.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path);

// Puts the file `from` in the place of `to` in one step, replacing `to` when it exists; false when
// the system refuses (then both stay as they were).
bool moveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the file exists and is marked read-only.
bool isMarkedReadOnly(const std::filesystem::path& path);

}  // namespace Patch
