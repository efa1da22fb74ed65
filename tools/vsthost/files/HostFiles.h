#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VstHost {

// The host keeps every path as UTF-8 text (the command line is read as wide text and converted);
// a path object made from it opens the right file with non-ASCII names on Windows too.
std::filesystem::path pathFromUtf8(const std::string& path);

// Whether two paths name one file, whether or not it exists yet.
bool namesSameFile(const std::string& a, const std::string& b);

// The whole file; throws HostError (inputError) naming `what` when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path, const char* what);

// An output file opened before the plug-in is loaded, so a path that cannot be written is reported
// before any rendering, and removed again unless the run succeeds: a failed run leaves no partial
// file behind. A file opened to keep its old contents (`Mode::probe`) is only removed when the
// host created it.
class OutputFile
{
public:
    enum class Mode
    {
        truncate,  // written from the start now, through `stream`
        probe      // checked for writing now, written whole by `replaceWith` at the end
    };
    // Throws HostError (outputError) naming `what` when the file cannot be opened for writing.
    OutputFile(const std::string& path, const char* what, Mode mode);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ofstream& stream() { return _stream; }
    // Closes the stream; throws HostError (outputError) when a write failed.
    void close();
    void replaceWith(const std::vector<std::uint8_t>& bytes);
    // The run succeeded: the file stays.
    void keep() { _bKeep = true; }

private:
    std::string _path;
    const char* _what;
    std::ofstream _stream;
    bool _bRemove = false;
    bool _bKeep = false;
};

}  // namespace VstHost
