#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// The line and number reading shared by the patch, part and bank readers.
namespace Patch {

// Every key line of the stored texts is read into a buffer of this size: a longer line fails the
// stream, and nothing more is read from it.
inline constexpr std::streamsize s_lineBuffer = 50;
inline constexpr std::size_t s_maxLineLength = static_cast<std::size_t>(s_lineBuffer) - 1;

// One line of at most 49 characters, without its line feed (and without a carriage return before
// it when bCutReturn); `taken` counts the characters the line took, line feed included. False when
// the stream was at its end or failed.
bool readLine(std::istream& is, std::string& line, std::size_t* pTaken = nullptr, bool bCutReturn = true);

bool startsWith(std::string_view line, std::string_view key);

// As atol for the numbers written here: the leading digits, up to the first other character;
// a number beyond 32 bits is held at the largest one.
std::uint32_t leadingNumber(std::string_view text);

// `size` bytes of the stream, or false when it holds fewer. Read in pieces, so a size that claims
// more than the stream holds never allocates what it claims.
bool readExactly(std::istream& is, std::uint32_t size, std::string& out);

}  // namespace Patch
