#include "controls/drawing/ScaleMaths.h"
#include "Parameters/GuiServices.h"
#include "platform/ui/ClassNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

struct Rect
{
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

struct ScaleFactorGuard
{
    ~ScaleFactorGuard() { Controls::setScaleFactor(1.0f); }
};

}  // namespace

TEST(ScaleMaths, FactorStepsStayInRange)
{
    ScaleFactorGuard guard;
    using namespace Controls;
    setScaleFactor(2.0f);
    EXPECT_FALSE(stepScaleFactor(1));
    EXPECT_EQ(getScaleFactor(), 2.0f);
    setScaleFactor(1.0f);
    EXPECT_TRUE(stepScaleFactor(0));
    EXPECT_FLOAT_EQ(getScaleFactor(), 0.95f);
    setScaleFactor(0.5f);
    EXPECT_FALSE(stepScaleFactor(-1));
}

// The wheel's factors are the settings file's: each step from a factor on the grid lands on the
// grid's own value (a float sum drifted, and twenty steps up from 1 gave 1.999999, not 2), and a
// factor off the grid (a corner drag's) keeps its offset.
TEST(ScaleMaths, FactorStepsLandOnTheGridAsTheSettingsFileGivesIt)
{
    ScaleFactorGuard guard;
    using namespace Controls;
    for (const int direction : {1, -1}) {
        setScaleFactor(direction > 0 ? 0.5f : 2.0f);
        for (int k = direction > 0 ? 11 : 39; k >= 10 && k <= 40; k += direction) {
            ASSERT_TRUE(stepScaleFactor(direction)) << k;
            char text[16];
            std::snprintf(text, sizeof text, "%.2f", k * 0.05);
            EXPECT_EQ(getScaleFactor(), std::strtof(text, nullptr)) << text;
        }
        EXPECT_FALSE(stepScaleFactor(direction));
    }
    setScaleFactor(1.2371f);
    stepScaleFactor(1);
    EXPECT_FLOAT_EQ(getScaleFactor(), 1.2871f);
}

TEST(ScaleMaths, RoundingIsHalfAwayFromZero)
{
    ScaleFactorGuard guard;
    using namespace Controls;
    struct Case
    {
        float factor;
        int n, expected;
    };
    for (const Case& c : {Case{1.5f, -3, -5}, Case{1.5f, 3, 5}, Case{1.5f, 1, 2}, Case{1.0f, 0, 0},
                          Case{0.5f, 1, 1}, Case{0.5f, -1, -1}, Case{2.0f, 7, 14}}) {
        setScaleFactor(c.factor);
        EXPECT_EQ(scaleInt(c.n), c.expected) << c.factor << " " << c.n;
    }
    setScaleFactor(1.0f);
    EXPECT_EQ(pointsToPixelsAt(96.0f, 90), 12);
    EXPECT_EQ(pointsToPixelsAt(120.0f, 90), 15);
    EXPECT_EQ(pixelsToPointsAt(96.0f, 12), 90);
    setScaleFactor(2.0f);
    EXPECT_EQ(pointsToPixelsAt(96.0f, 90), 24);
    EXPECT_EQ(pixelsToPointsAt(96.0f, 12), 90);  // without the scale factor
}

// A font's em rounds down, as no room its text is drawn in may grow slower than the text: at
// 1.05 the sliders' 8.3 points became 11.6 px, rounded up to 12 while their value's room of 18 px
// rounded from 18.9 to 19, and "100" no longer fitted. The editor's own sizes keep their pixels at
// scale 1 and 96 DPI, and sizes that came from whole pixels give those pixels back.
TEST(ScaleMaths, FontsRoundDownAndKeepTheirPixelsAtScaleOne)
{
    ScaleFactorGuard guard;
    using namespace Controls;
    struct Case
    {
        float dpiY;
        int tenths, pixels;
    };
    for (const Case& c : {Case{96.0f, 83, 11}, Case{96.0f, 68, 9}, Case{96.0f, 75, 10}, Case{96.0f, 90, 12},
                          Case{96.0f, 87, 11},    // 8.3 points at 1.05: 11.6 px
                          Case{120.0f, 112, 18},  // 8.3 points at 1.35 and 120 DPI: 18.67 px
                          Case{120.0f, 83, 13}, Case{96.0f, 0, 0}})
        EXPECT_EQ(fontPixelsAt(c.dpiY, c.tenths), c.pixels) << c.dpiY << " " << c.tenths;
    for (const float dpiY : {96.0f, 120.0f})
        for (int pixels = 1; pixels <= 60; ++pixels)
            EXPECT_EQ(fontPixelsAt(dpiY, pixelsToPointsAt(dpiY, pixels)), pixels) << dpiY << " " << pixels;
    // At every factor the wheel gives, an em is never larger than the scaled design's and at most
    // one pixel smaller.
    for (const float dpiY : {96.0f, 120.0f})
        for (int k = s_scaleStepsPerUnit / 2; k <= 2 * s_scaleStepsPerUnit; ++k) {
            const float factor = static_cast<float>(k) / static_cast<float>(s_scaleStepsPerUnit);
            setScaleFactor(factor);
            for (const int tenths : {68, 75, 83, 90}) {
                const float exact = static_cast<float>(tenths) * factor * dpiY / 720.0f;
                const int pixels = fontPixelsAt(dpiY, scaleInt(tenths));
                EXPECT_LE(static_cast<float>(pixels), exact + 0.2f) << dpiY << " " << factor << " " << tenths;
                EXPECT_GT(static_cast<float>(pixels), exact - 1.0f) << dpiY << " " << factor << " " << tenths;
            }
        }
}

