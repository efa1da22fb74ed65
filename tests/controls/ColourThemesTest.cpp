#include "controls/colour/ColourThemes.h"
#include "controls/colour/ColourMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(ColourMaths, BrightnessAndScaleMoveTheLargestChannel)
{
    EXPECT_EQ(adjustColourBrightness(0x000000, 0.3f), 0x000000u);
    EXPECT_EQ(adjustColourBrightness(0x202020, 0.05f), 0x2D2D2Du);  // 13 added to 32, ratio 45/32
    EXPECT_EQ(adjustColourBrightness(0x123456, 0.0f), 0x123456u);
    EXPECT_EQ(adjustColourBrightness(0x0000F0, 0.5f), 0x0000FFu);   // stops at 255
    EXPECT_EQ(adjustColourBrightness(0x000040, -0.5f), 0x000000u);  // stops at 0
    EXPECT_EQ(scaleColour(0x913A00, -0.55f), 0x411A00u);
    EXPECT_EQ(scaleColour(0x000000, 0.5f), 0x000000u);
    EXPECT_EQ(scaleColour(0x000000, -0.5f), 0x000000u);
    EXPECT_EQ(scaleColour(0x0080FF, 0.1f), 0x008DFFu);  // each channel clamped on its own
    EXPECT_EQ(shadeColour(0x808080, 0.0f), 0x808080u);
}

TEST(ColourMaths, SaturationValueAndBrighten)
{
    EXPECT_EQ(adjustColourSaturation(0x8040FF, 0.5f), 0x4020FFu);
    EXPECT_EQ(adjustColourSaturation(0x0000FF, -1.0f), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(colourValue(0x2040A0), 160.0f * (1.0f / 255.0f));
    EXPECT_EQ(brightenColour15(0xF0EF00), 0xFFFE0Fu);
}

TEST(ColourMaths, ThemeMixesLimitEachChannelAndTruncate)
{
    EXPECT_EQ(brightenColourBy(0x00FAFA, 15), 0x0FFFFFu);  // 250 + 15 stops at 255, never wraps to 9
    EXPECT_EQ(brightenColourBy(0xE60000, 25), 0xFF1919u);
    EXPECT_EQ(mixColours(0x0000FF, 0x000000, 0.5f), 0x00007Fu);   // 127.5 truncates
    EXPECT_EQ(mixColours(0x000000, 0xFFFFFF, 0.75f), 0xBFBFBFu);  // 191.25
    EXPECT_EQ(mixColours(0x102030, 0x102030, 0.3f), 0x102030u);   // an equal pair gives itself back
    EXPECT_EQ(mixColours(0x0000FF, 0xFF0000, 1.5f), 0xFF0000u);   // past the end: limited to 0..255
    EXPECT_EQ(halfColour(0xFF0301), 0x800201u);                   // halves round half up
}

TEST(ColourMaths, HsvRoundTripsAndHueTakesTheShortWay)
{
    const Float3 grey = rgbToHsv(0x808080);
    EXPECT_EQ(grey.v[0], 0.0f);
    EXPECT_EQ(grey.v[1], 0.0f);
    EXPECT_EQ(hsvColour(224, .83f, .92f), 0xEB5C28u);
    const Float3 red = rgbToHsv(interpolateHue(hsvColour(350, 1, 1), hsvColour(10, 1, 1), 0.5f));
    EXPECT_NEAR(red.v[0], 0.0f, 0.5f);
    EXPECT_EQ(interpolateHue(0x18B800, 0x471EE8, 0.5f), 0x0DC9D0u);
    // The float form packs its colours into bytes first, so it meets the byte form exactly.
    const Float3 mixed = interpolateHueFloat(Float3{{0.0f, 0xB8 / 255.0f, 0x18 / 255.0f}},
                                             Float3{{0xE8 / 255.0f, 0x1E / 255.0f, 0x47 / 255.0f}}, 0.5f);
    EXPECT_EQ(packColour(mixed), 0x0DC9D0u);
    for (Colour c : {0x123456u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x7F7F00u, 0x010203u}) {
        const Float3 hsv = rgbToHsv(c);
        EXPECT_EQ(hsvColour(hsv.v[0], hsv.v[1], hsv.v[2]), c) << std::hex << c;
    }
}

TEST(ColourMaths, FloatColoursKeepTheByteOrder)
{
    const Float4 f = colourToFloat4(0x80FF0040u);
    EXPECT_FLOAT_EQ(f.v[0], 0x40 * 0.00392156886f);
    EXPECT_FLOAT_EQ(f.v[2], 1.0f);
    EXPECT_EQ(float4ToColour(clampFloat4(Float4{{2.0f, -1.0f, 0.5f, 1.0f}})), 0xFF7F00FFu);
}

TEST(ColourMaths, ATextStandsOutByItsLightnessItsHueKept)
{
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x123456, 0x123456), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x1A0A00, 0x8C5A38), contrastRatio(0x8C5A38, 0x1A0A00), 1e-9);
    const Colour teal = 0x8C752A, navy = 0x1A0A00;
    struct Case
    {
        Colour text;
        std::initializer_list<Colour> grounds;
        bool bLighter;
    };
    const Case cases[] = {
        {0xFF2A00, {navy}, true},                 // saturated blue on navy: lighter
        {0x080808, {0x8D491C}, true},             // near-black on a mid blue: no room below, so light
        {0x892400, {teal, navy}, true},           // dark blue on teal and navy: light
        {0xFFAB77, {0xFFFFFF}, false},            // pale blue on white: darker
        {0x000000, {0x404040, 0xFFFFFF}, false},  // no colour stands out from both: the better end
    };
    for (const Case& c : cases) {
        const Colour out = standingOut(c.text, c.grounds);
        if (c.grounds.size() == 1 || c.text != 0x000000) {
            for (Colour g : c.grounds)
                EXPECT_GE(contrastRatio(out, g), s_textContrast) << std::hex << c.text << " on " << g;
        }
        EXPECT_EQ(colourValue(out) >= colourValue(c.text) && out != c.text, c.bLighter) << std::hex << c.text;
        if (rgbToHsv(c.text).v[1] > 0.0f && rgbToHsv(out).v[1] > 0.0f) {
            EXPECT_NEAR(rgbToHsv(out).v[0], rgbToHsv(c.text).v[0], 2.0f) << std::hex << c.text;
        }
    }
    // Readable already: unchanged; dimmed: toward the ground, no further than readable.
    EXPECT_EQ(standingOut(0xFFFFFF, {navy}), 0xFFFFFFu);
    EXPECT_EQ(blendReadable(0xFFFFFF, 0x000000, 0.25f), mixColours(0xFFFFFF, 0x000000, 0.25f));
    const Colour dimmed = blendReadable(0x8CA3E6, navy, 0.5f);
    EXPECT_GE(contrastRatio(dimmed, navy), s_textContrast);
    EXPECT_LT(contrastRatio(dimmed, navy), contrastRatio(0x8CA3E6, navy));
}

