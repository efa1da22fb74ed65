#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace Patch {

// Where the library, the scans and the file readers write their error lines: the process's log,
// which in the plug-in is its own file beside the module (a host's standard error is read by
// nobody). Each line names the file and the reason.
//
// Any thread: a line goes to the stream in one write, so lines of several threads never mix.
class PatchLog
{
public:
    // Writes the text and a newline as one piece.
    static void line(std::string_view text);
    // A line about a file: the reason, a tab, "in file: " and the path in UTF-8.
    static void fileLine(std::string_view reason, const std::filesystem::path& path);

    // Another stream for the lines (tests); null goes back to the process's log.
    static void setStream(std::ostream* pStream);
};

}  // namespace Patch
