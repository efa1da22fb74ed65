#include "platform/ui/RichEdit.h"

#include <string>

namespace ui {

HMODULE loadRichEdit20()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\riched20.dll";
    // A full path is loaded from that path only; its own imports are searched in the system folder
    // too.
    HMODULE hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return hModule;
}

}  // namespace ui
