/*
 * Checks the main window's geometry and the gestures that resize it, in plain numbers without a
 * window. The layout functions turn a client size and scale into rectangles, a grip line, an icon
 * size and label colours. The gestures read the shared scale factor, write the new one and return
 * the client size to apply, or nothing when no resize is due. Because that factor outlives a test,
 * each gesture test that depends on it sets it through a guard first.
 */
#include "Parameters/GuiServices.h"
#include "editor/logic/main/EditorChromeLayout.h"
#include "editor/logic/main/EditorScaleGestures.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Editor;

namespace {

// Sets the shared scale factor for one scope and puts it back to 1, even when an ASSERT leaves the
// test early. It does not restore the previous value, so nested guards would end the outer one's
// setting.
struct ScaleFactorGuard
{
    explicit ScaleFactorGuard(float factor) { Controls::setScaleFactor(factor); }
    ~ScaleFactorGuard() { Controls::setScaleFactor(1.0f); }
};

constexpr float s_96dpi[2] = {1.0f, 1.0f};
constexpr float s_120dpi[2] = {1.25f, 1.25f};
constexpr PixelSize s_designSize{1169, 668};

}  // namespace

TEST(EditorChromeLayout, BackgroundLogoAndGripAtScales)
{
    const PixelRect tabs{0, 0, 1169, 455};
    // The 43 is the height kept free below the upper background: 668 - 43 = 625. At factor 1.5 the
    // test passes 65.
    const BackgroundGeometry g = backgroundGeometry(tabs, s_designSize, 43, s_96dpi);
    EXPECT_EQ(g.upperBackground, (PixelRect{0, 455, 1169, 625}));
    EXPECT_EQ(g.background, (PixelRect{0, 455, 1169, 668}));
    EXPECT_EQ(g.logo, (PixelRect{990, 585, 1141, 616}));

    const float scale15[2] = {1.5f, 1.5f};
    // Origin and size rounded apart: 877.5 -> 878, 226.5 -> 227, 46.5 -> 47.
    EXPECT_EQ(backgroundGeometry(tabs, {1754, 1002}, 65, scale15).logo, (PixelRect{1485, 878, 1712, 925}));

    // The grip runs from the bottom edge to the right edge, k = round(14 x factor) from the corner,
    // in the background bitmap whose top is the tabs' bottom.
    const GripLine at1 = gripLine(s_designSize, 455, 1.0f);
    // The rectangle only carries the line's two end points for one comparison, so its top may
    // exceed its bottom. With k = 14 the line starts at 1169 - 14 = 1155 and 668 - 455 = 213, and
    // ends 14 higher at 199.
    EXPECT_EQ((PixelRect{at1.x0, at1.y0, at1.x1, at1.y1}), (PixelRect{1155, 213, 1169, 199}));
    const GripLine at15 = gripLine({1754, 1002}, 683, 1.5f);
    EXPECT_EQ((PixelRect{at15.x0, at15.y0, at15.x1, at15.y1}), (PixelRect{1733, 319, 1754, 298}));
}

TEST(EditorChromeLayout, StartPhaseIconsFitInsideTheSelectorFrame)
{
    struct Case
    {
        float scale;
        PixelSize icon;
    };
    // The frame of 22 x 15 is scaled and rounded first, then loses the rounded frame width on both
    // sides: at scale 1 that is 22 - 2 = 20 by 15 - 2 = 13.
    const Case cases[] = {
        {1.0f, {20, 13}},
        {1.25f, {26, 17}},  // 27.5 -> 28 and 18.75 -> 19, frame 1
        {1.5f, {29, 19}},   // 33 - 4 and 22.5 -> 23 - 4: the frame is round(1.5) = 2
        {2.5f, {55 - 6, 38 - 6}},
    };
    for (const Case& c : cases) {
        const float scale[2] = {c.scale, c.scale};
        EXPECT_EQ(startPhaseIconSize(scale), c.icon) << c.scale;
    }
}