// A text's room follows the scale, and its font where the font came out larger against the room
// than in the design: 8.3 points at 0.9 are 10 px, where the design's "100" of 11 px filled 18.
TEST(ScaleMaths, TextRoomsNeverShrinkAgainstTheirFont)
{
    ScaleFactorGuard guard;
    using namespace Controls;
    struct Case
    {
        int room;
        float scale;
        int fontPixels, designFontPixels, expected;
    };
    for (const Case& c : {Case{18, 1.0f, 11, 11, 18}, Case{18, 0.9f, 10, 11, 17}, Case{18, 1.05f, 11, 11, 19},
                          Case{18, 1.25f, 13, 11, 23}, Case{18, 0.5f, 5, 11, 9}, Case{18, 0.9f, 0, 11, 16},
                          Case{0, 2.0f, 22, 11, 0}})
        EXPECT_EQ(textRoomAt(c.room, c.scale, c.fontPixels, c.designFontPixels), c.expected)
            << c.room << " at " << c.scale << ", " << c.fontPixels << " px";
    // At every factor the wheel gives, for the sliders' value texts.
    for (const float dpiY : {96.0f, 120.0f})
        for (int k = s_scaleStepsPerUnit / 2; k <= 2 * s_scaleStepsPerUnit; ++k) {
            const float factor = static_cast<float>(k) / static_cast<float>(s_scaleStepsPerUnit);
            setScaleFactor(factor);
            const int font = fontPixelsAt(dpiY, scaleInt(83)), designFont = fontPixelsAt(96.0f, 83);
            for (const int room : {16, 18, 19, 23, 30, 34, 35}) {
                const int scaled = textRoomAt(room, factor * dpiY / 96.0f, font, designFont);
                EXPECT_GE(scaled * designFont, room * font) << dpiY << " " << factor << " " << room;
                EXPECT_GE(scaled, roundHalfAway(static_cast<float>(room) * factor * dpiY / 96.0f));
            }
        }
}

TEST(ScaleMaths, RectanglesRoundOriginAndSizeSeparately)
{
    using namespace Controls;
    struct Case
    {
        float sx, sy;
        Rect in, expected;
    };
    for (const Case& c :
         {Case{1.5f, 1.5f, {1, 1, 2, 2}, {2, 2, 4, 4}}, Case{1.5f, 1.5f, {2, 2, 3, 3}, {3, 3, 5, 5}},
          Case{1.25f, 2.0f, {0, 0, 10, 10}, {0, 0, 13, 20}},
          Case{0.5f, 0.5f, {-3, -3, 0, 0}, {-2, -2, 0, 0}}}) {
        const float scale[2] = {c.sx, c.sy};
        Rect out{};
        EXPECT_EQ(scaleRect(out, scale, c.in), c.expected);
    }
    // A size depends only on the design size, wherever the rectangle lies.
    const float scale[2] = {1.5f, 1.5f};
    Rect a{}, b{};
    scaleRect(a, scale, Rect{1, 0, 2, 1});
    scaleRect(b, scale, Rect{2, 0, 3, 1});
    EXPECT_EQ(a.right - a.left, b.right - b.left);
}

