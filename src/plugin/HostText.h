#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

// Texts handed to the host go into buffers of the host's: each call copies at most its own number
// of characters and a zero byte after them.
namespace HostText {

inline void copy(char* pDest, std::string_view text, std::size_t maxChars)
{
    const std::size_t n = std::min(text.size(), maxChars);
    // An empty view may have no data at all.
    if (n > 0)
        std::memcpy(pDest, text.data(), n);
    pDest[n] = '\0';
}

// The labels of Windows controls double an ampersand to show one ("S&&H" shows "S&H"); hosts
// print texts literally, so theirs have every doubled ampersand single.
inline std::string withoutLabelEscapes(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            ++i;
    }
    return plain;
}

}  // namespace HostText