// Each colour channel is blended by the label's bottom edge over the client height, so 334 of 668
// lies halfway between the two colours.
TEST(EditorChromeLayout, LabelColourFollowsOnlyTheBottomEdge)
{
    EXPECT_EQ(labelColourAt(0x0000FF, 0xFF0000, 0, 668), 0x0000FFu);
    EXPECT_EQ(labelColourAt(0x0000FF, 0xFF0000, 668, 668), 0xFF0000u);
    EXPECT_EQ(labelColourAt(0x0000FF, 0xFF0000, 334, 668), 0x7F007Fu);  // 127.5 both ways, truncated
    EXPECT_EQ(labelColourAt(0x0000FF, 0xFF0000, 700, 668), 0xFF0000u);  // below the client: held
}

TEST(EditorScaleGestures, WheelStepsByOneTwentiethAndStopsAtTheLimits)
{
    struct Case
    {
        float factor;
        int delta;
        bool bDownIsPositive;
        const float* dpi;
        float after;
        std::optional<PixelSize> size;
    };
    // The size is the design size times the new factor times the DPI scale, each axis rounded. The
    // step goes by the sign of the turn alone, and a factor already at 0.5 or 2 gives no size.
    const Case cases[] = {
        {1.0f, 120, false, s_96dpi, 1.05f, PixelSize{1227, 701}},  // 1227.45, 701.4
        {1.0f, 120, true, s_96dpi, 0.95f, PixelSize{1111, 635}},   // negated: 1110.55, 634.6
        {1.0f, -120, true, s_96dpi, 1.05f, PixelSize{1227, 701}},
        {1.0f, 0, false, s_96dpi, 0.95f, PixelSize{1111, 635}},     // no turn counts as down
        {1.0f, 120, false, s_120dpi, 1.05f, PixelSize{1534, 877}},  // 1534.31, 876.75
        {2.0f, 120, false, s_96dpi, 2.0f, std::nullopt},            // at the top: no resize
        {0.5f, -120, false, s_96dpi, 0.5f, std::nullopt},
    };
    for (const Case& c : cases) {
        // The guard is made anew for each case because wheelZoom overwrites the factor it starts
        // from.
        ScaleFactorGuard guard(c.factor);
        EXPECT_EQ(wheelZoom(c.delta, c.bDownIsPositive, c.dpi), c.size) << c.factor << " " << c.delta;
        EXPECT_FLOAT_EQ(Controls::getScaleFactor(), c.after);
    }
}

TEST(EditorScaleGestures, GripZoneIsStrictlyInsideTheCorner)
{
    // The zone is 14 pixels wide at factor 1 and excludes its own border: 1169 - 14 = 1155 and 668
    // - 14 = 654 are outside. Both axes have to match, so the bottom edge far from the corner does
    // not count.
    EXPECT_TRUE(isInGripZone({1156, 655}, s_designSize));
    EXPECT_TRUE(isInGripZone({1168, 667}, s_designSize));
    EXPECT_FALSE(isInGripZone({1155, 660}, s_designSize));
    EXPECT_FALSE(isInGripZone({1160, 654}, s_designSize));
    EXPECT_FALSE(isInGripZone({0, 667}, s_designSize));
}

