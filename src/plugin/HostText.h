#pragma once

#include "common/LabelEscapes.h"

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

// Hosts print texts literally, so theirs have every doubled ampersand single.
using Solvane::withoutLabelEscapes;

}  // namespace HostText
