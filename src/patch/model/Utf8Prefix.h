#pragma once

#include <cstddef>
#include <string_view>

namespace Patch {

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// character, so that a name cut to fit its line never ends in half a character. Bytes that are not
// UTF-8 (a name in a single-byte code page) are cut at `maxBytes`.
inline std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if ((byteAt(maxBytes) & 0xC0) != 0x80)
        return text.substr(0, maxBytes);
    // A character takes at most four bytes: its lead byte lies at most three bytes back.
    for (std::size_t back = 1; back <= 3 && back <= maxBytes; ++back) {
        const unsigned char lead = byteAt(maxBytes - back);
        if ((lead & 0xC0) == 0x80)
            continue;
        const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 1;
        return text.substr(0, length > back ? maxBytes - back : maxBytes);
    }
    return text.substr(0, maxBytes);
}

}  // namespace Patch
