#include "Parameters/NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

std::string formatG10(double v)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, result.ptr);
}

std::string formatG6(double v)
{
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

std::string formatFixed(double v, int decimals)
{
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{})
        return "?";
    return std::string(buf, result.ptr);
}

double parseLeading(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' ||
                               text[i] == '\f' || text[i] == '\r'))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    // from_chars takes no leading "+", and reads a "-" itself only before digits: the sign is
    // handled here so both read alike.
    if (i < text.size() && text[i] == '-')
        return 0.0;
    double v = 0.0;
    const auto result =
        std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    // A number beyond the range of double is damage, not a value: not-a-number, which the loaders
    // ignore.
    if (result.ec == std::errc::result_out_of_range)
        return std::nan("");
    if (result.ec != std::errc{})
        return 0.0;
    return bNegative ? -v : v;
}

}  // namespace NumberText
