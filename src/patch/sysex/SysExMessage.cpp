/*
 * Reads a file's bytes and decides which voice or bank dump they hold, going by header, data
 * count, framing and 7-bit data. readSysExFile sifts first: what it returns is longer than a
 * header and begins with a message of this family. maskDataToSevenBits then has to run before
 * classifySysEx wherever high data bytes are to be tolerated, because classification refuses a
 * single voice that has one. whyNoKnownDump explains a result of None. The functions share no
 * state, and the small helpers rely on their callers having checked the header.
 */
#include "patch/sysex/SysExMessage.h"

#include "patch/disk/SystemReason.h"

#include <algorithm>
#include <fstream>

namespace Patch {

namespace {

using namespace SysExLayout;

constexpr std::uint8_t s_start = 0xF0;
constexpr std::uint8_t s_manufacturer = 0x43;
constexpr std::uint8_t s_end = 0xF7;

// No dump of these kinds needs more than a few kilobytes; a larger file is read only this far, so
// a huge file that merely carries the extension costs no more than this.
constexpr std::uintmax_t s_maxReadSize = 1u << 20;

// "0x" and two upper-case hexadecimal digits.
std::string hexByte(std::uint8_t value)
{
    static constexpr char s_digits[] = "0123456789ABCDEF";
    return std::string("0x") + s_digits[value >> 4] + s_digits[value & 0xF];
}

// Requires room for the whole six-byte header, so after a true answer the format at offset + 3 and
// the count at offset + 4 and + 5 can be read without another size check.
bool beginsMessage(SysExView bytes, std::size_t offset)
{
    return bytes.size() >= offset + s_headerSize && bytes[offset] == s_start &&
           bytes[offset + 1] == s_manufacturer && (bytes[offset + 2] & 0xF0) == 0;
}

// Two 7-bit digits, high one first: 0x01 0x1B gives 1 * 128 + 27 = 155. There is no bounds check
// here, so beginsMessage must have held at `offset`.
std::size_t countAt(SysExView bytes, std::size_t offset)
{
    return static_cast<std::size_t>(bytes[offset + 4]) * 128 + bytes[offset + 5];
}

// The whole message at `offset` with `dataSize` data bytes, its checksum byte and its 0xF7.
bool isFramedAt(SysExView bytes, std::size_t offset, std::size_t dataSize)
{
    // Index of the end mark, one past the checksum: for a 6-op voice at 0 it is 6 + 155 + 1 = 162.
    // Testing the size against it first also keeps the subspan below inside the bytes.
    const std::size_t end = offset + s_headerSize + dataSize + 1;
    return bytes.size() > end && bytes[end] == s_end &&
           isSevenBit(bytes.subspan(offset + s_headerSize, dataSize));
}

bool isVoice6Op(SysExView bytes)
{
    return countAt(bytes, 0) == s_voice6OpSize && isFramedAt(bytes, 0, s_voice6OpSize);
}

bool isVoice4Op(SysExView bytes)
{
    return countAt(bytes, 0) == s_voice4OpSize && isFramedAt(bytes, 0, s_voice4OpSize);
}

// A bank whose frame is whole and whose voices are not all damaged.
bool isBank(SysExView bytes, bool bHalfCountAllowed)
{
    // A count of 2048 passes only where the caller allows it, and even then the frame is measured
    // with the full 4096 bytes, which puts the end mark at 6 + 4096 + 1 = 4103.
    const std::size_t count = countAt(bytes, 0);
    if (count != s_bankDataSize && !(bHalfCountAllowed && count == s_bankDataSize / 2))
        return false;
    const std::size_t end = s_headerSize + s_bankDataSize + 1;
    if (bytes.size() <= end || bytes[end] != s_end)
        return false;
    // One sound voice is enough; makeBankVoices later leaves out the damaged ones.
    for (int voice = 0; voice < s_bankVoiceCount; ++voice)
        if (isSoundBankVoice(bytes, voice))
            return true;
    return false;
}

bool isVoice4OpSupplementFirst(SysExView bytes)
{
    // hasSupplement4OpAt does not look at the end mark, so isFramedAt is asked as well. Both
    // messages must be whole, the second starting directly behind the first.
    const std::size_t voiceAt = s_frameSize + s_supplement4OpCount;  // 41
    return hasSupplement4OpAt(bytes, 0) && isFramedAt(bytes, 0, s_supplement4OpCount) &&
           beginsMessage(bytes, voiceAt) && bytes[voiceAt + 3] == 3 &&
           countAt(bytes, voiceAt) == s_voice4OpSize && isFramedAt(bytes, voiceAt, s_voice4OpSize);
}

}  // namespace

bool isSevenBit(SysExView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

bool isSoundBankVoice(SysExView bytes, int voice)
{
    // A negative voice makes this offset wrap, which does no harm because the range test comes
    // before its first use. Voice 31 starts at 6 + 128 * 31 = 3974.
    const std::size_t at = s_headerSize + s_packedVoiceSize * static_cast<std::size_t>(voice);
    return voice >= 0 && voice < s_bankVoiceCount && bytes.size() >= at + s_packedVoiceSize &&
           isSevenBit(bytes.subspan(at, s_packedVoiceSize));
}

bool hasMessageAt(SysExView bytes, std::size_t offset, std::uint8_t format, std::size_t count)
{
    // The order matters: the header test guards the format and count reads, and the size test
    // guards the subspan.
    return beginsMessage(bytes, offset) && bytes[offset + 3] == format && countAt(bytes, offset) == count &&
           bytes.size() >= offset + s_headerSize + count &&
           isSevenBit(bytes.subspan(offset + s_headerSize, count));
}

bool hasSupplement4OpAt(SysExView bytes, std::size_t offset)
{
    if (!hasMessageAt(bytes, offset, 0x7E, s_supplement4OpCount))
        return false;
    const SysExView tag = bytes.subspan(offset + s_headerSize, s_supplement4OpTag.size());
    return std::equal(tag.begin(), tag.end(), s_supplement4OpTag.begin());
}

SysExKind classifySysEx(SysExView bytes)
{
    // Empty input and a bare header end here, so the helpers below can read the format and count
    // freely.
    if (bytes.size() <= s_headerSize || !beginsMessage(bytes, 0))
        return SysExKind::None;
    switch (bytes[3]) {
    case 0:
        return isVoice6Op(bytes) ? SysExKind::Voice6Op : SysExKind::None;
    case 9:
        return isBank(bytes, true) ? SysExKind::Bank6Op : SysExKind::None;
    case 4:
        return isBank(bytes, false) ? SysExKind::Bank4Op : SysExKind::None;
    case 3:
        return isVoice4Op(bytes) ? SysExKind::Voice4Op : SysExKind::None;
    case 0x7E:
        return isVoice4OpSupplementFirst(bytes) ? SysExKind::Voice4OpSupplementFirst : SysExKind::None;
    default:
        return SysExKind::None;
    }
}

std::size_t maskDataToSevenBits(SysExBytes& bytes)
{
    std::size_t masked = 0;
    std::size_t offset = 0;
    // Each round moves on by at least the eight frame bytes, so the loop ends once no further
    // header fits or matches. After a 6-op voice, the next message is looked for at 6 + 155 + 2 =
    // 163.
    while (beginsMessage(bytes, offset)) {
        std::size_t count = countAt(bytes, offset);
        // Without this, the second half of such a bank would go unmasked and the next message
        // would be sought at 2056 instead of 4104.
        if (bytes[offset + 3] == 9 && count == s_bankDataSize / 2)
            count = s_bankDataSize;
        const std::size_t start = offset + s_headerSize;
        // A dump cut short has fewer bytes than its count promises, so the end is held to the
        // file's size.
        const std::size_t end = std::min(start + count, bytes.size());
        for (std::size_t i = start; i < end; ++i) {
            if (bytes[i] >= 0x80) {
                bytes[i] &= 0x7F;
                ++masked;
            }
        }
        // The checksum and the end mark follow the data.
        offset = start + count + 2;
    }
    return masked;
}

std::string whyNoKnownDump(SysExView bytes)
{
    // Fewer than four bytes count as format 0, so the default branch reads bytes[3] only when it
    // exists.
    switch (bytes.size() > 3 ? bytes[3] : 0) {
    case 0:
    case 3:
    case 4:
    case 9:
    case 0x7E:
        return "it holds no whole voice or bank of a known format (cut short, or another kind of dump)";
    default:
        return "its message is of format " + hexByte(bytes[3]) +
               ", which no voice or bank dump has (they have 0x00, 0x03, 0x04, 0x09 or 0x7E)";
    }
}

std::optional<SysExBytes> readSysExFile(const std::filesystem::path& path, std::string* pWhyNot)
{
    const auto refuse = [pWhyNot](std::string why) {
        if (pWhyNot != nullptr)
            *pWhyNot = std::move(why);
        return std::nullopt;
    };
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (size == 0)
        return refuse("it is empty");
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const std::string reason = whyNotReadable(path);
        return refuse("it could not be read" + (reason.empty() ? std::string() : " (" + reason + ")"));
    }
    // The smaller value is taken before the cast, so a size too large for std::size_t cannot wrap.
    SysExBytes bytes(static_cast<std::size_t>(std::min(size, s_maxReadSize)));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Only bad() is tested, since reaching the end early sets the fail and end bits, and a
    // shortened file should still go on to the resize.
    if (file.bad())
        return refuse("it could not be read (reading it failed part way)");
    // A file that shrank meanwhile is judged by what was read.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (bytes.empty() || bytes[0] != s_start)
        return refuse("it does not begin with a System Exclusive message");
    // Must come before the checks below, which read the second and third bytes.
    if (bytes.size() <= s_headerSize)
        return refuse("it is too short for any voice or bank (" + std::to_string(bytes.size()) + " bytes)");
    if (bytes[1] != s_manufacturer)
        return refuse("its System Exclusive message is another maker's (maker byte " + hexByte(bytes[1]) +
                      ", where dumps of 6-op and 4-op voices have " + hexByte(s_manufacturer) + ")");
    // Start byte, maker and length are settled by now, so only the device byte can fail here;
    // 0x10, for example, has a non-zero upper half.
    if (!beginsMessage(bytes, 0))
        return refuse("its System Exclusive message is no voice dump (its third byte is " +
                      hexByte(bytes[2]) + ", where a dump has its device number, 0x00 to 0x0F)");
    return bytes;
}

}  // namespace Patch
