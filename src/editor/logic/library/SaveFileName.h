#pragma once

#include <string>
#include <string_view>

namespace Editor {

// The file name the save dialog suggests for a patch or bank name (UTF-8, without extension): a
// name is free text, a file name is not. Path separators, the characters Windows reserves in file
// names and control characters become '_', so the suggestion never points into another folder;
// trailing dots and blanks, which Windows drops, are removed; a device name (CON, NUL, COM1, ...)
// gets a '_' after it; an empty result is "Untitled". Letters beyond ASCII are kept as they are.
std::string suggestedFileName(std::string_view name);

}  // namespace Editor
