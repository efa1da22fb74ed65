/*
 * Makes the names of the helper files that stand beside an output, and tidies up those left
 * behind. Both name makers go through nameBeside and differ only in the ending. clearLeftoversOf
 * builds the same prefix and key from the target again, so a later process recognises the files by
 * name alone, with no record kept of them.
 */
#include "vsthost/files/TemporaryNames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace VstHost::TemporaryNames {

namespace {

constexpr char s_digits[] = "0123456789abcdef";
constexpr const char* s_prefix = "~vsthost-";

std::string hexDigits(std::uint64_t value, int count)
{
    // Highest digit first, padded with zeros; bits above `count` digits are dropped. 0x1F with a
    // count of 4 gives "001f".
    std::string text;
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
        text += s_digits[(value >> shift) & 0xF];
    return text;
}

// 64-bit FNV-1a of the target's own name: the same for every process, different for the names
// a folder holds side by side.
std::string keyOf(const std::filesystem::path& target)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Only the file name is hashed, in UTF-8, so the key is the same whether the target is given
    // by a relative or a full path.
    for (const char8_t c : target.filename().u8string()) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hexDigits(hash, 16);
}

std::string randomDigits()
{
    static std::atomic<std::uint64_t> s_count{0};
    std::uint64_t value =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        value ^= (static_cast<std::uint64_t>(device()) << 16);
    } catch (const std::exception&) {
        // The clock and the count alone still keep this process's names apart.
    }
    // Twelve digits hold 48 bits, so a count shifted by 40 changes the top two digits with its low
    // eight bits.
    value ^= s_count.fetch_add(1) << 40;
    return hexDigits(value, 12);
}

std::filesystem::path nameBeside(const std::filesystem::path& target, const char* ending)
{
    // 42 characters in all, whatever the target's length: 9 of prefix, 16 of key, a dash, 12
    // random digits and the ending.
    const std::string name = s_prefix + keyOf(target) + "-" + randomDigits() + ending;
    // The same folder as the target, so that a rename between the two need not cross volumes.
    return target.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

bool startsWith(const std::u8string& text, const std::u8string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::u8string& text, const std::u8string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "NAME.partial" or "NAME.partial-N", as earlier versions of the host named their new files.
bool isOldPartialOf(const std::u8string& name, const std::u8string& targetName)
{
    const std::u8string partial = targetName + u8".partial";
    if (name == partial)
        return true;
    // "NAME.partial-" with nothing after the dash is not one of these names; "NAME.partial-12" is.
    if (!startsWith(name, partial + u8"-") || name.size() == partial.size() + 1)
        return false;
    for (std::size_t i = partial.size() + 1; i < name.size(); ++i)
        if (name[i] < u8'0' || name[i] > u8'9')
            return false;
    return true;
}

}  // namespace

std::filesystem::path newFileBeside(const std::filesystem::path& target)
{
    return nameBeside(target, ".tmp");
}

std::filesystem::path asideNameBeside(const std::filesystem::path& target)
{
    return nameBeside(target, ".old");
}

void clearLeftoversOf(const std::filesystem::path& target)
{
    const std::string prefixText = s_prefix + keyOf(target) + "-";
    const std::u8string prefix(prefixText.begin(), prefixText.end());
    const std::u8string targetName = target.filename().u8string();
    // A bare file name has an empty parent path, which cannot be listed; it means the current
    // folder.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // The error_code overloads keep a failed listing, removal or rename from throwing: clearing is
    // an attempt, and what cannot be cleared stays.
    std::error_code error;
    // Paths are gathered first and handled after the loop, because changing a folder while it is
    // being listed may or may not show in the listing.
    std::vector<std::filesystem::path> newFiles, oldFiles;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        if (startsWith(name, prefix) && endsWith(name, u8".tmp"))
            newFiles.push_back(it->path());
        else if (startsWith(name, prefix) && endsWith(name, u8".old"))
            oldFiles.push_back(it->path());
        else if (isOldPartialOf(name, targetName))
            newFiles.push_back(it->path());
    }
    for (const std::filesystem::path& path : newFiles)
        std::filesystem::remove(path, error);
    for (const std::filesystem::path& path : oldFiles) {
        // symlink_status looks at the name itself, so a link whose target is missing still counts
        // as present and is not replaced. The test is made anew for each file: of two old files,
        // the first comes back and the second then finds the target there and is removed.
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
            std::filesystem::rename(path, target, error);
        else
            std::filesystem::remove(path, error);
    }
}

}  // namespace VstHost::TemporaryNames
