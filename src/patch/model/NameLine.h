#pragma once

#include "patch/model/Utf8Prefix.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Patch {

// A new name as its line in a patch text or bank file holds it: at most `maxBytes` bytes, cut
// between characters, with every control character a space (a line break or a zero would end the
// line early and leave the file unreadable; the others would show as boxes in the lists).
// Everything else stays as typed.
inline std::string nameLine(std::string_view name, std::size_t maxBytes)
{
    std::string kept(utf8Prefix(name, maxBytes));
    for (char& c : kept)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return kept;
}

}  // namespace Patch
