#pragma once

#include "controls/colour/ColourMaths.h"
#include "controls/colour/ThemeFields.h"

#include <array>
#include <bit>
#include <cstdint>

// One colour theme: 262 32-bit words addressed by number, the order being part of the interface
// (readers read fixed word numbers; controls/colour/ThemeFields.h names them), and the few colours
// derived from them that no word holds. Words 0-11 are hues in degrees
// (floats); words 36, 69-72, 179, 228, 250-253 and 260 are small integers; every other word is a 0x00BBGGRR
// colour.
struct ColourTheme
{
    static constexpr int s_wordCount = ThemeLayout::s_wordCount;

    std::array<std::uint32_t, s_wordCount> words{};
    // Beside the record: the value text of an operator row without a source, [carrier, modulator].
    // The record's no-source text (noSourceColours, 3) is held on the main window's grounds, where
    // the modulation matrix draws it; an operator row draws it on its operator panel instead, so it
    // gets a colour of its own held there.
    std::array<Colour, 2> operatorRowNoSourceText{};

    float hue(int word) const { return std::bit_cast<float>(words[static_cast<std::size_t>(word)]); }
    Colour colour(int word) const { return words[static_cast<std::size_t>(word)]; }
    std::int32_t integer(int word) const
    {
        return static_cast<std::int32_t>(words[static_cast<std::size_t>(word)]);
    }
    // A named field's element (controls/colour/ThemeFields.h), e.g. colour(ThemeField::accentGroup, k, 2).
    Colour colour(const ThemeColourField& field, int i = 0, int j = 0, int k = 0) const
    {
        return colour(field.word(i, j, k));
    }
    std::int32_t integer(const ThemeIntegerField& field, int i = 0) const { return integer(field.word(i)); }
    // Accent group k (0..5), shade 0 dark, 1 normal, 2 bright, 3 pale.
    Colour accent(int group, int shade) const { return colour(ThemeField::accentGroup, group, shade); }
};

constexpr int s_themeCount = 5;

// The five themes, indexed by the "Theme" preference. Built once, before any thread of the
// plug-in runs (a static initialiser), and read-only afterwards: any thread may read them.
extern const std::array<ColourTheme, s_themeCount>& s_colourThemes;

std::array<ColourTheme, s_themeCount> buildColourThemes();