TEST(ColourMaths, ATextMovesInLightnessOnlyAndNoFurtherThanItMust)
{
    for (Colour c : {0xFF2A00u, 0x50D841u, 0x6670FFu, 0x808080u, 0x0D0908u}) {
        const Float3 hsl = rgbToHsl(c);
        EXPECT_EQ(hslColour(hsl.v[0], hsl.v[1], hsl.v[2]), c) << std::hex << c;
    }
    const Colour navy = 0x1A0A00, midGrey = 0x707070;
    struct Case
    {
        Colour text;
        std::initializer_list<Colour> grounds;
        LightnessWay way;
        bool bLighter;
    };
    const Case cases[] = {
        {0xFF2A00, {navy}, LightnessWay::nearer, true},                // saturated blue on navy
        {0x892400, {midGrey}, LightnessWay::nearer, false},            // dark blue on a mid grey: darker
        {0x892400, {midGrey}, LightnessWay::lighter, true},            // the same, made to go up
        {0xFFAB77, {0xFFFFFF}, LightnessWay::nearer, false},           // pale blue on white
        {0x080808, {0x8D491C, 0xB0602A}, LightnessWay::nearer, true},  // grey on blues: no room below
    };
    for (const Case& c : cases) {
        const Colour out = readableByLightness(c.text, c.grounds, 3.0, c.way);
        const Float3 before = rgbToHsl(c.text), after = rgbToHsl(out);
        for (Colour g : c.grounds)
            EXPECT_GE(contrastRatio(out, g), 3.0) << std::hex << c.text << " on " << g;
        EXPECT_EQ(after.v[2] > before.v[2], c.bLighter) << std::hex << c.text;
        EXPECT_NEAR(after.v[0], before.v[0], 2.0f) << std::hex << c.text;
        EXPECT_NEAR(after.v[1], before.v[1], 0.05f) << std::hex << c.text;
        // The least move: a step back toward the text's own lightness no longer stands out.
        const float back = after.v[2] + (before.v[2] > after.v[2] ? 1.0f : -1.0f) / 256.0f;
        double worst = 21.0;
        for (Colour g : c.grounds)
            worst = std::min(worst, contrastRatio(hslColour(after.v[0], after.v[1], back), g));
        EXPECT_LT(worst, 3.0) << std::hex << c.text;
    }
    EXPECT_EQ(readableByLightness(0xFFFFFF, {navy}, 3.0), 0xFFFFFFu);  // readable already
    // No lightness stands out from black and white by 5: the grey that stands out most, about 4.6.
    const Colour mid = readableByLightness(0x404040, {0x000000, 0xFFFFFF}, 5.0);
    EXPECT_GT(std::min(contrastRatio(mid, 0x000000), contrastRatio(mid, 0xFFFFFF)), 4.4);
}