TEST(EditorScaleGestures, CornerDragSizesByTheOtherAxisAndKeepsTheAspect)
{
    ScaleFactorGuard guard(1.0f);
    // The offset is pointer minus corner, 1160 - 1169 = -9 and 660 - 668 = -8. Each move subtracts
    // it again, so the corner keeps its distance from the pointer instead of jumping to it.
    const PixelPoint offset = cornerDragOffset({1160, 660}, s_designSize);
    EXPECT_EQ(offset, (PixelPoint{-9, -8}));

    // Moved more downward (140) than sideways (40): the pointer's x gives the width.
    const std::optional<PixelSize> byX = cornerDragMove({1200, 800}, offset, s_designSize, s_96dpi);
    ASSERT_TRUE(byX);
    // The width is 1200 + 9 = 1209, and the height follows from the design aspect of 1.75.
    EXPECT_EQ(*byX, (PixelSize{1209, 691}));  // 1209 / (1169 / 668) = 690.87
    EXPECT_FLOAT_EQ(Controls::getScaleFactor(), 1209.0f / 1169.0f);

    // Moved more sideways (100) than downward (40): the pointer's y gives the height.
    const std::optional<PixelSize> byY = cornerDragMove({1260, 700}, offset, *byX, s_96dpi);
    ASSERT_TRUE(byY);
    EXPECT_EQ(byY->height, 708);
    EXPECT_EQ(byY->width, 1239);  // 708 x 1.75 = 1239.0
    // Rounding the height by half a pixel shifts the ratio by about 0.875 / height, which the
    // tolerance of 1 / height still admits.
    for (const PixelSize& s : {*byX, *byY})
        EXPECT_NEAR(static_cast<double>(s.width) / s.height, 1169.0 / 668.0, 1.0 / s.height);

    // At 120 DPI the factor is the pointer's distance over the DPI-scaled design width.
    Controls::setScaleFactor(1.0f);
    // The pointer gives 1509 + 9 = 1518 for the width, while factor 1 at this DPI is 1169 x 1.25 =
    // 1461.25 wide.
    const std::optional<PixelSize> dpi = cornerDragMove({1509, 1100}, offset, {1461, 835}, s_120dpi);
    ASSERT_TRUE(dpi);
    EXPECT_EQ(dpi->width, 1518);
    EXPECT_FLOAT_EQ(Controls::getScaleFactor(), 1518.0f / 1169.0f / 1.25f);
}

TEST(EditorScaleGestures, CornerDragBeyondTheLimitsChangesNothing)
{
    ScaleFactorGuard guard(2.0f);
    const PixelSize client{2338, 1336};
    const PixelPoint offset = cornerDragOffset({2330, 1330}, client);
    // The height would become 1400 + 6 = 1406, a factor of about 2.1. The move is refused as a
    // whole rather than clamped to 2, and the stored factor stays.
    EXPECT_EQ(cornerDragMove({2600, 1400}, offset, client, s_96dpi), std::nullopt);
    EXPECT_EQ(Controls::getScaleFactor(), 2.0f);
    Controls::setScaleFactor(0.5f);
    EXPECT_EQ(cornerDragMove({100, 50}, offset, {585, 334}, s_96dpi), std::nullopt);
    EXPECT_EQ(Controls::getScaleFactor(), 0.5f);
}

TEST(EditorScaleGestures, DoubleClickOnTheLogoReturnsToFactorOne)
{
    ScaleFactorGuard guard(1.5f);
    const float scale15[2] = {1.5f, 1.5f};
    const PixelRect logo = backgroundGeometry({0, 0, 1754, 683}, {1754, 1002}, 65, scale15).logo;
    // Outside the logo (just past its right and bottom edges) nothing changes.
    EXPECT_EQ(logoDoubleClick({logo.right, logo.top}, logo, {1754, 1002}, s_96dpi), std::nullopt);
    // The right and bottom edges lie outside the logo, the left and top edges inside. These misses
    // come before the hit, while the factor is still 1.5 and a wrong reset would show.
    EXPECT_EQ(logoDoubleClick({logo.left, logo.bottom}, logo, {1754, 1002}, s_96dpi), std::nullopt);
    EXPECT_EQ(Controls::getScaleFactor(), 1.5f);

    EXPECT_EQ(logoDoubleClick({logo.left, logo.top}, logo, {1754, 1002}, s_96dpi), s_designSize);
    EXPECT_EQ(Controls::getScaleFactor(), 1.0f);
    // Already at factor 1 and at its size: no resize.
    EXPECT_EQ(logoDoubleClick({995, 600}, {990, 585, 1141, 616}, s_designSize, s_96dpi), std::nullopt);
}
