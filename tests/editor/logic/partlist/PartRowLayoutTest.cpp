// Where the part list puts its rows and a row its controls, at scale 1.
#include "editor/logic/partlist/PartRowLayout.h"
#include "editor/logic/partlist/PartRowColours.h"

#include <gtest/gtest.h>

using Editor::PixelRect;

TEST(PartRowLayout, CellsFillTheLeftColumnFirstAndDropTheOddPixel)
{
    struct Case
    {
        int index, width, height;
        PixelRect cell;
    };
    const Case cases[] = {
        {0, 1001, 41, {0, 0, 500, 20}},    {1, 1001, 41, {0, 20, 500, 40}},
        {2, 1001, 41, {500, 0, 1000, 20}}, {3, 1001, 41, {500, 20, 1000, 40}},
        {3, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::partListCell(c.index, c.width, c.height), c.cell) << c.index << " in " << c.width;
}

TEST(PartRowLayout, RowCountIsThePartsAndOnePlaceholderUpToFour)
{
    EXPECT_EQ(Editor::partListRowCount(1), 2);
    EXPECT_EQ(Editor::partListRowCount(3), 4);
    EXPECT_EQ(Editor::partListRowCount(4), 4);
}

TEST(PartRowLayout, MeterReachesThreeDesignPixelsShortOfTheRowsRightEdge)
{
    // A row 500 pixels wide at scale 1: the meter spans 471 to 497.
    EXPECT_EQ(Editor::partRowMeterRight(500, 1.0f), 497);
    // At 1.5 the row's 750 device pixels are 500 design pixels; 751 rounds to 501.
    EXPECT_EQ(Editor::partRowMeterRight(750, 1.5f), 497);
    EXPECT_EQ(Editor::partRowMeterRight(751, 1.5f), 498);
}

TEST(PartRowLayout, OnlyTheNameSelectorAndTheMeterTellTheRowOfClicks)
{
    using Editor::PartRowControl;
    for (const Editor::PartRowControlLayout& c : Editor::s_partRowControls) {
        const bool tells = c.control == PartRowControl::NameSelector || c.control == PartRowControl::Meter;
        EXPECT_EQ(c.exStyle == 0, tells) << static_cast<int>(c.control);
    }
    // The controls lie left to right without overlapping, apart from the two buttons' shared place.
    for (std::size_t i = 2; i < Editor::s_partRowControls.size(); ++i)
        EXPECT_GE(Editor::s_partRowControls[i].rect.left, Editor::s_partRowControls[i - 1].rect.right) << i;
}

TEST(PartRowColours, SelectorColoursComeFromTheRowsAccentGroup)
{
    ColourTheme theme = s_colourThemes[0];
    theme.words[ThemeField::accentIndex.word()] = 1;
    theme.words[ThemeField::accentGroup.word(1, 0)] = 0x00000000;  // dark
    theme.words[ThemeField::accentGroup.word(1, 2)] = 0x00F864C8;  // bright
    const Editor::PartRowColours c = Editor::partRowColours(theme);
    // 15 brighter, capped at 255.
    EXPECT_EQ(c.selectorHighlight, 0x00FF73D7u);
    // 70 percent of the way from dark to bright, truncated.
    EXPECT_EQ(c.popupText, 0x00AD468Cu);
    // An accent index outside the six groups reads the last group, not another field.
    theme.words[ThemeField::accentIndex.word()] = 99;
    EXPECT_EQ(Editor::partRowColours(theme).accent[0], theme.accent(5, 0));
}

TEST(PartRowColours, AnActiveMuteAndTheSelectorsReadInEveryTheme)
{
    for (const ColourTheme& theme : s_colourThemes) {
        const Editor::PartRowColours c = Editor::partRowColours(theme);
        EXPECT_GE(contrastRatio(c.muteOn, c.buttonFace), s_textContrast);
        EXPECT_GE(contrastRatio(c.selectorText, c.accent[0]), s_textContrast);
        // The themes' own text colour reads at 3:1 on both ends of both rows' gradients.
        for (int end = 0; end < 2; ++end) {
            EXPECT_GE(contrastRatio(c.labelText, theme.colour(ThemeField::partRowCurrentGradient, end)), 3.0);
            EXPECT_GE(contrastRatio(c.labelText, theme.colour(ThemeField::partRowGradient, end)), 3.0);
        }
    }
}
