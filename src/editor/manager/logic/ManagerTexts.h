#pragma once

#include <filesystem>
#include <string>

// The patch manager window's texts and the checks of the two paths typed into it. The checks read
// the file system through wide paths, so a folder named "Klänge" or "音色" is checked like any
// other; they never throw.
namespace Editor {

inline constexpr const char* s_managerCaption = "Patch Manager";
inline constexpr const char* s_badInitPatchText = "Not a valid Solvane FM patch file";
inline constexpr const char* s_noSuchFolderText = "That directory doesn't exist";
inline constexpr const char* s_notAFolderText = "That is a file, not a directory";
inline constexpr const char* s_deleteActiveText = "Can't delete the currently active patch";
inline constexpr const char* s_lastPartText = "A patch needs at least one part";
inline constexpr const char* s_scanningText = "Scanning patches, please wait...";
inline constexpr const char* s_replaceFolderQuestion =
    "The new Patch Dir doesn't include the previous one and you have items with unsaved changes, "
    "which will be lost.  Do you want to proceed?";

// The message box of the Instructions button.
extern const char* const s_managerInstructions;

// "Scanned 12 patches" when the window is shown; "Done.  Scanned 12 patches." after a scan.
std::string scannedText(int patchCount);
std::string scanDoneText(int patchCount);
// A scan that ended with an error instead of a result.
std::string scanFailedText(const std::string& what);
// "<path> saved".
std::string savedText(const std::filesystem::path& file);

// The init patch: empty (none), or an existing regular file whose extension is exactly
// patchExtension (letter case included).
bool isValidInitPatchPath(const std::filesystem::path& path, const std::filesystem::path& patchExtension);

// The patch folder: empty (none), an existing folder, or refused with the text to show.
enum class PatchFolderCheck
{
    Accepted,
    Missing,
    NotAFolder,
};
PatchFolderCheck checkPatchFolder(const std::filesystem::path& path);
// The message line for a refused folder; "" for an accepted one.
const char* patchFolderText(PatchFolderCheck check);

}  // namespace Editor
