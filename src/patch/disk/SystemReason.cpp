/*
 * Puts a failed file open into the system's own words. whyNotReadable makes a trial open and
 * closes it at once; on Windows it passes the path through systemPathOf and the error code through
 * systemReason, while elsewhere the standard library words errno.
 */
#include "patch/disk/SystemReason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Patch {

#ifdef _WIN32

std::string systemReason(unsigned long error)
{
    char* pText = nullptr;
    // The call allocates the buffer itself, hence the address of pText. Inserts are ignored
    // because no arguments are passed for placeholders in the message.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&pText), 0, nullptr);
    std::string text =
        length > 0 && pText != nullptr ? std::string(pText, length) : "system error " + std::to_string(error);
    if (pText != nullptr)
        LocalFree(pText);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::wstring systemPathOf(const fs::path& path)
{
    std::wstring text = path.wstring();
    // With MAX_PATH at 260 the bound is 246: an absolute path of 245 characters stays as it is,
    // one of 246 goes on to be prefixed.
    if (text.size() < MAX_PATH - 14 || !path.is_absolute() || text.rfind(L"\\\\?\\", 0) == 0)
        return text;
    // Slashes and dot elements must be resolved here, since the system no longer does it behind
    // the prefix.
    text = fs::path(path).make_preferred().lexically_normal().wstring();
    // A share such as \\host\share\a becomes \\?\UNC\host\share\a, its two leading backslashes
    // dropped.
    if (text.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

std::string whyNotReadable(const fs::path& path)
{
    // Opened as the readers open it: sharing everything, so only a program that shares nothing
    // keeps it out.
    HANDLE file = CreateFileW(systemPathOf(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemReason(GetLastError());
    CloseHandle(file);
    return {};
}

#else

std::string whyNotReadable(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::generic_category().message(errno);
    ::close(fd);
    return {};
}

#endif

}  // namespace Patch
