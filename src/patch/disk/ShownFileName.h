#pragma once

#include <filesystem>
#include <string>

namespace Patch {

// A file's name as the user wrote it, in UTF-8, for the texts the plug-in shows and logs: every
// character kept, whatever the system's narrow code page can hold.
std::string shownFileNameOf(const std::filesystem::path& path);

}  // namespace Patch
