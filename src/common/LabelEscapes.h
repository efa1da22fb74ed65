#pragma once

#include <string>
#include <string_view>

namespace Solvane {

// The labels of Windows controls double an ampersand to show one ("S&&H" shows "S&H"). A text
// drawn literally (DT_NOPREFIX, or handed to a host that prints it) has every doubled ampersand
// single, so it reads as the label does.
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

}  // namespace Solvane
