/*
 * Splits stored patch texts into short key lines, numbers and sized blocks, drawing on the
 * caller's stream so that each read starts where the last ended.
 */
#include "patch/model/LineReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Patch {

namespace {

constexpr std::size_t s_readPiece = 1 << 16;

}  // namespace

bool readLine(std::istream& is, std::string& line, std::size_t* pTaken, bool bCutReturn)
{
    char buf[s_lineBuffer];
    if (!is.getline(buf, s_lineBuffer))
        return false;
    // Added, not assigned, so successive calls sum to an offset; it still includes a carriage
    // return cut below.
    if (pTaken != nullptr)
        *pTaken += static_cast<std::size_t>(is.gcount());
    line.assign(buf, std::strlen(buf));
    if (bCutReturn && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool startsWith(std::string_view line, std::string_view key)
{
    return line.substr(0, key.size()) == key;
}

std::uint32_t leadingNumber(std::string_view text)
{
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capping at every digit keeps the 64-bit product from wrapping: "4294967296" gives
        // 4294967295. Text without a leading digit gives 0.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

bool readExactly(std::istream& is, std::uint32_t size, std::string& out)
{
    out.clear();
    std::size_t left = size;
    while (left > 0) {
        const std::size_t piece = std::min(left, s_readPiece);
        const std::size_t at = out.size();
        out.resize(at + piece);
        is.read(out.data() + at, static_cast<std::streamsize>(piece));
        // A short read leaves `out` padded with zeros, so callers must discard it on false.
        if (static_cast<std::size_t>(is.gcount()) != piece)
            return false;
        left -= piece;
    }
    return true;
}

}  // namespace Patch
