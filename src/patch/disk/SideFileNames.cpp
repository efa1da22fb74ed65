#include "patch/disk/SideFileNames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Patch {

namespace {

constexpr std::string_view s_prefix = "~svfm";
constexpr std::string_view s_lockSuffix = ".lck";
constexpr std::string_view s_temporarySuffix = ".tmp";
constexpr std::size_t s_keyDigits = 16;
constexpr std::size_t s_uniqueDigits = 10;

std::string hexDigits(std::uint64_t value, std::size_t count)
{
    static constexpr char s_digits[] = "0123456789abcdef";
    std::string text(count, '0');
    for (std::size_t i = 0; i < count; ++i)
        text[count - 1 - i] = s_digits[(value >> (4 * i)) & 0xF];
    return text;
}

bool isHexDigits(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

unsigned currentProcessNumber()
{
#ifdef _WIN32
    return static_cast<unsigned>(GetCurrentProcessId());
#else
    return static_cast<unsigned>(::getpid());
#endif
}

}  // namespace

std::string sideFileKeyOf(const fs::path& target)
{
    // FNV-1a over the name's own code units.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const fs::path name = target.filename();
    for (auto c : name.native()) {
#ifdef _WIN32
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
#endif
        hash = (hash ^ static_cast<std::uint64_t>(c)) * 0x100000001b3ull;
    }
    return hexDigits(hash, s_keyDigits);
}

fs::path lockFilePathOf(const fs::path& target)
{
    std::string name(s_prefix);
    name += sideFileKeyOf(target);
    name += s_lockSuffix;
    return target.parent_path() / name;
}

fs::path temporaryFilePathOf(const fs::path& target)
{
    static std::atomic<unsigned> s_count{0};
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mixed = ticks ^ (static_cast<unsigned long long>(currentProcessNumber()) << 20) ^
                                     (static_cast<unsigned long long>(s_count++) << 28);
    std::string name(s_prefix);
    name += sideFileKeyOf(target);
    name += '-';
    name += hexDigits(mixed, s_uniqueDigits);
    name += s_temporarySuffix;
    return target.parent_path() / name;
}

bool isTemporaryFileOf(const fs::path& candidate, const fs::path& target)
{
    const fs::path name = candidate.filename();
    if (name.native().size() != s_prefix.size() + s_keyDigits + 1 + s_uniqueDigits + s_temporarySuffix.size())
        return false;
    // Every character of the name is plain ASCII when it is one of ours.
    std::string narrow;
    for (auto c : name.native()) {
        if (c < 0x20 || c > 0x7e)
            return false;
        narrow += static_cast<char>(c);
    }
    const std::string_view text = narrow;
    std::size_t at = 0;
    const auto take = [&](std::size_t count) {
        const std::string_view piece = text.substr(at, count);
        at += count;
        return piece;
    };
    return take(s_prefix.size()) == s_prefix && take(s_keyDigits) == sideFileKeyOf(target) &&
           take(1) == "-" && isHexDigits(take(s_uniqueDigits)) &&
           take(s_temporarySuffix.size()) == s_temporarySuffix;
}

void removeLeftoverTemporaryFiles(const fs::path& target)
{
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::directory_iterator entry(folder, ec);
    // Incremented with an error code: a folder that changes or fails part way ends the look.
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        std::error_code entryError;
        if (isTemporaryFileOf(entry->path(), target) && entry->is_regular_file(entryError))
            fs::remove(entry->path(), entryError);
    }
}

}  // namespace Patch
