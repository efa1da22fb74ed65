#include "patch/disk/SystemNarrowPath.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Patch {

#ifdef _WIN32

// The standard library's own narrow forms of a path on Windows are UTF-8 one way and byte-wise
// the other, neither of which is the system's narrow encoding: convert through the ANSI code page.
std::filesystem::path pathFromSystemNarrow(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wideSize);
    return std::filesystem::path(std::move(wide));
}

std::string systemNarrowFromPath(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int narrowSize = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (narrowSize <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(narrowSize), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), narrowSize, nullptr, nullptr);
    return narrow;
}

#else

std::filesystem::path pathFromSystemNarrow(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string systemNarrowFromPath(const std::filesystem::path& path)
{
    return path.native();
}

#endif

}  // namespace Patch
