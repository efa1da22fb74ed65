#pragma once

#include <filesystem>
#include <string>

namespace Patch {

// What the patch state asks of the editor window: its file dialogs and its message boxes. The
// editor hands it to the patch state when its window is built; until then there is none, and
// what would ask the user is refused or skipped. GUI thread only.
class EditorFileCommands
{
public:
    enum MessageKind : int
    {
        Plain = 0,
        Warning = 1,
        OkCancel = 2,  // with a warning icon, Cancel the default button
    };
    enum Answer : int
    {
        Ok = 1,
        Cancel = 2,
    };

    // The open dialog, starting in the patch state's browse folder: the file chosen is opened into
    // the library and loaded (PatchStateManager::openFile), and a refusal is shown
    // (openFileMessage).
    virtual void openFileDialog() = 0;
    // A save dialog for files of `extension`, starting in `folder` with `name` suggested; the path
    // chosen, empty when cancelled.
    virtual std::filesystem::path saveFileDialog(const std::filesystem::path& folder, const std::string& name,
                                                 const std::filesystem::path& extension) = 0;
    // A message box of the editor window of one of the kinds; answers the button chosen.
    virtual int messageBox(const std::string& text, int kind) = 0;

protected:
    ~EditorFileCommands() = default;
};

}  // namespace Patch
