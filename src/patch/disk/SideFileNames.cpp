#include "patch/disk/SideFileNames.h"

#include "common/Fnv1a.h"
#include "patch/disk/PatchLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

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
constexpr std::string_view s_partialSuffix = ".part";
constexpr std::string_view s_wholeSuffix = ".tmp";
constexpr std::string_view s_keptSuffix = ".old";
constexpr std::size_t s_keyDigits = 16;
constexpr std::size_t s_uniqueDigits = 10;
// The earlier host's names: "~vsthost-<key of the UTF-8 name>-<twelve hex digits>.tmp|.old".
constexpr std::string_view s_hostPrefix = "~vsthost-";
constexpr std::size_t s_hostUniqueDigits = 12;
// Copies kept beside a file are numbered at most this far.
constexpr int s_maxCopyNumber = 99;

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
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

unsigned currentProcessNumber()
{
#ifdef _WIN32
    return static_cast<unsigned>(GetCurrentProcessId());
#else
    return static_cast<unsigned>(::getpid());
#endif
}

fs::path uniquePathOf(const fs::path& target, std::string_view suffix)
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
    name += suffix;
    return target.parent_path() / name;
}

// The key the earlier host gave a target: of its name's UTF-8 bytes, in any letter case.
std::string hostKeyOf(const fs::path& target)
{
    const std::u8string name = target.filename().u8string();
    return hexDigits(Fnv1a::of(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())),
                     s_keyDigits);
}

// What a file beside the target is to it.
enum class SideFile
{
    // Not one of the target's.
    None,
    // New bytes of a save that never finished writing them: nothing of the user's.
    Partial,
    // A new file written whole that a save killed part way never put in place.
    Whole,
    // The target as it was before a save of several files that was killed part way.
    Kept
};

// Every file that saves of the target leave beside it, the earlier host's new files told apart:
// they are whole only beside an old file of the same host.
enum class Found
{
    None,
    Partial,
    Whole,
    Kept,
    HostNew,
    HostKept
};

SideFile sideFileOf(Found found)
{
    switch (found) {
    case Found::None:
        return SideFile::None;
    case Found::Partial:
    case Found::HostNew:
        return SideFile::Partial;
    case Found::Whole:
        return SideFile::Whole;
    case Found::Kept:
    case Found::HostKept:
        return SideFile::Kept;
    }
    return SideFile::None;
}

// The name as plain ASCII text, or empty when it holds anything else (no name of ours does).
std::string asciiName(const fs::path& candidate)
{
    std::string narrow;
    const fs::path name = candidate.filename();
    for (auto c : name.native()) {
        if (c < 0x20 || c > 0x7e)
            return {};
        narrow += static_cast<char>(c);
    }
    return narrow;
}

// "<prefix><key>-<digits><suffix>" with the suffix one of those given.
Found parseUnique(std::string_view name, std::string_view prefix, const std::string& key, std::size_t digits)
{
    if (name.size() < prefix.size() + key.size() + 1 + digits || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size(), key.size()) != key || name[prefix.size() + key.size()] != '-' ||
        !isHexDigits(name.substr(prefix.size() + key.size() + 1, digits)))
        return Found::None;
    const std::string_view suffix = name.substr(prefix.size() + key.size() + 1 + digits);
    if (suffix == s_partialSuffix)
        return Found::Partial;
    if (suffix == s_wholeSuffix)
        return Found::Whole;
    if (suffix == s_keptSuffix)
        return Found::Kept;
    return Found::None;
}

// "NAME.partial" or "NAME.partial-N", as the host's first versions named their new files.
bool isHostPartialOf(const fs::path& candidate, const fs::path& target)
{
    const std::u8string name = candidate.filename().u8string();
    const std::u8string partial = target.filename().u8string() + u8".partial";
    if (name == partial)
        return true;
    if (name.size() <= partial.size() + 1 || name.compare(0, partial.size(), partial) != 0 ||
        name[partial.size()] != u8'-')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(partial.size()) + 1, name.end(),
                       [](char8_t c) { return c >= u8'0' && c <= u8'9'; });
}

Found foundOf(const fs::path& candidate, const fs::path& target)
{
    const std::string name = asciiName(candidate);
    if (!name.empty()) {
        if (const Found found = parseUnique(name, s_prefix, sideFileKeyOf(target), s_uniqueDigits);
            found != Found::None)
            return found;
        switch (parseUnique(name, s_hostPrefix, hostKeyOf(target), s_hostUniqueDigits)) {
        case Found::Whole:
            return Found::HostNew;
        case Found::Kept:
            return Found::HostKept;
        case Found::None:
        case Found::Partial:
        case Found::HostNew:
        case Found::HostKept:
            break;
        }
    }
    return isHostPartialOf(candidate, target) ? Found::Partial : Found::None;
}

struct Leftover
{
    fs::path path;
    SideFile kind;
    fs::file_time_type written;
};

