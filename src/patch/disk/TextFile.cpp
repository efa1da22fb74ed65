/*
 * Reads a text file whole, and replaces one through a temporary file. replaceTextFile picks the
 * temporary name and hands over to replaceTextFileVia, which must finish and close that file
 * before moveFileOver puts it in the target's place.
 */
#include "patch/disk/TextFile.h"

#include "patch/disk/SafeFileWrite.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace Patch {

std::string readTextFile(const fs::path& path)
{
    std::ifstream is(path, std::ios::in | std::ios::binary);
    if (!is.is_open())
        return {};
    std::string raw((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only the carriage return right before the newline goes: "a\r\r\nb" becomes "a\r\nb", and
        // a lone one stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text.push_back(raw[i]);
    }
    return text;
}

bool replaceTextFileVia(const fs::path& path, std::string_view text, const fs::path& tempPath)
{
    if (path.empty() || isMarkedReadOnly(path))
        return false;

    std::error_code ec;
    std::ofstream os(tempPath, std::ios::out | std::ios::trunc);
    if (!os.is_open())
        return false;
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    os.close();
    // Checked after the close, because closing flushes the last buffered bytes and a full disk may
    // show only then.
    if (os.fail()) {
        // The old file was never touched; the partial copy goes.
        fs::remove(tempPath, ec);
        return false;
    }
    if (moveFileOver(tempPath, path))
        return true;
    fs::remove(tempPath, ec);
    return false;
}

bool replaceTextFile(const fs::path& path, std::string_view text)
{
    if (path.empty())
        return false;
    return replaceTextFileVia(path, text, temporaryPathBeside(path));
}

}  // namespace Patch
