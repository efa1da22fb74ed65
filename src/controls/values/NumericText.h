#pragma once

#include <string>
#include <string_view>

// What the numeric box takes as text, free of Windows so that it is tested natively and fuzzed:
// the characters a number is typed with and what a paste from the clipboard inserts.
namespace Controls {

// The characters a number is typed with: '.' and the digits.
constexpr bool isNumberChar(unsigned ch)
{
    return ch == '.' || (ch >= '0' && ch <= '9');
}

// What a paste inserts: the number's characters of the clipboard's text, in order, up to its end
// or its first zero byte; the others are dropped.
std::string pastedNumberText(std::string_view clipboardText);

}  // namespace Controls
