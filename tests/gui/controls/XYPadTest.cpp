/*
 * Drives an XYPad with synthetic mouse messages and checks where its marker lands, which fractions
 * it reports, which commands reach the parent and which pixels it paints. The fixture makes a host
 * window and, inside it, a parent that records commands. A test creates its pad under that parent,
 * sends messages in client coordinates, then reads the pad's state or a capture of its window.
 */
#include "../GuiTestSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/values/XYPad.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using guitest::screenOf;
using guitest::SolidProvider;

using Controls::XYPad;
using Command = std::pair<WORD, WORD>;

class XYPadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    void create(XYPad& pad, RECT rect, UINT id = 21, const char* text = "Rand")
    {
        ASSERT_TRUE(
            pad.createEx(0, nullptr, text, WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), id));
    }
    void move(XYPad& pad, int x, int y) { pad.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

    guitest::HostWindow host{400, 200};
    // Built from host.hwnd(), so it has to stay declared after the host: members are constructed
    // in declaration order.
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 200}};
    SolidProvider provider{RGB(40, 40, 48)};
};

}  // namespace

TEST_F(XYPadTest, AnUnsizedPadTakesHalfTheControlInTheLowerLeftCorner)
{
    XYPad pad;
    create(pad, RECT{10, 10, 70, 50});
    // The control is 60 by 40, so half of it is 30 by 20, and the lower left corner puts that at x
    // 0 to 30 and y 20 to 40.
    EXPECT_TRUE(EqualRect(&pad.padRect(), &static_cast<const RECT&>(RECT{0, 20, 30, 40})));
}

TEST_F(XYPadTest, TheMarkerStaysInThePadAndGivesFractionsFromTheLowerLeft)
{
    XYPad pad;
    pad.setup(SIZE{27, 27}, "Amount", "Spread", {});
    create(pad, RECT{10, 10, 90, 60});
    const RECT& r = pad.padRect();
    ASSERT_EQ(r.right - r.left, 27);
    move(pad, -5, 500);  // beyond the lower left
    // The marker keeps two pixels clear of the pad's sides. The bottom edge is exclusive, so the
    // last row is bottom - 1 and the lowest marker row is bottom - 3.
    EXPECT_EQ(pad.marker().x, r.left + 2);
    EXPECT_EQ(pad.marker().y, r.bottom - 3);
    EXPECT_FLOAT_EQ(pad.getPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(pad.getPosition().y, 0.0f);
    move(pad, 70, 0);  // over the labels, beyond the upper right
    EXPECT_FLOAT_EQ(pad.getPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(pad.getPosition().y, 1.0f);

    std::set<float> xs;
    for (int x = 0; x < 40; ++x) {
        move(pad, x, r.top + 5);
        xs.insert(pad.getPosition().x);
    }
    // Two pixels kept free on both sides of 27 leave 23 columns, so the sweep gives 23 distinct
    // fractions in steps of 1/22. The sweep ends at x 39, right of the pad, which is why the
    // fraction kept afterwards is 1.
    EXPECT_EQ(xs.size(), 23u);
    EXPECT_FLOAT_EQ(*std::next(xs.begin()), 1.0f / 22.0f);

    // The last point is kept when the pointer leaves.
    pad.sendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(pad.isHovered());
    EXPECT_FLOAT_EQ(pad.getPosition().x, 1.0f);
}

TEST_F(XYPadTest, ClicksAndWheelTurnsCommandTheParentAndOnlyTheLeftTakesTheFocus)
{
    XYPad pad;
    create(pad, RECT{10, 10, 70, 50}, 30);
    pad.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 30));
    EXPECT_EQ(GetFocus(), pad.hwnd());
    pad.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 30));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(pad.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0), TRUE);
    // One command each for the left press, the right press and the wheel turn, all with the id 30
    // given at creation and the code 0.
    EXPECT_EQ(parent.commands, (std::vector<Command>(3, Command{30, 0})));
}

TEST_F(XYPadTest, TheCrosshairShowsOnlyWhileThePointerIsOver)
{
    const COLORREF padColour = RGB(200, 180, 180), marker = RGB(255, 0, 0);
    XYPad pad;
    pad.setColours(XYPad::keepColour, padColour, marker, XYPad::keepColour)
        .setup(SIZE{40, 40}, "X", "Y", {&provider, 0x01});
    create(pad, RECT{10, 10, 90, 90});
    move(pad, 20, 60);
    int w = 0, h = 0;
    auto pixels = guitest::capturePixels(pad.hwnd(), w, h);
    // The 40 by 40 pad fills the lower left of the 80 by 80 control, so (20, 60) is inside it,
    // (20, 45) is in the same column 15 pixels higher, and (70, 10) is outside the pad, where the
    // provider's colour shows.
    EXPECT_EQ(pixels[static_cast<std::size_t>(20 + 60 * w)], screenOf(marker));
    EXPECT_EQ(pixels[static_cast<std::size_t>(20 + 45 * w)], screenOf(marker));  // the vertical line
    EXPECT_EQ(pixels[static_cast<std::size_t>(70 + 10 * w)], screenOf(provider.colour));
    pad.sendMessage(WM_MOUSELEAVE);
    pixels = guitest::capturePixels(pad.hwnd(), w, h);
    EXPECT_EQ(pixels[static_cast<std::size_t>(20 + 45 * w)], screenOf(padColour));
}

TEST_F(XYPadTest, ScreenshotsInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        // Declared before the pads, which are given its address, so it is destroyed after them.
        SolidProvider background(t.colour(ThemeField::operatorGridTop));
        XYPad idle, hovered;
        for (XYPad* pad : {&idle, &hovered})
            pad->setColours(t.colour(ThemeField::selectorFace), t.colour(ThemeField::sliderFace),
                            t.colour(ThemeField::labelGradient), t.colour(ThemeField::labelGradient))
                .setup(SIZE{27, 27}, "x", "y", {&background, 0x01});
        create(idle, RECT{10, 10, 110, 60});
        create(hovered, RECT{130, 10, 230, 60});
        // The other pad gets no move, so one picture holds both states side by side.
        move(hovered, 12, 30);
        const std::string name = "xy_pad_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        hovered.sendMessage(WM_MOUSELEAVE);
    }
}
