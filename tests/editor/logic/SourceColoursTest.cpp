/*
 * Checks which colour a source number leads to, in three steps of growing detail: a colour class,
 * a slider colour group, and an operator row's text colour. The accent index for source 17 is an
 * argument, so each call must pass it. The three answers differ for the same source, so a change
 * to one mapping needs its own table checked.
 */
#include "editor/logic/SourceColours.h"

#include <gtest/gtest.h>

#include <optional>

using Editor::RowTextColourChoice;
using Editor::SourceColourGroup;

namespace {

// Source 3 also has class 2, so this value alone could not show that source 17 follows the
// argument. The calls with 4 and 40 do.
constexpr int s_unisonAccent = 2;

}  // namespace

TEST(SourceColours, SourcesFallIntoTheirColourClasses)
{
    // Sources 2 and 3 swap their classes. The other rows sit on the edges of ranges: 4 and 8 share
    // class 4, 9 and 11 share class 5, while 12, 16 and 18 have none.
    const struct
    {
        int source;
        std::optional<int> colourClass;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 3},
        {3, 2},
        {4, 4},
        {8, 4},
        {9, 5},
        {11, 5},
        {17, s_unisonAccent},
        {-1, std::nullopt},
        {12, std::nullopt},
        {16, std::nullopt},
        {18, std::nullopt},
        {-2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::sourceColourClass(c.source, s_unisonAccent), c.colourClass)
            << "source " << c.source;
    // Unison follows the theme's accent index, kept within the six classes.
    EXPECT_EQ(Editor::sourceColourClass(17, 4), 4);
    // 40 lies past the last class, so it is held at 5.
    EXPECT_EQ(Editor::sourceColourClass(17, 40), 5);
}

TEST(SourceColours, SliderColoursComeFromAnAccentGroupOrTheNoSourceColours)
{
    using Kind = SourceColourGroup::Kind;
    // Sources 12 and 16 have no colour class above, yet here they take accent 5, and -1 gets a
    // group of its own kind.
    const struct
    {
        int source;
        std::optional<SourceColourGroup> group;
    } cases[] = {
        {-1, SourceColourGroup{Kind::NoSource, 0}},
        {2, SourceColourGroup{Kind::Accent, 3}},
        {3, SourceColourGroup{Kind::Accent, 2}},
        {12, SourceColourGroup{Kind::Accent, 5}},
        {16, SourceColourGroup{Kind::Accent, 5}},
        {17, SourceColourGroup{Kind::Accent, s_unisonAccent}},
        {18, std::nullopt},
        {-2, std::nullopt},
        {127, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::sourceColourGroup(c.source, s_unisonAccent), c.group) << "source " << c.source;
}

TEST(SourceColours, AnOperatorRowsTextColourFollowsSourceLayoutAndRole)
{
    using Kind = RowTextColourChoice::Kind;
    // Class by source, layout 0 or 1, carrier (depth 0) or modulator.
    EXPECT_EQ(Editor::rowTextColourChoice(2, s_unisonAccent, false, 0, 0),
              (RowTextColourChoice{Kind::Table, 3, 0, 0}));
    // Depth 3 ends up as role 1: the depth counts only as zero or not zero.
    EXPECT_EQ(Editor::rowTextColourChoice(2, s_unisonAccent, false, 1, 3),
              (RowTextColourChoice{Kind::Table, 3, 1, 1}));
    EXPECT_EQ(Editor::rowTextColourChoice(17, s_unisonAccent, false, 0, 1),
              (RowTextColourChoice{Kind::Table, 2, 0, 1}));
    // No source: the no-source colour of the role when the theme uses it, else class 0.
    EXPECT_EQ(Editor::rowTextColourChoice(-1, s_unisonAccent, true, 0, 0),
              (RowTextColourChoice{Kind::NoSource, 0, 0, 0}));
    // Layout 1 goes in but 0 comes out, as the no-source colour depends on the role alone.
    EXPECT_EQ(Editor::rowTextColourChoice(-1, s_unisonAccent, true, 1, 2),
              (RowTextColourChoice{Kind::NoSource, 0, 0, 1}));
    EXPECT_EQ(Editor::rowTextColourChoice(-1, s_unisonAccent, false, 1, 0),
              (RowTextColourChoice{Kind::Table, 0, 1, 0}));
    // Sources without a class are black.
    EXPECT_EQ(Editor::rowTextColourChoice(14, s_unisonAccent, false, 0, 0),
              (RowTextColourChoice{Kind::Black}));
    // The theme flag is true here, yet 99 stays black: the flag matters for source -1, not for
    // other sources without a class.
    EXPECT_EQ(Editor::rowTextColourChoice(99, s_unisonAccent, true, 0, 0),
              (RowTextColourChoice{Kind::Black}));
}
