/*
 * Builds the patch manager's status messages and checks the two paths typed into it. An empty path
 * passes both checks before the disk is touched. checkPatchFolder gives a verdict, which
 * patchFolderText turns into the line to show.
 */
#include "editor/manager/logic/ManagerTexts.h"

#include <system_error>

namespace Editor {

const char* const s_managerInstructions =
    "Click to select Banks, Patches, and Parts, and navigate Directories.\r\n\r\n"
    "Right-click to go back/up one level.\r\n\r\n"
    "Double-click to enter a Bank.\r\n\r\n"
    "Double-click a Patch to load it.\r\n\r\n"
    "Make changes to the modifiable items on the destination side.\r\n\r\n"
    "Drag and drop Patches or Parts from the source to the destination.\r\n"
    "The default action is inserting, or hold CTRL to replace instead.\r\n\r\n"
    "You can also use drag and drop to rearrange Patches in a Bank or Parts in a Patch.\r\n\r\n"
    "Remove a Patch from a Bank or a Part from a Patch by selecting it and hitting the DELETE key.\r\n\r\n"
    "CTRL+Double-click or F2 on an item to edit its name.\r\n\r\n";

std::string scannedText(int patchCount)
{
    return "Scanned " + std::to_string(patchCount) + " patches";
}

// Wraps scannedText, so a change to that wording shows here too: 12 gives "Done.  Scanned 12
// patches."
std::string scanDoneText(int patchCount)
{
    return "Done.  " + scannedText(patchCount) + ".";
}

std::string scanFailedText(const std::string& what)
{
    return "The scan failed: " + what;
}

std::string savedText(const std::filesystem::path& file)
{
    // u8string keeps names outside the system code page intact; its char8_t elements are then
    // copied one by one into a plain string as UTF-8 bytes.
    const std::u8string text = file.u8string();
    return std::string(text.begin(), text.end()) + " saved";
}

bool isValidInitPatchPath(const std::filesystem::path& path, const std::filesystem::path& patchExtension)
{
    if (path.empty())
        return true;
    // With the error_code overload a failed query counts as "not a regular file" instead of
    // throwing. extension() includes the dot, so patchExtension must have it too.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && path.extension() == patchExtension;
}

PatchFolderCheck checkPatchFolder(const std::filesystem::path& path)
{
    if (path.empty())
        return PatchFolderCheck::Accepted;
    std::error_code error;
    // Queried once, so both tests below judge the same result. A query that fails with no known
    // status also ends as Missing.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return PatchFolderCheck::Missing;
    return std::filesystem::is_directory(status) ? PatchFolderCheck::Accepted : PatchFolderCheck::NotAFolder;
}

const char* patchFolderText(PatchFolderCheck check)
{
    switch (check) {
    case PatchFolderCheck::Missing:
        return s_noSuchFolderText;
    case PatchFolderCheck::NotAFolder:
        return s_notAFolderText;
    case PatchFolderCheck::Accepted:
        break;
    }
    return "";
}

}  // namespace Editor