// Two sliders stacked a row apart, with a label beside them: at 0.55 the upper one's 10 rows round
// to 6 from 59.95, and it reached a row over the lower one (from 65.45) and its text's first row.
// Rectangles that overlap in the design keep their overlap; nothing moves where nothing overlaps.
TEST(ScaleMaths, RectanglesApartInTheDesignStayApart)
{
    using namespace Controls;
    const Rect design[] = {{122, 109, 186, 119},
                           {122, 119, 186, 130},
                           {186, 118, 204, 129},
                           {110, 93, 136, 103},
                           {135, 93, 190, 105}};
    auto scaled = [&](float s) {
        const float scale[2] = {s, s};
        std::vector<Rect> out(std::size(design));
        for (std::size_t i = 0; i < out.size(); ++i)
            scaleRect(out[i], scale, design[i]);
        keepApartAsInDesign(design, out.data(), out.size());
        return out;
    };
    const std::vector<Rect> small = scaled(0.55f);
    EXPECT_EQ(small[0], (Rect{67, 60, 102, 65}));
    EXPECT_EQ(small[1], (Rect{67, 65, 102, 71}));
    // The label reaching under its slider's first column keeps reaching there.
    EXPECT_GT(small[3].right, small[4].left);
    const std::vector<Rect> one = scaled(1.0f);
    EXPECT_TRUE(std::equal(one.begin(), one.end(), std::begin(design)));
    // At every factor the wheel gives, those apart stay apart, each at least a pixel across.
    for (int k = s_scaleStepsPerUnit / 2; k <= 3 * s_scaleStepsPerUnit; ++k)
        for (const float dpi : {1.0f, 1.25f}) {
            const float s = dpi * static_cast<float>(k) / static_cast<float>(s_scaleStepsPerUnit);
            const std::vector<Rect> r = scaled(s);
            for (std::size_t i = 0; i < r.size(); ++i) {
                EXPECT_LT(r[i].left, r[i].right) << s;
                EXPECT_LT(r[i].top, r[i].bottom) << s;
                for (std::size_t j = i + 1; j < r.size(); ++j) {
                    const bool bDesignApart =
                        design[i].right <= design[j].left || design[j].right <= design[i].left ||
                        design[i].bottom <= design[j].top || design[j].bottom <= design[i].top;
                    const bool bApart = r[i].right <= r[j].left || r[j].right <= r[i].left ||
                                        r[i].bottom <= r[j].top || r[j].bottom <= r[i].top;
                    EXPECT_TRUE(bApart || !bDesignApart) << s << ": " << i << " and " << j;
                }
            }
        }
}

// The "Mod Env" label reaching under its voice-mode selector: at 0.55 its origin and size round to
// 2 and 28, a column past its right edge's own rounding (53 x 0.55 = 29.15), over the first column
// of the selector's text. It keeps reaching under the selector as far as its edge does.
TEST(ScaleMaths, RectanglesOverlappingInTheDesignOverlapNoFurther)
{
    using namespace Controls;
    const Rect design[] = {{3, 598, 53, 610}, {48, 598, 104, 613}};
    for (int k = s_scaleStepsPerUnit / 2; k <= 3 * s_scaleStepsPerUnit; ++k)
        for (const float dpi : {1.0f, 1.25f}) {
            const float s = dpi * static_cast<float>(k) / static_cast<float>(s_scaleStepsPerUnit);
            const float scale[2] = {s, s};
            Rect out[2]{};
            for (std::size_t i = 0; i < 2; ++i)
                scaleRect(out[i], scale, design[i]);
            const Rect before[2] = {out[0], out[1]};
            keepOverlapsAsInDesign(design, out, 2, scale);
            EXPECT_EQ(out[0].right, std::min(before[0].right, roundHalfAway(53.0f * s))) << s;
            EXPECT_GE(out[0].right, before[0].right - 1) << s;
            EXPECT_GE(out[0].right, out[1].left) << s;
            EXPECT_EQ(out[1], before[1]) << s;  // the one reached under stays
            EXPECT_EQ(out[0].bottom, before[0].bottom) << s;
            if (k == s_scaleStepsPerUnit && dpi == 1.0f) {
                EXPECT_EQ(out[0], design[0]);
            }
        }
    const float small[2] = {0.55f, 0.55f};
    Rect label{};
    scaleRect(label, small, design[0]);
    Rect out[2] = {label, {26, 329, 57, 337}};
    keepOverlapsAsInDesign(design, out, 2, small);
    EXPECT_EQ(label.right, 30);
    EXPECT_EQ(out[0].right, 29);
}

TEST(ScaleMaths, PressKeys)
{
    for (unsigned vk = 0; vk < 256; ++vk)
        EXPECT_EQ(Controls::isPressKey(vk), vk == 0x0D || vk == 0x20 || (vk >= 'A' && vk <= 'Z')) << vk;
}

TEST(ClassNames, KeysAndDerivedNames)
{
    EXPECT_EQ(ui::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(ui::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(ui::derivedClassName("#32770", 0), "D327700");
    EXPECT_EQ(ui::derivedClassName("Controls::SliderAndText", 8), "Controls::SliderAndText8");
    // A handle with the style's bits set still gives each style its own key.
    EXPECT_NE(ui::anonymousClassKey(0x2003e, 0), ui::anonymousClassKey(0x2003e, 8));
    EXPECT_NE(ui::anonymousClassKey(0x2003e, 8), ui::anonymousClassKey(0x3003e, 8));
}
