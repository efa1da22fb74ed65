#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths kept in text files (the preferences) are written in the system's narrow encoding: the
// ANSI code page on Windows, the bytes of the path elsewhere. Paths themselves are kept wide on
// Windows, so every crossing between the two goes through these two conversions.
namespace Patch {

std::filesystem::path pathFromSystemNarrow(std::string_view text);
// A character the narrow encoding cannot hold becomes the system's default character ("?").
std::string systemNarrowFromPath(const std::filesystem::path& path);

}  // namespace Patch
