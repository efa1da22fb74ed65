/*
 * Reduces clipboard text to its digits and points, in order: "1,250.5 Hz" becomes "1250.5".
 */
#include "controls/values/NumericText.h"

namespace Controls {

std::string pastedNumberText(std::string_view clipboardText)
{
    std::string number;
    for (const char c : clipboardText) {
        if (c == '\0')
            break;
        if (isNumberChar(static_cast<unsigned char>(c)))
            number += c;
    }
    return number;
}

}  // namespace Controls
