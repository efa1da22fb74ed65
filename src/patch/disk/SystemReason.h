#pragma once

#include <filesystem>
#include <string>

// The system's own words for why a file could not be opened, read or written, so that a message
// to the user says what the system said (a file held open by another program, a folder without
// rights) rather than a guess.
namespace Patch {

#ifdef _WIN32
// The text the system gives for one of its error codes, without its closing full stop and line
// break; "system error N" when it has none.
std::string systemReason(unsigned long error);

// The form of a path the system's calls take beyond MAX_PATH characters: an absolute path gets the
// "\\?\" prefix, which also turns off the system's own rewriting of the name.
std::wstring systemPathOf(const std::filesystem::path& path);
#endif

// Why the file cannot be opened for reading, in the system's words; empty when it can.
std::string whyNotReadable(const std::filesystem::path& path);

}  // namespace Patch
