/*
 * Maps a modulation source number to theme colour choices for a row's slider and text. Both
 * choices go through sourceColourClass, but they part where it has no answer: for sources 12..16
 * the slider falls back on an accent group while the text turns black.
 */
#include "editor/logic/SourceColours.h"

#include <algorithm>
#include <array>

namespace Editor {

namespace {

// Sources 0..11: LFO1, LFO2, then sources 2 and 3 swapped, the envelope-like sources 4..8 sharing
// one class and the controllers 9..11 another.
constexpr std::array<std::int8_t, 12> s_classOfSource = {0, 1, 3, 2, 4, 4, 4, 4, 4, 5, 5, 5};
constexpr int s_lastClassedSource = 11;
constexpr int s_fallbackAccent = 5;

}  // namespace

std::optional<int> sourceColourClass(int source, int unisonAccentIndex)
{
    // Unison is tested first because it lies beyond the table; an accent index of 7 is limited to
    // 5.
    if (source == s_unisonSource)
        return std::clamp(unisonAccentIndex, 0, s_sourceClassCount - 1);
    if (source >= 0 && source <= s_lastClassedSource)
        return s_classOfSource[static_cast<std::size_t>(source)];
    return std::nullopt;
}

std::optional<SourceColourGroup> sourceColourGroup(int source, int unisonAccentIndex)
{
    if (source < s_noSource || source > s_unisonSource)
        return std::nullopt;
    if (source == s_noSource)
        return SourceColourGroup{SourceColourGroup::Kind::NoSource, 0};
    const std::optional<int> colourClass = sourceColourClass(source, unisonAccentIndex);
    // The checks above leave only 12..16 without a class here, so the fallback never hides an
    // invalid source.
    return SourceColourGroup{SourceColourGroup::Kind::Accent, colourClass.value_or(s_fallbackAccent)};
}

RowTextColourChoice rowTextColourChoice(int source, int unisonAccentIndex, bool bNoSourceTextColourUsed,
                                        int layoutIndex, int depth)
{
    using Kind = RowTextColourChoice::Kind;
    std::optional<int> colourClass = sourceColourClass(source, unisonAccentIndex);
    const int role = depth == 0 ? 0 : 1;
    if (source == s_noSource) {
        if (bNoSourceTextColourUsed)
            return {Kind::NoSource, 0, 0, role};
        colourClass = 0;
    }
    if (!colourClass)
        return {Kind::Black};
    // Source 3 in layout 2 at depth 1 gives class 2, layout 1, role 1.
    return {Kind::Table, *colourClass, layoutIndex == 0 ? 0 : 1, role};
}

}  // namespace Editor