TEST(ColourThemes, EveryTextColourStandsOutFromItsGroundInEveryTheme)
{
    // Texts on the grounds they are drawn on, in the role they are drawn for: the ends of the
    // gradient behind them. The pairs a screenshot does not show in the tests' scenes are here too:
    // hovered and empty states, dialogs and lists.
    struct Pair
    {
        int text;
        std::vector<int> grounds;
        const char* what;
    };
    const std::vector<int> carrier{122, 123}, modulator{126, 127};
    std::vector<Pair> pairs = {
        {86, {85}, "button text"},
        {87, {85}, "hovered button text"},
        {84, {83}, "edit box text"},
        {93, {91, 92}, "patch list text, and on a hovered row"},
        {102, {101}, "dialog text"},
        {104, {103, 79}, "modulation source"},
        {106, {103, 79}, "modulation source, none"},
        {110, {103, 79, 74, 75}, "modulation amount without a source"},
        {77, {166, 167}, "small envelope labels, top"},
        {78, {166, 167}, "small envelope labels, bottom"},
        {171, {170}, "carrier info box"},
        {174, {173}, "modulator info box"},
        {170, {166, 167}, "carrier envelope values"},
        {176, {166, 167}, "modulation envelope values"},
        {158, carrier, "carrier values"},
        {159, modulator, "modulator values"},
        {142, carrier, "carrier source selector"},
        {148, modulator, "modulator source selector, none"},
        {261, {256, 257, 258, 259}, "part row text"},
    };
    // Row values by class and layout, and the LFO column labels, for carriers and modulators.
    for (int word = 37; word <= 68; word += 2) {
        pairs.push_back({word, carrier, "row values or column label, carrier"});
        pairs.push_back({word + 1, modulator, "row values or column label, modulator"});
    }
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        for (const Pair& p : pairs)
            for (int ground : p.grounds)
                EXPECT_GE(contrastRatio(t.colour(p.text), t.colour(ground)), 3.0)
                    << "theme " << theme << ": " << p.what << " (" << p.text << " on " << ground << ")";
        EXPECT_GE(contrastRatio(t.colour(87), t.colour(86)), 1.4)
            << "theme " << theme << ": a hovered button looks hovered";
    }
}

TEST(ColourThemes, AnOperatorRowWithoutASourceReadsOnItsPanel)
{
    // The operator rows draw the no-source text on the operator panels, the matrix on the main
    // window's grounds: each colour is held on its own grounds, lightness only, only as far as
    // needed from the same recipe.
    const int panels[2][2] = {{122, 123}, {126, 127}};
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const Float3 matrix = rgbToHsl(t.colour(110));
        for (int role = 0; role < 2; ++role) {
            const Colour row = t.operatorRowNoSourceText[static_cast<std::size_t>(role)];
            const Float3 hsl = rgbToHsl(row);
            double worst = 21.0;
            for (int ground : panels[role]) {
                EXPECT_GE(contrastRatio(row, t.colour(ground)), 3.0)
                    << "theme " << theme << " role " << role << " on " << ground;
                worst = std::min(worst, contrastRatio(row, t.colour(ground)));
            }
            EXPECT_NEAR(hsl.v[0], matrix.v[0], 3.0f) << "theme " << theme << " role " << role;
            EXPECT_NEAR(hsl.v[1], matrix.v[1], 0.06f) << "theme " << theme << " role " << role;
            // Only as far as needed: a moved colour sits at the edge of readable.
            if (row != t.colour(110)) {
                EXPECT_LT(worst, 3.1) << "theme " << theme << " role " << role;
            }
        }
    }
    // Where the rows use it (themes 0 and 4), the matrix's colour would not read on the panels,
    // and the matrix keeps it as it was.
    for (int theme : {0, 4}) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        EXPECT_EQ(t.integer(ThemeField::noSourceTextColourUsed), 1);
        EXPECT_LT(contrastRatio(t.colour(110), t.colour(123)), 3.0) << "theme " << theme;
        EXPECT_EQ(t.colour(110), 0xA26841u) << "theme " << theme;
    }
}

