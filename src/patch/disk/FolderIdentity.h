#pragma once

#include <filesystem>
#include <string>

namespace Patch {

// What tells one real folder from every other, whichever path reaches it (symbolic links,
// junctions, a drive mapped twice): the volume serial number and file index on Windows, the device
// and inode number elsewhere. Links are followed, so a link and its target give the same identity.
// Empty when the folder cannot be opened.
std::string folderIdentity(const std::filesystem::path& folder);

}  // namespace Patch
