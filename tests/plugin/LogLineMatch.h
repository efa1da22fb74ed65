#pragma once

#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Log lines begin with the local date and time, which a test cannot know. These check that shape
// and hand back what follows it, so a test compares the rest as plain text. (A std::regex for the
// same costs most of a minute per file in a sanitized build.)
namespace LogLineMatch {

// "2026-12-14 18:00:00": 'd' stands for any decimal digit, every other character for itself.
inline constexpr std::string_view s_dateTimeShape = "dddd-dd-dd dd:dd:dd";

// True when `text` begins with a date and time of that shape.
inline bool startsWithDateTime(std::string_view text)
{
    if (text.size() < s_dateTimeShape.size())
        return false;
    for (std::size_t i = 0; i < s_dateTimeShape.size(); ++i) {
        const bool bDigit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (s_dateTimeShape[i] == 'd' ? !bDigit : text[i] != s_dateTimeShape[i])
            return false;
    }
    return true;
}

// True when `text` is a date and time and nothing else.
inline bool isDateTime(std::string_view text)
{
    return text.size() == s_dateTimeShape.size() && startsWithDateTime(text);
}

// What follows the date and time at the start of `line`; nothing when it does not start with one.
inline std::optional<std::string> afterDateTime(std::string_view line)
{
    if (!startsWithDateTime(line))
        return std::nullopt;
    return std::string(line.substr(s_dateTimeShape.size()));
}

}  // namespace LogLineMatch