TEST(ColourThemes, AMovedTextKeepsTheHueAndSaturationOfItsRecipe)
{
    struct Case
    {
        int theme, word;
        Colour recipe;
    };
    const Case cases[] = {
        {0, 38, 0xFF2A00},                  // LFO1 row values, modulator: a saturated blue
        {0, 41, 0x50D841},                  // LFO2 row values: green
        {2, 46, 0x6670FF},                  // "Mod Src 3" row values, modulator: red
        {1, 77, hsvColour(216, .4f, .6f)},  // the envelope panels' small labels
        {0, 261, 0x080808},                 // the part rows' near-black text: a grey
        {2, 87, 0xEA6F46},                  // hovered button texts
        {3, 87, 0xFA674A},                  // theme 3's from its pale shade of group 3
    };
    for (const Case& c : cases) {
        const Colour now = s_colourThemes[static_cast<std::size_t>(c.theme)].colour(c.word);
        const Float3 was = rgbToHsl(c.recipe), is = rgbToHsl(now);
        EXPECT_NE(now, c.recipe) << "theme " << c.theme << " word " << c.word << " needs no move";
        EXPECT_NEAR(is.v[0], was.v[0], 3.0f) << "theme " << c.theme << " word " << c.word;
        EXPECT_NEAR(is.v[1], was.v[1], 0.06f) << "theme " << c.theme << " word " << c.word;
    }
    // Theme 3's hovered text keeps its recipe's saturation closely: one built from the bright shade
    // (word 26) ends 0.03 off.
    EXPECT_NEAR(rgbToHsl(s_colourThemes[3].colour(87)).v[1], rgbToHsl(0xFA674A).v[1], 0.01f);
    // Texts that read already keep their recipes, so theme 1 keeps theme 0's labels, control
    // background, edit boxes, part list, patch selector and dialogs.
    const ColourTheme& t0 = s_colourThemes[0];
    const ColourTheme& t1 = s_colourThemes[1];
    for (int w = 77; w <= 110; ++w) {
        if (w != 82 && w != 88) {
            EXPECT_EQ(t1.colour(w), t0.colour(w)) << w;
        }
    }
}

TEST(ColourThemes, ThemeZeroWordsFromTheirRecipes)
{
    const ColourTheme& t = s_colourThemes[0];
    EXPECT_EQ(t.colour(13), 0xEB5C28u);
    EXPECT_EQ(t.colour(79), 0x211914u);
    EXPECT_EQ(t.colour(82), 0x332080u);
    EXPECT_EQ(t.colour(18), 0x18B800u);
    EXPECT_EQ(t.colour(26), 0x471EE8u);
    EXPECT_EQ(t.colour(117), 0x0DC9D0u);
    EXPECT_EQ(t.colour(187), 0x913A00u);
    EXPECT_EQ(t.colour(202), 0x411A00u);
    EXPECT_EQ(t.hue(7), t.hue(0));
    EXPECT_EQ(t.integer(260), t.integer(71));
    EXPECT_EQ(t.accent(0, 1), t.colour(13));
}

