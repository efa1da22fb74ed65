/*
 * Turns a free-text name into a suggested file name in a fixed order of steps. suggestedFileName()
 * replaces each reserved byte, trims the end, falls back to a default, and tests for a device name
 * last, so that test sees the text as it will be returned.
 */
#include "editor/logic/library/SaveFileName.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Editor {

namespace {

bool isReserved(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    for (char r : std::string_view("\\/:*?\"<>|"))
        if (c == static_cast<unsigned char>(r))
            return true;
    return false;
}

bool isDeviceName(const std::string& name)
{
    // Compared with the upper-cased stem, so "con" and "Con.svp" match too.
    static constexpr std::array<std::string_view, 6> s_plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A device name stays a device with any extension ("CON.svp", "NUL.x.svp").
    upper = upper.substr(0, upper.find('.'));
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    for (std::string_view device : s_plain)
        if (upper == device)
            return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string suggestedFileName(std::string_view name)
{
    std::string result;
    result.reserve(name.size());
    for (char c : name)
        result += isReserved(static_cast<unsigned char>(c)) ? '_' : c;
    while (!result.empty() && (result.back() == '.' || result.back() == ' '))
        result.pop_back();
    if (result.empty())
        return "Untitled";
    // The '_' goes before the first dot: "CON.x" becomes "CON_.x". Without a dot, find() gives
    // npos and min() turns that into an append.
    if (isDeviceName(result))
        result.insert(std::min(result.find('.'), result.size()), 1, '_');
    return result;
}

}  // namespace Editor
