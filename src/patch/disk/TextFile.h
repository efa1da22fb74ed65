#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and writes of the small text files the plug-in keeps (the preferences).
namespace Patch {

// The file's bytes with every carriage return that precedes a newline removed, as a text-mode
// read on Windows gives them; empty when the file cannot be opened.
std::string readTextFile(const std::filesystem::path& path);

// Replaces the file's content with text, written in text mode (a newline becomes a carriage
// return and a newline on Windows). The text goes to a temporary file in the same folder first,
// which replaces the old file only once it was written and closed without error, so a crash or a
// full disk in the middle of writing leaves the old content as it was. Where no temporary file
// can be made or the replacement is refused (a folder the user may not create files in, though
// the file itself is writable), nothing is written: a rewrite in place that a crash or a kill cut
// short would lose the old content with the new. A file that exists but is marked read-only is
// left alone. Answers whether the file now holds text.
bool replaceTextFile(const std::filesystem::path& path, std::string_view text);

// The same with the temporary file named by the caller.
bool replaceTextFileVia(const std::filesystem::path& path, std::string_view text,
                        const std::filesystem::path& tempPath);

}  // namespace Patch