TEST(ColourThemes, EveryThemeHasItsHuesIntegersAndAccents)
{
    ASSERT_EQ(s_colourThemes.size(), 5u);
    const ColourTheme& t0 = s_colourThemes[0];
    const ColourTheme& t4 = s_colourThemes[4];
    for (int w = 0; w < 12; ++w)
        EXPECT_EQ(t0.hue(w) == t4.hue(w), w != 9) << w;
    EXPECT_EQ(t4.hue(9), 192.0f);
    EXPECT_EQ(s_colourThemes[2].integer(71), 0);
    EXPECT_EQ(s_colourThemes[3].integer(260), 1);
    EXPECT_EQ(s_colourThemes[1].colour(79), t0.colour(79));  // theme 1 keeps the control background
    EXPECT_EQ(s_colourThemes[1].colour(13), hsvColour(171, .6f, .66f));
    // The hovered button text of themes 2 and 3 is of the hue of their button face.
    EXPECT_NEAR(rgbToHsv(s_colourThemes[2].colour(87)).v[0], rgbToHsv(s_colourThemes[2].colour(14)).v[0],
                3.0f);
    EXPECT_NEAR(rgbToHsv(s_colourThemes[3].colour(87)).v[0], rgbToHsv(s_colourThemes[3].colour(27)).v[0],
                3.0f);
    // Their recipes: theme 2 brightens its word 14, theme 3 its word 27 (texts never move those).
    EXPECT_EQ(brightenColour(s_colourThemes[2].colour(14)), 0xEA6F46u);
    EXPECT_EQ(brightenColour(s_colourThemes[3].colour(27)), 0xFA674Au);
    for (const ColourTheme& t : s_colourThemes)
        for (int w : {37, 84, 93, 102, 180, 246, 261})
            EXPECT_LE(t.colour(w), 0xFFFFFFu) << w;
}

TEST(ThemeFields, NamesReadTheirWordsInEveryTheme)
{
    struct Case
    {
        ThemeColourField field;
        std::array<int, 3> index;
        int word;
    };
    // One element of each shape: a word, a row, a table, a cube, and the spaced text colours.
    const Case cases[] = {
        {ThemeField::selectorFace, {0, 0, 0}, 79},         {ThemeField::padColours, {2, 0, 0}, 90},
        {ThemeField::accentGroup, {3, 1, 0}, 25},          {ThemeField::operatorBackground, {3, 1, 0}, 127},
        {ThemeField::rowSourceTextColours, {5, 1, 1}, 60}, {ThemeField::modColumnLabelColour, {1, 0, 1}, 66},
        {ThemeField::keyViewTextColour, {1, 0, 0}, 227},   {ThemeField::matrixSourceDim, {0, 0, 0}, 106},
        {ThemeField::labelTextColour, {0, 0, 0}, 261},
    };
    for (const ColourTheme& t : s_colourThemes)
        for (const Case& c : cases)
            EXPECT_EQ(t.colour(c.field, c.index[0], c.index[1], c.index[2]), t.colour(c.word)) << c.word;
    const ColourTheme& t0 = s_colourThemes[0];
    EXPECT_EQ(t0.integer(ThemeField::unisonAccentIndex), 2);
    EXPECT_EQ(t0.integer(ThemeField::effectAccentIndex, 3), 3);
    EXPECT_EQ(t0.integer(ThemeField::accentIndex), t0.integer(ThemeField::pitchAccentIndex));
    EXPECT_EQ(t0.colour(ThemeField::lockColour), 0x332080u);
    EXPECT_EQ(t0.colour(ThemeField::accentGroup, 0, 1), 0xEB5C28u);
    // The copies the recipes make show up under the names that share them.
    for (const ColourTheme& t : s_colourThemes) {
        EXPECT_EQ(t.colour(ThemeField::diagramBackground, 1), t.colour(ThemeField::envGraphBackground, 0, 1));
        EXPECT_EQ(t.colour(ThemeField::badgeTextColour, 1),
                  t.colour(ThemeField::operatorSelectorColours, 1, 1));
        EXPECT_EQ(t.colour(ThemeField::frequencyColours, 2), t.colour(ThemeField::operatorSliderColours, 2));
    }
}

TEST(ThemeFields, AnIndexOutsideItsFieldStaysInsideIt)
{
    const ColourTheme& t = s_colourThemes[0];
    EXPECT_EQ(ThemeField::padColours.word(3), 90);
    EXPECT_EQ(ThemeField::padColours.word(-1), 88);
    EXPECT_EQ(ThemeField::accentGroup.word(9, 9), 35);
    EXPECT_EQ(ThemeField::keyViewTextColour.word(5), 227);
    EXPECT_EQ(ThemeField::selectorFace.word(1, 1, 1), 79);
    EXPECT_EQ(t.accent(6, 0), t.colour(32));  // the last group, not the word past it
    EXPECT_EQ(t.integer(ThemeField::effectAccentIndex, 4), t.integer(253));
}
