/*
 * Checks that a path names a file, loads it as a DLL and looks up its entry function. Each failure
 * throws a HostError with its own message, and success returns an object that keeps the DLL loaded
 * for as long as it lives.
 */
#include "vsthost/win/WinPluginModule.h"

#include "vsthost/HostError.h"

#include <windows.h>

namespace VstHost {

namespace {

std::wstring toWide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // The length -1 makes n include the terminator: "abc" gives n = 4 and a string of 3.
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

class WinPluginModule : public PluginModule
{
public:
    WinPluginModule(HMODULE module, VstPluginEntry entry) : _module(module), _entry(entry) {}
    // The entry pointer leads into the DLL, so it must not be called after this.
    ~WinPluginModule() override { FreeLibrary(_module); }
    VstPluginEntry getEntry() const override { return _entry; }

private:
    HMODULE _module;
    VstPluginEntry _entry;
};

}  // namespace

std::unique_ptr<PluginModule> loadWinPluginModule(const std::string& path)
{
    std::wstring widePath = toWide(path);
    DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw HostError(ExitCode::dllMissing, "no plug-in DLL at \"" + path + "\"");
    // Without a full path the system would search its own folders before the given one.
    wchar_t fullPath[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(widePath.c_str(), MAX_PATH * 4, fullPath, nullptr);
    // A result as large as the buffer or larger means the path did not fit.
    if (length == 0 || length >= MAX_PATH * 4)
        throw HostError(ExitCode::dllMissing, "the path \"" + path + "\" cannot be resolved");
    // Keeps the system from stopping the run with an error box when loading fails.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(fullPath);
    // Read before SetErrorMode, which could overwrite it.
    DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (!module)
        throw HostError(ExitCode::dllUnloadable, "\"" + path + "\" cannot be loaded as a DLL (system error " +
                                                     std::to_string(error) + ")");
    FARPROC entry = GetProcAddress(module, "VSTPluginMain");
    if (!entry)
        entry = GetProcAddress(module, "main");
    if (!entry) {
        FreeLibrary(module);
        throw HostError(ExitCode::entryMissing, "\"" + path + "\" exports neither VSTPluginMain nor main");
    }
    return std::make_unique<WinPluginModule>(
        module, reinterpret_cast<VstPluginEntry>(reinterpret_cast<void*>(entry)));
}

}  // namespace VstHost
