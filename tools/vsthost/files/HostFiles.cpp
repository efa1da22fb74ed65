/*
 * Reads input files whole up to a limit, and replaces output files so that a failure can be
 * undone. An OutputFile checks its target and opens a temporary file when constructed, and
 * collects the writes there. commitTogether then drives finishWriting, keepOld (for several
 * files), moveNewInPlace and keepNew in that order. The paths _temporary and _kept and the two
 * flags record how far this got; undoMoves, fail and the destructor read them to decide what to
 * put back or remove. An empty _temporary means the target is written directly and there is
 * nothing to move.
 */
#include "vsthost/files/HostFiles.h"

#include "vsthost/HostError.h"
#include "vsthost/files/OutputFiles.h"

#include "patch/disk/ReplaceSteps.h"
#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SaveLock.h"
#include "patch/disk/SideFileNames.h"

#include <system_error>

namespace VstHost {

std::filesystem::path pathFromUtf8(const std::string& path)
{
    // Through char8_t the bytes are taken as UTF-8; a plain char string would be read in the
    // system's narrow code page on Windows.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    // Settles existing files, including hard links and symbolic links to one file. It fails when a
    // file is missing, and the comparison of resolved paths below takes over.
    if (std::filesystem::equivalent(pathFromUtf8(a), pathFromUtf8(b), error))
        return true;
    std::error_code errorA, errorB;
    const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(pathFromUtf8(a), errorA);
    const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(pathFromUtf8(b), errorB);
    // A path that cannot be resolved counts as a different file.
    return !errorA && !errorB && canonicalA == canonicalB;
}

namespace {

std::string byteCount(std::size_t bytes)
{
    std::string text = std::to_string(bytes) + " bytes";
    // The MiB figure is added for exact multiples only: 16777216 gives "16777216 bytes (16 MiB)",
    // while 1500000 stays a plain count.
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        text += " (" + std::to_string(bytes >> 20) + " MiB)";
    return text;
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& path, const char* what, std::size_t maxBytes)
{
    const std::string named = std::string(what) + " \"" + path + "\"";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(pathFromUtf8(path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        throw HostError(ExitCode::inputError, "no such " + named);
    // Asked of the status because opening a folder for reading can succeed on some systems and
    // fail only at the first read.
    if (status.type() == std::filesystem::file_type::directory)
        throw HostError(ExitCode::inputError, "the " + named + " is a folder");
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        throw HostError(ExitCode::inputError, "cannot read the " + named);
    // Piece by piece, and never more than one byte past the limit: a device may have no end.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t s_piece = std::size_t{1} << 16;
    while (in && bytes.size() <= maxBytes) {
        const std::size_t at = bytes.size();
        // With a limit of 100000 the pieces are 65536 and 34465 bytes, 100001 in all. That one
        // extra byte tells a file that is too long from one that just fits.
        bytes.resize(at + std::min(s_piece, maxBytes + 1 - at));
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(bytes.size() - at));
        // Cuts off what a short read did not fill. Such a read also sets the stream's end and fail
        // bits, which ends the loop; an empty file gives an empty vector.
        bytes.resize(at + static_cast<std::size_t>(in.gcount()));
    }
    // Tests bad and not fail, because reaching the end inside a piece sets the fail bit in a
    // normal read.
    if (in.bad())
        throw HostError(ExitCode::inputError, "cannot read the " + named);
    if (bytes.size() > maxBytes)
        throw HostError(ExitCode::inputError,
                        "the " + named + " is longer than the " + byteCount(maxBytes) + " the host reads");
    return bytes;
}

void settleLeftoversOf(const std::filesystem::path& target)
{
    const Patch::SaveLock lock(target);
    // The lock object has to live until the call returns. The Patch qualifier is needed: without
    // it this function would call itself.
    if (lock.isHeld())
        Patch::settleLeftoversOf(target);
}

// Only the pointer what is stored, and fail reads it later, so the text must outlive the object.
OutputFile::OutputFile(const std::string& path, const char* what) : _path(path), _what(what)
{
    _target = pathFromUtf8(path);
    std::error_code error;
    // A link stays a link: its file is the one replaced.
    if (std::filesystem::is_symlink(_target, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(_target, error);
        if (!error)
            _target = resolved;
    }
    const std::string named = std::string(what) + " \"" + path + "\"";
    std::filesystem::file_status status = std::filesystem::status(_target, error);
    if (status.type() == std::filesystem::file_type::directory)
        throw HostError(ExitCode::outputError, "the " + named + " is a folder");
    if (status.type() == std::filesystem::file_type::regular ||
        status.type() == std::filesystem::file_type::not_found) {
        // Settling may bring a missing target back, so the status is read again; the existence
        // test and the copied permissions below depend on it.
        settleLeftoversOf(_target);
        status = std::filesystem::status(_target, error);
    }
    // Refused as the plug-in refuses to save over a read-only file: replacing it would drop the
    // user's mark with it.
    if (Patch::isMarkedReadOnly(_target))
        throw HostError(ExitCode::outputError, "cannot write the " + named + ": the file is read-only");
    const bool bExists = std::filesystem::exists(status);
    if (bExists) {
        // Opened for appending, which changes nothing, to learn now whether it may be written.
        std::ofstream probe(_target, std::ios::binary | std::ios::app);
        if (!probe)
            throw HostError(ExitCode::outputError, "cannot write the " + named +
                                                       " (another program may hold it, or it is not the "
                                                       "user's to write)");
    }
    // Leaves _temporary empty, which the commit steps take as nothing to mark, keep or move.
    if (bExists && status.type() != std::filesystem::file_type::regular) {
        // A device or a pipe (such as /dev/null) holds nothing to lose and cannot be renamed over.
        _stream.open(_target, std::ios::binary | std::ios::trunc);
    } else {
        // The refusals above all come before this file is made: a constructor that throws does not
        // run the destructor that would remove it.
        _temporary = Patch::temporaryFilePathOf(_target);
        _stream.open(_temporary, std::ios::binary | std::ios::trunc);
        // The file that replaces it keeps who may read it.
        if (_stream && bExists)
            std::filesystem::permissions(_temporary, status.permissions(), error);
    }
    if (!_stream) {
        _temporary.clear();
        throw HostError(ExitCode::outputError,
                        "cannot write the " + named + ": no new file can be made in its folder");
    }
}

OutputFile::~OutputFile()
{
    if (_bCommitted)
        return;
    // Closed first, since Windows does not normally let an open file be renamed or deleted.
    _stream.close();
    // Comes before the tests below because it changes _kept and _bNewInPlace. When there was no
    // old file it moves the new one back to its temporary name, where the next step removes it.
    undoMoves();
    std::error_code ignored;
    if (!_temporary.empty())
        std::filesystem::remove(_temporary, ignored);
    // Only once the old file is back in place: else the kept one is its only copy.
    if (!_kept.empty() && !_bNewInPlace)
        std::filesystem::remove(_kept, ignored);
}

void OutputFile::write(std::string_view bytes)
{
    // A failed write is not reported here: the stream keeps its error state, and finishWriting
    // tests it after closing.
    _stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void OutputFile::write(const std::vector<std::uint8_t>& bytes)
{
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputFile::fail(const std::string& why)
{
    _stream.close();
    undoMoves();
    std::error_code error;
    // Worked out after the undo, so the message claims the old file is intact only when a file
    // stands at the target and it is not the new one.
    const bool bKept = !_temporary.empty() && !_bNewInPlace && std::filesystem::exists(_target, error);
    if (!_temporary.empty() && !_bNewInPlace)
        std::filesystem::remove(_temporary, error);
    _temporary.clear();
    throw HostError(ExitCode::outputError, std::string("cannot write the ") + _what + " \"" + _path + "\"" +
                                               (why.empty() ? "" : ": " + why) +
                                               (bKept ? " (the file there is as it was)" : ""));
}

void OutputFile::finishWriting()
{
    // Closing flushes the last writes: only a close without error has put every byte on disk.
    if (_stream.is_open())
        _stream.close();
    // Stream errors stay set, so this one test covers every earlier write as well as the close.
    if (!_stream)
        fail("not all of it could be written (the disk may be full)");
    if (_temporary.empty())
        return;
    Patch::passReplaceStep(Patch::ReplaceStep::NewFileWritten, _target);
    std::string why;
    // Marked only after that test, so a file with missing bytes does not get this far.
    if (!Patch::markWhole(_temporary, &why))
        fail("the new file could not be put in place (" + why + ")");
    Patch::passReplaceStep(Patch::ReplaceStep::NewFileWhole, _target);
}

bool OutputFile::keepOld(std::string& why)
{
    std::error_code error;
    // With no old file _kept stays empty, which undoMoves reads as "there was nothing before".
    if (_temporary.empty() || !std::filesystem::is_regular_file(_target, error))
        return true;
    // A second name of the same file costs nothing; a volume without them gets a copy, made whole
    // under a temporary name first.
    const std::filesystem::path kept = Patch::keptFilePathOf(_target);
    // Both names now lead to the same data. The later rename replaces only the target's name, so
    // the old contents live on under the kept one.
    std::filesystem::create_hard_link(_target, kept, error);
    if (error) {
        const std::filesystem::path copy = Patch::temporaryFilePathOf(_target);
        error.clear();
        std::filesystem::copy_file(_target, copy, error);
        if (!error)
            std::filesystem::rename(copy, kept, error);
        // Reached by a failed copy or a failed rename; either way the copy is removed and the
        // target has not been touched.
        if (error) {
            std::error_code ignored;
            std::filesystem::remove(copy, ignored);
            why = error.message();
            return false;
        }
    }
    _kept = kept;
    Patch::passReplaceStep(Patch::ReplaceStep::OldFileKept, _target);
    return true;
}

bool OutputFile::moveNewInPlace(std::string& why)
{
    if (_temporary.empty())
        return true;
    if (!Patch::moveFileOver(_temporary, _target, &why))
        return false;
    // From here on fail and the destructor have a move to undo. _temporary keeps its path although
    // no file has that name now, because undoMoves may rename back to it. If the move may be
    // undone, keepOld must have run first.
    _bNewInPlace = true;
    Patch::passReplaceStep(Patch::ReplaceStep::NewFileInPlace, _target);
    return true;
}

void OutputFile::undoMoves()
{
    // Makes repeated calls harmless: after a failed move commitTogether undoes all files, then
    // fail and later the destructor call this again.
    if (!_bNewInPlace)
        return;
    std::error_code error;
    if (_kept.empty()) {
        // There was no file before: the new one goes back to its own name, and from there away.
        std::filesystem::rename(_target, _temporary, error);
        // If the rename fails the flag stays set, so a later call tries again and fail does not
        // say that the old file is intact.
        _bNewInPlace = error.operator bool();
        return;
    }
    // On failure _kept and the flag stay as they are, so the destructor tries once more and,
    // failing that, leaves the kept file on disk.
    if (!Patch::moveFileOver(_kept, _target))
        return;
    _kept.clear();
    _bNewInPlace = false;
    Patch::passReplaceStep(Patch::ReplaceStep::OldFileBack, _target);
}

void OutputFile::keepNew()
{
    std::error_code error;
    if (!_kept.empty()) {
        // An error here is ignored: the new file is already in place, and a kept file that cannot
        // be removed does not undo that.
        std::filesystem::remove(_kept, error);
        Patch::passReplaceStep(Patch::ReplaceStep::KeptFileDropped, _target);
    }
    _kept.clear();
    // Turns the destructor's clean-up off, so commitTogether gets here only after every file has
    // moved in.
    _bCommitted = true;
}

void OutputFile::commit()
{
    OutputFile* const files[] = {this};
    commitTogether(files);
}

void replaceFile(const std::string& path, const char* what, std::string_view bytes)
{
    // If any step throws, the destructor of this local removes the temporary file.
    OutputFile file(path, what);
    file.write(bytes);
    file.commit();
}

}  // namespace VstHost
