#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Patch {

using SysExBytes = std::vector<std::uint8_t>;
using SysExView = std::span<const std::uint8_t>;

// The dumps of FM voices a ".syx" file may hold, told apart by the format number of the file's
// first message.
enum class SysExKind : std::uint8_t
{
    None,
    Voice6Op,                // format 0: one unpacked voice
    Bank6Op,                 // format 9: 32 packed voices
    Bank4Op,                 // format 4: 32 packed voices
    Voice4Op,                // format 3: one unpacked voice
    Voice4OpSupplementFirst  // format 0x7E "LM  8976AE" supplement, then a format 3 voice
};

// Where the parts of a dump lie in its file.
namespace SysExLayout {
constexpr std::size_t s_headerSize = 6;                // 0xF0, 0x43, device, format, count high, count low
constexpr std::size_t s_frameSize = s_headerSize + 2;  // and the checksum and 0xF7 behind the data

constexpr std::size_t s_voice6OpSize = 155;
constexpr std::size_t s_supplement6OpSize = 49;
constexpr std::size_t s_supplement6OpOffset = s_headerSize + s_voice6OpSize + 2 + s_headerSize;  // 169
constexpr std::size_t s_packedVoiceSize = 128;
constexpr int s_bankVoiceCount = 32;
constexpr std::size_t s_bankDataSize = s_packedVoiceSize * s_bankVoiceCount;
constexpr std::size_t s_packedSupplement6OpSize = 35;
constexpr std::size_t s_bankSupplementOffset = s_frameSize + s_bankDataSize + s_headerSize;  // 4110

constexpr std::size_t s_voice4OpSize = 93;
constexpr std::size_t s_supplement4OpSize = 23;
// The 4-operator supplement message: its 10-byte header text, then the supplement.
constexpr std::string_view s_supplement4OpTag = "LM  8976AE";
constexpr std::size_t s_supplement4OpCount = 33;
// A voice whose supplement comes first: the supplement message, then the voice message.
constexpr std::size_t s_voice4OpAfterSupplement = s_frameSize + s_supplement4OpCount + s_headerSize;  // 47
constexpr std::size_t s_supplementFirstSupplement = s_headerSize + s_supplement4OpTag.size();         // 16
// A voice whose supplement follows: the supplement data behind the second message's header text.
constexpr std::size_t s_supplementAfterVoice =
    s_frameSize + s_voice4OpSize + s_headerSize + s_supplement4OpTag.size();  // 117
}  // namespace SysExLayout

// The file's bytes, read whole; none when it cannot be read or does not begin like a dump of this
// family (0xF0, 0x43, a device byte whose upper four bits are 0), and then `pWhyNot`, when given,
// says why in words for the log (empty, unreadable and the system's reason, not System Exclusive,
// another maker's, no voice dump). A failure to learn the file's size raises
// std::filesystem::filesystem_error.
std::optional<SysExBytes> readSysExFile(const std::filesystem::path& path, std::string* pWhyNot = nullptr);

// The kind of dump the bytes hold. A message is accepted only when the file holds all of it: its
// header, its data, its checksum byte and its 0xF7 where its count puts them, and no byte above
// 0x7F inside its data (such a byte cannot travel in a System Exclusive message, so the file is
// damaged). The checksum itself is not compared: dumps with a wrong sum were always read. A bank
// is accepted with damaged voices as long as one voice is sound (see isSoundBankVoice).
SysExKind classifySysEx(SysExView bytes);

// Why bytes that begin like a dump of this family are of no kind classifySysEx knows, in words for
// the log: a format number that no voice or bank dump has, or a dump cut short or damaged.
std::string whyNoKnownDump(SysExView bytes);

// Whether a message of this family with the format number and data count begins at `offset` and
// its data lies wholly inside the bytes, every data byte 7-bit. Its checksum and 0xF7 are not
// required: the optional second messages were always read without them.
bool hasMessageAt(SysExView bytes, std::size_t offset, std::uint8_t format, std::size_t count);

// The 4-operator supplement message (format 0x7E, count 33, "LM  8976AE") at `offset`.
bool hasSupplement4OpAt(SysExView bytes, std::size_t offset);

// Whether voice i's 128 bytes in a bank file are 7-bit data.
bool isSoundBankVoice(SysExView bytes, int voice);

// Whether every byte is 7-bit data.
bool isSevenBit(SysExView bytes);

// Clears the eighth bit of every data byte above 0x7F in the messages of this family that follow
// one another from the file's start, as a receiver of the dump would read them (a data byte has
// seven bits), so that a voice with such a byte keeps its place; answers how many were cleared.
// A message's data runs as far as its count says (a 6-operator bank that counts 2048 holds 4096
// bytes); the bytes before and after the data, and anything past the last message, stay as they are.
std::size_t maskDataToSevenBits(SysExBytes& bytes);

}  // namespace Patch
