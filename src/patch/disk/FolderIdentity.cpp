#include "patch/disk/FolderIdentity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace Patch {

#ifdef _WIN32

// The path names of a folder are no identity on Windows: the standard library does not resolve
// symbolic links or junctions there, so the handle of the opened folder is asked instead.
std::string folderIdentity(const std::filesystem::path& folder)
{
    // Backup semantics let a directory be opened; without FILE_FLAG_OPEN_REPARSE_POINT every link
    // on the way is followed to its target.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool bKnown = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!bKnown)
        return {};
    return std::to_string(info.dwVolumeSerialNumber) + ':' +
           std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

#else

std::string folderIdentity(const std::filesystem::path& folder)
{
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ':' +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

#endif

}  // namespace Patch
