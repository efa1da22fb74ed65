#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The paths of the preferences file ("PatchDir", "OverrideInitPatch"). The plug-in writes them in
// the system's narrow encoding (the ANSI code page on Windows), but a user who edits the file by
// hand saves it as UTF-8, as every editor does now, and the plug-in must then find the folder the
// user named rather than one spelled in the code page's letters. A value is read as UTF-8 when it
// is UTF-8 and not plain ASCII (a text in a single-byte code page with letters beyond ASCII
// almost never is), else in the narrow encoding; a path is written in the narrow encoding when
// that reads back as the same path, else in UTF-8, so a folder whose letters the code page cannot
// hold is never saved as question marks.
namespace Patch {

std::filesystem::path pathFromPrefsText(std::string_view text);
std::string prefsTextFromPath(const std::filesystem::path& path);

}  // namespace Patch
