/*
 * Shows the system's file, folder and message dialogs behind a service that can be replaced.
 * DialogService::get answers the installed service, or the system one when none is installed. The
 * system service sends its three path requests through show, which tries the Vista-style dialog
 * and falls back to the classic one only when the first cannot be made. An empty path means that
 * nothing was chosen.
 */
#include "platform/ui/DialogService.h"

#include "platform/ui/Module.h"
#include "platform/ui/Utf8.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>

namespace ui {

namespace {

// Null means the system service. The pointer is only stored here, never deleted, so an installed
// service has to outlive its use or be replaced first.
std::atomic<DialogService*> s_installed{nullptr};

// The dialogs' class ids, written out so that no import library has to provide them.
constexpr CLSID s_fileOpenDialog = {
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
constexpr CLSID s_fileSaveDialog = {
    0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};

// COM for the time of one dialog, where the thread has none yet (a host's GUI thread normally has).
class ComForCall
{
public:
    ComForCall() : _hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForCall()
    {
        // A success, including S_FALSE for a thread that already has COM, must be balanced by one
        // CoUninitialize. A failure, such as a thread already in another apartment model, must not
        // be.
        if (SUCCEEDED(_hr))
            CoUninitialize();
    }

private:
    HRESULT _hr;
};

template <typename T> class ComPtr
{
public:
    ~ComPtr()
    {
        if (_p != nullptr)
            _p->Release();
    }
    // Hands out the bare slot without releasing what it holds, so it is meant for an object that
    // is still empty.
    T** put() { return &_p; }
    T* operator->() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }
    T* get() const { return _p; }

private:
    T* _p = nullptr;
};

enum class Kind
{
    open,
    save,
    folder
};

// The Vista-style dialog. Answers false when it cannot be made (then the classic one is shown);
// otherwise out holds the choice, empty when cancelled.
bool showItemDialog(Kind kind, HWND owner, const std::vector<FileFilter>& filters,
                    const std::wstring& extension, const std::filesystem::path& folder,
                    const std::wstring& fileName, std::filesystem::path& out)
{
    ComPtr<IFileDialog> dialog;
    // Picking a folder uses the open dialog too; FOS_PICKFOLDERS below turns it into a folder
    // picker.
    const CLSID& clsid = kind == Kind::save ? s_fileSaveDialog : s_fileOpenDialog;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileDialog),
                                reinterpret_cast<void**>(dialog.put()))))
        return false;
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's default options are read first and added to, since SetOptions replaces the
    // whole set.
    dialog->GetOptions(&options);
    // The choice is limited to items with a file system path, which is what is asked of the result
    // below. The current directory is shared by the whole process, so browsing must not move it.
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    if (kind == Kind::save)
        options |= FOS_OVERWRITEPROMPT;
    if (kind == Kind::folder)
        options |= FOS_PICKFOLDERS;
    if (kind == Kind::open)
        options |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    dialog->SetOptions(options);
    std::vector<COMDLG_FILTERSPEC> specs;
    // The specs only point into the strings of filters, which must stay unchanged while specs is
    // in use.
    for (const FileFilter& f : filters)
        specs.push_back({f.name.c_str(), f.patterns.c_str()});
    if (!specs.empty() && kind != Kind::folder)
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!extension.empty())
        dialog->SetDefaultExtension(extension.c_str());
    if (!folder.empty()) {
        ComPtr<IShellItem> item;
        // A folder that cannot be resolved, for instance one since deleted, is passed over, and
        // the dialog picks its own starting place.
        if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, __uuidof(IShellItem),
                                                  reinterpret_cast<void**>(item.put()))))
            dialog->SetFolder(item.get());
    }
    if (!fileName.empty())
        dialog->SetFileName(fileName.c_str());
    out.clear();
    // Answers true although Show failed: false would bring up the classic dialog right after the
    // user cancelled the first.
    if (FAILED(dialog->Show(owner)))
        return true;  // cancelled (or closed): no choice
    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(result.put())))
        return true;
    PWSTR pPath = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &pPath)) && pPath != nullptr) {
        // The path takes its own copy, so the shell's string can be freed straight after.
        out = pPath;
        CoTaskMemFree(pPath);
    }
    return true;
}

