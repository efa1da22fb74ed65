#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace LibraryTest {

#ifdef _WIN32

namespace Detail {

// Under Wine: the Unix name of a Windows path, or empty when not running under Wine.
inline std::string wineUnixName(const std::filesystem::path& path)
{
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return {};
    char* pName = unixName(path.c_str());
    if (pName == nullptr)
        return {};
    std::string name(pName);
    HeapFree(GetProcessHeap(), 0, pName);
    return name;
}

}  // namespace Detail

#endif

#ifdef _WIN32

namespace Detail {

// Runs a Unix command under Wine, which starts Unix programs as it starts Windows ones but gives
// no handle to wait on: true once `bDone` holds, false when it does not within ten seconds.
template <typename Done> bool runUnix(std::string command, const Done& bDone)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    if (process.hProcess != nullptr) {
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (int i = 0; i < 1000 && !bDone(); ++i)
        Sleep(10);
    return bDone();
}

}  // namespace Detail

#endif

// Symbolic links to folders, as users make them, removed again (the links alone) when the object
// goes or removeAll is called. Under Wine, whose Windows calls make no links, Unix links are made:
// Wine shows them as plain folders, which is how the scans of users' folders met them.
class DirectoryLinks
{
public:
    DirectoryLinks() = default;
    DirectoryLinks(const DirectoryLinks&) = delete;
    DirectoryLinks& operator=(const DirectoryLinks&) = delete;
    ~DirectoryLinks() { removeAll(); }

    // False when the system here makes no links.
    bool make(const std::filesystem::path& target, const std::filesystem::path& link)
    {
        std::error_code ec;
        std::filesystem::create_directory_symlink(target, link, ec);
        if (!ec) {
            _links.push_back(link);
            return true;
        }
#ifdef _WIN32
        const std::string unixTarget = Detail::wineUnixName(target);
        const std::string unixParent = Detail::wineUnixName(link.parent_path());
        if (unixTarget.empty() || unixParent.empty())
            return false;
        const std::string unixLink = unixParent + "/" + link.filename().string();
        const bool bMade = Detail::runUnix("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\"",
                                           [&] { return std::filesystem::exists(link, ec); });
        // Removed even when it came too late.
        _unixLinks.emplace_back(link, unixLink);
        return bMade;
#else
        return false;
#endif
    }

    // Before the folders holding them go: removing a folder would otherwise follow its links.
    void removeAll()
    {
        std::error_code ec;
        for (const auto& link : _links)
            std::filesystem::remove(link, ec);
        _links.clear();
#ifdef _WIN32
        for (const auto& [link, unixLink] : _unixLinks)
            Detail::runUnix("Z:\\bin\\rm -f \"" + unixLink + "\"",
                            [&] { return !std::filesystem::exists(link, ec); });
        _unixLinks.clear();
#endif
    }

private:
    std::vector<std::filesystem::path> _links;
    std::vector<std::pair<std::filesystem::path, std::string>> _unixLinks;
};

}  // namespace LibraryTest
