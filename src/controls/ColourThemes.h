#pragma once

#include "controls/ColourMaths.h"

#include <array>
#include <bit>
#include <cstdint>

// One colour theme: 262 32-bit words addressed by number, the order being part of the interface
// (readers read fixed word numbers). Words 0-11 are hues in degrees (floats); words 36, 69-72,
// 179, 228, 250-253 and 260 are small integers; every other word is a 0x00BBGGRR colour.
struct ColourTheme
{
    static constexpr int s_wordCount = 262;

    std::array<std::uint32_t, s_wordCount> words{};

    float hue(int word) const { return std::bit_cast<float>(words[static_cast<std::size_t>(word)]); }
    Colour colour(int word) const { return words[static_cast<std::size_t>(word)]; }
    std::int32_t integer(int word) const
    {
        return static_cast<std::int32_t>(words[static_cast<std::size_t>(word)]);
    }
    // Accent group k (0..5), shade 0 dark, 1 normal, 2 bright, 3 pale.
    Colour accent(int group, int shade) const { return colour(12 + 4 * group + shade); }
};

// Word numbers that readers name.
namespace ThemeWord {
constexpr int noSourceFillFlag = 36;
constexpr int modRowAccentIndex = 69;
constexpr int algorithmAccentIndex = 70;
constexpr int editorAccentIndex = 71;
constexpr int editorBackground = 73;  // four shades
constexpr int labelText = 77;         // top and bottom
constexpr int controlBackground = 79;
constexpr int lockColour = 82;
constexpr int editField = 83;
constexpr int editText = 84;
constexpr int partList = 85;   // six colours
constexpr int popupList = 91;  // background, hover, text, highlight, separator
constexpr int dialogBackground = 101;
constexpr int dialogText = 102;
constexpr int meterColours = 112;  // clip on, clip off, empty, four gradient stops
constexpr int logoTint = 254;      // two tints
constexpr int partRow = 256;       // four colours
constexpr int partListAccentIndex = 260;
constexpr int partRowText = 261;
}  // namespace ThemeWord

constexpr int s_themeCount = 5;

// The five themes, indexed by the "Theme" preference. Built once, before any thread of the
// plug-in runs (a static initialiser), and read-only afterwards: any thread may read them.
extern const std::array<ColourTheme, s_themeCount>& s_colourThemes;

std::array<ColourTheme, s_themeCount> buildColourThemes();