// The classic dialogs, where the Vista-style ones cannot be made.
std::filesystem::path showClassic(Kind kind, HWND owner, const std::vector<FileFilter>& filters,
                                  const std::wstring& extension, const std::filesystem::path& folder,
                                  const std::wstring& fileName)
{
    if (kind == Kind::folder) {
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        // The new dialog style needs COM initialised on the thread, which the ComForCall in show
        // sees to.
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
        if (pidl == nullptr)
            return {};
        // SHGetPathFromIDListW is given no length and expects room for MAX_PATH characters.
        wchar_t path[MAX_PATH] = L"";
        const bool bOk = SHGetPathFromIDListW(pidl, path) != FALSE;
        CoTaskMemFree(pidl);
        return bOk ? std::filesystem::path(path) : std::filesystem::path();
    }
    // The classic dialog wants name and patterns each ended by a null, and one more null after the
    // last pair: "Wave" with "*.wav" becomes Wave\0*.wav\0\0.
    std::wstring filterText;
    for (const FileFilter& f : filters) {
        filterText += f.name;
        filterText += L'\0';
        filterText += f.patterns;
        filterText += L'\0';
    }
    filterText += L'\0';
    std::wstring buffer(32768, L'\0');
    // The buffer carries the suggested name in and the chosen path out. The copy adds no
    // terminator, but the buffer is filled with nulls and its last character is left alone, so a
    // name cut at 32767 characters still ends properly.
    fileName.copy(buffer.data(), std::min(fileName.size(), buffer.size() - 1));
    // Kept in a local because ofn holds only a pointer to it until the dialog closes.
    const std::wstring initial = folder.wstring();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters.empty() ? nullptr : filterText.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_ENABLESIZING |
                (kind == Kind::save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL bChosen = kind == Kind::save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Going through c_str ends the path at its first null; the string itself is still 32768
    // characters long.
    return bChosen ? std::filesystem::path(buffer.c_str()) : std::filesystem::path();
}

std::filesystem::path show(Kind kind, HWND owner, const std::vector<FileFilter>& filters,
                           const std::wstring& extension, const std::filesystem::path& folder,
                           const std::wstring& fileName)
{
    // Lives across both attempts, so the interfaces used in showItemDialog are released before COM
    // is let go.
    ComForCall com;
    std::filesystem::path out;
    if (showItemDialog(kind, owner, filters, extension, folder, fileName, out))
        return out;
    return showClassic(kind, owner, filters, extension, folder, fileName);
}

class SystemDialogs final : public DialogService
{
public:
    std::filesystem::path openFile(HWND owner, const std::vector<FileFilter>& filters,
                                   const std::filesystem::path& folder, const std::wstring& fileName) override
    {
        return show(Kind::open, owner, filters, {}, folder, fileName);
    }
    std::filesystem::path saveFile(HWND owner, const std::vector<FileFilter>& filters,
                                   const std::wstring& extension, const std::filesystem::path& folder,
                                   const std::wstring& fileName) override
    {
        return show(Kind::save, owner, filters, extension, folder, fileName);
    }
    std::filesystem::path pickFolder(HWND owner, const std::filesystem::path& folder) override
    {
        return show(Kind::folder, owner, {}, {}, folder, {});
    }
    int messageBox(HWND owner, const std::string& text, const char* caption, UINT type) override
    {
        // A null caption is replaced by the application's name.
        return MessageBoxW(owner, widen(text).c_str(),
                           widen(caption != nullptr ? caption : appName()).c_str(), type);
    }
};

}  // namespace

// Reads "name|patterns" pairs. For "Wave|*.wav|All|*.*" the first bars are at 4 and 10, giving
// "Wave" and the 5 characters from 5; reading resumes at 11 and gives "All" and "*.*", where the
// text ends. An empty name, empty patterns or a name with no bar after it stops the reading, and
// the pairs found so far are kept.
std::vector<FileFilter> parseFileFilters(const std::wstring& text)
{
    std::vector<FileFilter> filters;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nameEnd = text.find(L'|', at);
        if (nameEnd == std::wstring::npos || nameEnd == at)
            break;
        const std::size_t patternsEnd = text.find(L'|', nameEnd + 1);
        const std::wstring patterns = text.substr(
            nameEnd + 1, (patternsEnd == std::wstring::npos ? text.size() : patternsEnd) - nameEnd - 1);
        if (patterns.empty())
            break;
        filters.push_back({text.substr(at, nameEnd - at), patterns});
        if (patternsEnd == std::wstring::npos)
            break;
        at = patternsEnd + 1;
    }
    return filters;
}

DialogService& systemDialogService()
{
    // Made on the first call; the language guarantees a single construction even when threads
    // arrive together.
    static SystemDialogs s_system;
    return s_system;
}

DialogService& DialogService::get()
{
    // Pairs with the release store in install, so a thread that sees the pointer also sees the
    // service as it was set up before installing.
    DialogService* pInstalled = s_installed.load(std::memory_order_acquire);
    return pInstalled != nullptr ? *pInstalled : systemDialogService();
}

void DialogService::install(DialogService* pService)
{
    s_installed.store(pService, std::memory_order_release);
}

}  // namespace ui
