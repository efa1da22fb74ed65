#pragma once

// Number and time forms of the exception log. Every number is formatted explicitly with the "C"
// rules, so a log line never depends on the log stream's flags (a base left at hexadecimal by an
// earlier writer, say) nor on a locale the host has set.

#include "Parameters/NumberText.h"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>
#include <type_traits>

namespace Synth::LogFormat {

// A pointer as the log shows it: 16 upper-case hexadecimal digits, no prefix.
inline void appendPointer(std::string& text, std::uint64_t address)
{
    static constexpr char s_digits[] = "0123456789ABCDEF";
    char buf[16];
    for (int i = 15; i >= 0; --i) {
        buf[i] = s_digits[address & 0xF];
        address >>= 4;
    }
    text.append(buf, sizeof(buf));
}

inline void appendPointer(std::string& text, const void* p)
{
    appendPointer(text, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
}

// An exception code: lower-case hexadecimal digits, no prefix, no leading zeros.
inline void appendCodeHex(std::string& text, std::uint32_t code)
{
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof(buf), code, 16);
    text.append(buf, res.ptr);
}

template <typename IntT>
requires std::is_integral_v<IntT>
inline void appendDecimal(std::string& text, IntT value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof(buf), value);
    text.append(buf, res.ptr);
}

// A float in the default form of a text stream ("0.25", "1e-07", "1e+06").
inline void appendFloat(std::string& text, float value)
{
    text += NumberText::formatG6(value);
}

// The current local date and time, "YYYY-MM-DD HH:MM:SS": numeric fields in a fixed order read
// the same in every locale.
inline std::string localDateTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &now) != 0)
        return "(no local time)";
#else
    if (localtime_r(&now, &local) == nullptr)
        return "(no local time)";
#endif
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

}  // namespace Synth::LogFormat
