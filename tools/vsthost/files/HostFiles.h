#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace VstHost {

// The host keeps every path as UTF-8 text (the command line is read as wide text and converted);
// a path object made from it opens the right file with non-ASCII names on Windows too.
std::filesystem::path pathFromUtf8(const std::string& path);

// Whether two paths name one file, whether or not it exists yet.
bool namesSameFile(const std::string& a, const std::string& b);

// The largest input files the host reads: a file of a device or a pipe may never end, and the
// host holds each input whole. A chunk is the plug-in's whole state, some tens of kilobytes for a
// four-part sound; banks gather up to thousands of patches.
constexpr std::size_t s_maxChunkFileBytes = std::size_t{16} << 20;
constexpr std::size_t s_maxInputFileBytes = std::size_t{256} << 20;

// The whole file, read up to one byte past `maxBytes` so that a longer one (or one without end)
// is refused by name. Throws HostError (inputError) naming `what` when the path is missing or a
// folder, or the file cannot be read or is too long.
std::vector<std::uint8_t> readWholeFile(const std::string& path, const char* what,
                                        std::size_t maxBytes = s_maxInputFileBytes);

// Puts right what runs or saves of `target` that were killed part way left beside it (see
// Patch::settleLeftoversOf), holding its save lock: a target missing since then is back before
// anything reads it. Nothing is touched while another save of it holds the lock.
void settleLeftoversOf(const std::filesystem::path& target);

// An output file written beside its target under a short name of its own (the plug-in's own, see
// Patch::SideFileNames) and put in its place in one rename only once written whole and closed: a
// run that fails, a full disk or a crash leaves the file that was there as it was, and at no moment
// is there no file of the target's name. It is opened before the plug-in is loaded, so a path that
// cannot be written (a folder, a read-only file, a file another program holds, a folder without
// room for a new file) is reported before any rendering; unless committed, the new file is removed
// again. Several outputs go in together or not at all (see OutputFiles).
class OutputFile
{
public:
    // Settles what a killed run or save left for this target, then throws HostError (outputError)
    // naming `what` when the target is a folder, is read-only, cannot be written or the file beside
    // it cannot be made.
    OutputFile(const std::string& path, const char* what);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ofstream& stream() { return _stream; }
    void write(std::string_view bytes);
    void write(const std::vector<std::uint8_t>& bytes);
    // Puts this file alone in place (commitTogether with one file).
    void commit();

    // The steps of commitTogether. Closes the stream and gives the new file a whole one's name;
    // throws HostError (outputError) when a write failed, removing the new file.
    void finishWriting();
    // Keeps the target (when there is one) under a name of its own as well, to go back should
    // another file fail to go in; the target itself stays. False with the system's reason when no
    // such copy can be made.
    bool keepOld(std::string& why);
    // Puts the new file in the target's place in one rename; false with the reason when it cannot
    // (another program holds the target).
    bool moveNewInPlace(std::string& why);
    // Undoes the moves done so far, each in one rename, so that the target is the old file again.
    void undoMoves();
    // Drops the kept old file: the new one is in place for good.
    void keepNew();
    // Throws HostError (outputError) naming the file, the reason and that it is as it was.
    [[noreturn]] void fail(const std::string& why);

private:
    std::string _path;
    const char* _what;
    std::filesystem::path _target;
    std::filesystem::path _temporary;
    std::filesystem::path _kept;
    std::ofstream _stream;
    bool _bNewInPlace = false;
    bool _bCommitted = false;
};

// The file's whole new contents, written beside it and renamed over it (see OutputFile).
void replaceFile(const std::string& path, const char* what, std::string_view bytes);

}  // namespace VstHost
