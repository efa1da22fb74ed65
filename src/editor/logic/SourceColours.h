#pragma once

#include <cstdint>
#include <optional>

// Which theme colours a modulation row takes from its source (-1 none, 0..17). Sources fall into
// six colour classes that index the theme's per-class tables; the row slider's colours come from
// an accent group. Free of Windows, so the tables are tested natively.
namespace Editor {

inline constexpr int s_sourceClassCount = 6;
inline constexpr int s_noSource = -1;
inline constexpr int s_unisonSource = 17;

// The colour class of a source: 0..11 and unison (17) have one, the unison controls' accent group
// standing for unison's (limited to the six classes); none (-1), 12..16 and anything else have
// none.
std::optional<int> sourceColourClass(int source, int unisonAccentIndex);

// Where a row's slider colours come from.
struct SourceColourGroup
{
    enum class Kind : std::uint8_t
    {
        Accent,    // the theme's accent group `accent`
        NoSource,  // the theme's no-source colours
    };
    Kind kind = Kind::Accent;
    int accent = 0;
    bool operator==(const SourceColourGroup&) const = default;
};

// The slider colours of a source: its class's accent group, the no-source colours for -1, accent
// group 5 for 12..16; nothing for a source outside -1..17 (the row keeps its colours).
std::optional<SourceColourGroup> sourceColourGroup(int source, int unisonAccentIndex);

// Which entry of the theme's operator-row text colours a row uses.
struct RowTextColourChoice
{
    enum class Kind : std::uint8_t
    {
        Table,     // rowSourceTextColours[colourClass][layout][carrier 0 / modulator 1]
        NoSource,  // the no-source text of an operator row [carrier 0 / modulator 1]
        Black,
    };
    Kind kind = Kind::Black;
    int colourClass = 0;
    int layout = 0;
    int role = 0;
    bool operator==(const RowTextColourChoice&) const = default;
};

// The text colour of an operator row of a source in a grid layout (0 or 1; other indices read as
// 1) for an operator of a depth (0 a carrier). A row without a source uses the no-source colour
// of its role when the theme says so, else class 0's.
RowTextColourChoice rowTextColourChoice(int source, int unisonAccentIndex, bool bNoSourceTextColourUsed,
                                        int layoutIndex, int depth);

}  // namespace Editor
