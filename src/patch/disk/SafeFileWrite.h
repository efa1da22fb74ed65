#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Saving a file without ever losing the one it replaces: the new bytes go to a temporary file
// beside the target, every write is checked, and only a file written whole replaces the target,
// in one step, keeping the target's attributes. A save that fails anywhere leaves the target as it
// was and says why, naming the system's own reason where it gave one.
namespace Patch {

class SaveLock;

// What became of a save: written, or the reason it was not, in words for the user.
struct FileWriteResult
{
    std::string failure;
    // The file was refused because it changed on disk since it was read: the editor may ask
    // whether to overwrite it.
    bool bChangedOnDisk = false;

    bool isWritten() const { return failure.empty(); }
    explicit operator bool() const { return isWritten(); }
};

// What tells one version of a file from another without reading it: its size, the time it was last
// written and which file of its volume it is (a file saved anew through a temporary file is another
// file, even when its size and time match). Taken when a file is read and compared before it is
// replaced, so that a file that another program or another instance wrote meanwhile is never
// overwritten unseen.
struct FileStamp
{
    bool bKnown = false;
    std::uintmax_t size = 0;
    // The system's own ticks of the last write.
    std::int64_t writeTime = 0;
    std::uint64_t identity = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file as it is now; unknown when there is no such file.
FileStamp stampOf(const std::filesystem::path& path);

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
// untouched: an empty path, a folder, a file marked read-only, a file that changed since `pStamp`
// was taken (when it holds a known stamp and the file is still there), a folder in which no
// temporary file can be made, any failed write, and a replacement the system refuses. The new file
// keeps the old one's attributes (hidden, system, archive on Windows; the permissions elsewhere).
// The result's text names the file. After a save, `pStamp` holds the stamp of the file written.
// Saves of one file from several threads or processes take turns (see SaveLock): of two that read
// the same file, the first to save writes it and the other is refused as changed on disk; a save
// still under way after some seconds makes the waiting one fail. Under the lock, what killed saves
// of the file left beside it is put right first (see settleLeftoversOf): a missing file comes back
// from the newest whole copy left for it. The steps of the replace are told to ReplaceSteps.
FileWriteResult replaceFileSafely(const std::filesystem::path& path, std::string_view bytes,
                                  FileWriter& writer = FileWriter::system(), FileStamp* pStamp = nullptr);

// Refused as replaceFileSafely refuses a save whose lock (of `path`) could not be had; written
// (nothing to say) when the lock is held or the save goes on without one.
FileWriteResult refusalOfSaveLock(const std::filesystem::path& path, const SaveLock& lock);

// Refused as replaceFileSafely refuses a file that changed on disk since `stamp` was taken;
// written (nothing to say) otherwise.
FileWriteResult checkUnchangedOnDisk(const std::filesystem::path& path, const FileStamp& stamp);

// Copies the file to a free name beside it ("name.bak", else "name.1.bak" and on) and answers the
// copy's path; the failure names the file and the reason when no copy could be made.
FileWriteResult keepCopyBeside(const std::filesystem::path& path, std::filesystem::path& copy);

// A short name for a temporary file beside `path`, of its own for every call, so two instances
// saving at once never share one, and short whatever the length of the target's name, so that a
// file whose name is near the system's limit can be saved. The next save of `path` removes one
// that a killed save left (see SideFileNames).
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path);

// Gives a temporary file, written whole and flushed, the name of a whole one (see
// SideFileNames::wholeFilePathOf) and answers true with `temporary` naming it; false with the
// system's reason in `pReason` (when asked) and the file as it was.
bool markWhole(std::filesystem::path& temporary, std::string* pReason = nullptr);

// Puts the file `from` in the place of `to` in one rename, replacing `to` when it exists and keeping
// its attributes; false when the system refuses (then both stay as they were), with the system's
// reason in `pReason` when asked. At no moment is there no file of the name `to`.
bool moveFileOver(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string* pReason = nullptr);

// Whether the file exists and is marked read-only.
bool isMarkedReadOnly(const std::filesystem::path& path);

}  // namespace Patch
