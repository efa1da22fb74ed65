#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

// The system's modal dialogs the editor and the patch manager ask the user with: file open and
// save, the folder picker and message boxes. Everything goes through the process's DialogService,
// so that tests install one that answers at once, without a modal window. Paths are wide
// throughout: a folder named "Klänge" or "音色" is a folder like any other.
//
// The system's service uses the Vista-style file dialogs (IFileOpenDialog, IFileSaveDialog, the
// folder picker as an open dialog that picks folders), which never change the process's current
// folder, and falls back to the classic dialogs where those cannot be made. Message texts are
// UTF-8. GUI thread only.
namespace ui {

struct FileFilter
{
    std::wstring name;      // "Patches"
    std::wstring patterns;  // "*.svp;*.svpb"
};

// The filters of a "Name|patterns|Name|patterns||" text.
std::vector<FileFilter> parseFileFilters(const std::wstring& text);

class DialogService
{
public:
    virtual ~DialogService() = default;

    // The chosen file, or an empty path when the user cancelled.
    virtual std::filesystem::path openFile(HWND owner, const std::vector<FileFilter>& filters,
                                           const std::filesystem::path& folder,
                                           const std::wstring& fileName) = 0;
    // As openFile, asking before a file is overwritten; extension without its dot ("svp") is added to
    // a name typed without one.
    virtual std::filesystem::path saveFile(HWND owner, const std::vector<FileFilter>& filters,
                                           const std::wstring& extension, const std::filesystem::path& folder,
                                           const std::wstring& fileName) = 0;
    // The chosen folder, or an empty path.
    virtual std::filesystem::path pickFolder(HWND owner, const std::filesystem::path& folder) = 0;
    // MessageBox's answer (IDOK, IDCANCEL, ...); caption null means the application's name.
    virtual int messageBox(HWND owner, const std::string& text, const char* caption, UINT type) = 0;

    // The process's service: the system's dialogs unless another is installed.
    static DialogService& get();
    // Installs pService (not owned) for the whole process; null brings the system's back.
    static void install(DialogService* pService);
};

// The system's dialogs.
DialogService& systemDialogService();

}  // namespace ui