std::vector<Leftover> leftoversOf(const fs::path& target)
{
    std::vector<Leftover> found;
    std::vector<bool> hostNew;
    bool bHostKept = false;
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::directory_iterator entry(folder, ec);
    // Incremented with an error code: a folder that changes or fails part way ends the look.
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        const Found kind = foundOf(entry->path(), target);
        std::error_code entryError;
        if (kind == Found::None || !entry->is_regular_file(entryError))
            continue;
        const fs::file_time_type written = entry->last_write_time(entryError);
        bHostKept = bHostKept || kind == Found::HostKept;
        found.push_back({entry->path(), sideFileOf(kind), written});
        hostNew.push_back(kind == Found::HostNew);
    }
    // The earlier host moved old files aside only once every new file was written whole.
    if (bHostKept)
        for (std::size_t i = 0; i < found.size(); ++i)
            if (hostNew[i])
                found[i].kind = SideFile::Whole;
    return found;
}

bool sameBytes(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const std::uintmax_t size = fs::file_size(a, ec);
    if (ec || size != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    constexpr std::size_t s_piece = 1 << 16;
    std::vector<char> pieceA(s_piece), pieceB(s_piece);
    while (inA && inB) {
        inA.read(pieceA.data(), s_piece);
        inB.read(pieceB.data(), s_piece);
        if (inA.gcount() != inB.gcount() ||
            !std::equal(pieceA.begin(), pieceA.begin() + inA.gcount(), pieceB.begin()))
            return false;
    }
    return !inA.bad() && !inB.bad() && inA.eof() && inB.eof();
}

std::string nameOf(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// Brings the newest whole file left for a missing target into its place, in one rename; answers
// whether it came back.
bool restoreNewest(const fs::path& target, std::vector<Leftover>& leftovers)
{
    const auto rank = [](const Leftover& l) { return l.kind == SideFile::Whole ? 1 : 0; };
    auto newest = leftovers.end();
    for (auto it = leftovers.begin(); it != leftovers.end(); ++it) {
        if (it->kind == SideFile::Partial)
            continue;
        if (newest == leftovers.end() || it->written > newest->written ||
            (it->written == newest->written && rank(*it) > rank(*newest)))
            newest = it;
    }
    if (newest == leftovers.end())
        return false;
    std::error_code ec;
    fs::rename(newest->path, target, ec);
    if (ec) {
        PatchLog::fileLine("could not be restored from " + nameOf(newest->path) +
                               ", which a save stopped part way left (" + ec.message() + ")",
                           target);
        return false;
    }
    PatchLog::fileLine("restored from " + nameOf(newest->path) + ", which a save stopped part way left",
                       target);
    leftovers.erase(newest);
    return true;
}

}  // namespace

std::string sideFileKeyOf(const fs::path& target)
{
    // Over the name's own code units.
    std::uint64_t hash = Fnv1a::s_offsetBasis;
    const fs::path name = target.filename();
    for (auto c : name.native()) {
#ifdef _WIN32
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
#endif
        hash = Fnv1a::step(hash, static_cast<std::uint64_t>(c));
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
    return uniquePathOf(target, s_partialSuffix);
}

fs::path wholeFilePathOf(const fs::path& temporary)
{
    fs::path whole = temporary;
    whole.replace_extension(std::string(s_wholeSuffix));
    return whole;
}

fs::path keptFilePathOf(const fs::path& target)
{
    return uniquePathOf(target, s_keptSuffix);
}

bool isTemporaryFileOf(const fs::path& candidate, const fs::path& target)
{
    return foundOf(candidate, target) != Found::None;
}

bool settleLeftoversOf(const fs::path& target)
{
    std::vector<Leftover> leftovers = leftoversOf(target);
    if (leftovers.empty())
        return false;
    std::error_code ec;
    const bool bRestored =
        fs::symlink_status(target, ec).type() == fs::file_type::not_found && restoreNewest(target, leftovers);
    const bool bInPlace = fs::is_regular_file(target, ec);
    for (const Leftover& leftover : leftovers) {
        // Half a file holds nothing of the user's; the rest wait for a target in place.
        if (leftover.kind == SideFile::Partial ||
            (bInPlace && (leftover.kind == SideFile::Whole || sameBytes(leftover.path, target)))) {
            fs::remove(leftover.path, ec);
            continue;
        }
        if (!bInPlace)
            continue;
        const fs::path copy = freeCopyPathBeside(target);
        if (!copy.empty() && !fs::exists(copy, ec) && (fs::rename(leftover.path, copy, ec), !ec))
            PatchLog::fileLine("the file as it was before a save stopped part way is kept as " + nameOf(copy),
                               target);
    }
    return bRestored;
}

fs::path freeCopyPathBeside(const fs::path& path)
{
    std::error_code ec;
    for (int n = 0; n <= s_maxCopyNumber; ++n) {
        fs::path copy = path;
        copy += n == 0 ? ".bak" : "." + std::to_string(n) + ".bak";
        if (!fs::exists(fs::symlink_status(copy, ec)))
            return copy;
    }
    return {};
}

}  // namespace Patch
