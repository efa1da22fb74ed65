/*
 * Exercises a composite control that pairs a slider child window with a text area, using real
 * windows under a recording parent. A fixture starts GDI+ and supplies that parent. The tests then
 * set up a composite, create or subclass its window, and send messages straight to it or to its
 * slider. Results are read back from the computed rectangles, the child window's actual position,
 * the parent's recorded clicks and notifications, and screenshots. Layout, range and colours can
 * be set before the window exists, and several tests rely on that order.
 */
#include "../ValueWidgetSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/values/SliderAndText.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Controls::Slider;
using Controls::SliderAndText;
using guitest::screenOf;
using guitest::SolidProvider;

constexpr UINT kId = 31;
constexpr COLORREF keep = SliderAndText::keepColour;

// EqualRect compares the four edges exactly, so a layout that is one pixel off counts as
// different.
bool sameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

std::string text(const RECT& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + "}";
}

// The slider's window rectangle in the composite's client coordinates.
RECT sliderWindowRect(SliderAndText& c)
{
    // GetWindowRect gives screen coordinates. Mapping from a null window means from the screen,
    // and the count of 2 treats the RECT as its top-left and bottom-right points.
    RECT r{};
    GetWindowRect(c.slider().hwnd(), &r);
    MapWindowPoints(nullptr, c.hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The composites are locals of the test bodies, so they are destroyed before the host and parent
// windows held here.
class SliderAndTextTest : public ::testing::Test
{
protected:
    // GDI+ is started only if it isn't running yet, so tests sharing one process don't start it
    // twice. A failure here is fatal and keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    // ASSERT_TRUE returns from this helper alone; after a failed creation the calling test still
    // goes on, without a window.
    void create(SliderAndText& c, RECT rect, DWORD exStyle = 0)
    {
        ASSERT_TRUE(c.createEx(exStyle, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect),
                               parent.hwnd(), kId));
    }

    // The host must stay declared before the parent: members are built in declaration order, and
    // the parent needs the host's handle.
    guitest::HostWindow host{400, 300};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
};

}  // namespace

TEST_F(SliderAndTextTest, TheLayoutPlacesSliderAndTextAroundEachOther)
{
    struct Case
    {
        // Placement 1 puts the text above, 3 to the right, 5 below and 7 to the left, while 0, 4
        // and 6 are corners. A slider length of -1 leaves the slider what the text width doesn't
        // take.
        int orientation, placement, thickness, sliderLength, textWidth, textOffset;
        SIZE size;
        RECT slider, text;
    };
    // In the first case the slider gets 120 - 20 = 100 pixels and is centred in the height, (12 -
    // 8) / 2 = 2. Text beside the slider leaves a one-pixel gap, hence 101; text above or below
    // touches it. The offset shifts the text along the slider and may push it past the window: 120
    // - 40 + 3 = 83, ending at 123.
    const std::vector<Case> cases = {
        // The defaults: text on the right.
        {0, 3, 8, -1, 20, 0, {120, 12}, {0, 2, 100, 10}, {101, 0, 120, 12}},
        // A slider length gives the text the rest, whatever its width says.
        {0, 3, 8, 80, 30, 0, {120, 12}, {0, 2, 80, 10}, {81, 0, 120, 12}},
        {0, 7, 8, -1, 20, 0, {120, 12}, {20, 2, 120, 10}, {0, 0, 19, 12}},
        {0, 1, 8, -1, 40, 0, {120, 30}, {0, 22, 120, 30}, {40, 0, 80, 22}},
        {0, 4, 8, -1, 40, 3, {120, 30}, {0, 0, 120, 8}, {83, 8, 123, 30}},
        {0, 9, 8, -1, 20, 0, {120, 12}, {0, 2, 100, 10}, {101, 0, 120, 12}},  // out of range: right
        // Vertical: a text 11 high beside, above or below a strip.
        {1, 3, 8, -1, 20, 0, {30, 100}, {0, 0, 8, 100}, {9, 45, 30, 56}},
        {1, 0, 8, -1, 20, 4, {30, 100}, {22, 0, 30, 100}, {0, 4, 21, 15}},
        {1, 6, 8, -1, 20, 0, {30, 100}, {22, 0, 30, 100}, {0, 89, 21, 100}},
        {1, 5, 8, -1, 20, 0, {30, 100}, {11, 0, 19, 89}, {5, 89, 25, 100}},
        {1, 1, 8, -1, 20, 0, {30, 100}, {11, 11, 19, 100}, {5, 0, 25, 11}},
    };
    for (const Case& c : cases) {
        SliderAndText composite;
        // The layout is set before the window exists and has to survive until creation gives it a
        // size. The placement comes after the text offset here, unlike in the order of Case.
        composite.setLayout(c.orientation, c.thickness, c.sliderLength, c.textWidth, c.textOffset,
                            c.placement, 0, {}, true);
        create(composite, RECT{10, 10, 10 + c.size.cx, 10 + c.size.cy});
        const std::string what =
            "orientation " + std::to_string(c.orientation) + " placement " + std::to_string(c.placement);
        EXPECT_TRUE(sameRect(composite.sliderRect(), c.slider))
            << what << ": " << text(composite.sliderRect());
        EXPECT_TRUE(sameRect(composite.textRect(), c.text)) << what << ": " << text(composite.textRect());
        // The rectangles above are what the composite computed; this one is where the child window
        // really is.
        EXPECT_TRUE(sameRect(sliderWindowRect(composite), c.slider)) << what;
        EXPECT_EQ(composite.slider().orientation(), c.orientation);
        EXPECT_EQ(composite.fontSize(), 83);
    }
}

TEST_F(SliderAndTextTest, AZeroSizedWindowKeepsItsRectanglesUntilItHasASize)
{
    SliderAndText composite;
    create(composite, RECT{10, 10, 10, 10});
    ASSERT_NE(composite.slider().hwnd(), nullptr);
    EXPECT_TRUE(IsRectEmpty(&composite.sliderRect()));
    // SWP_NOMOVE makes the two zeros for the position irrelevant, so only the size changes. That
    // resize alone has to lay out the slider, with no further call from the test.
    SetWindowPos(composite.hwnd(), nullptr, 0, 0, 120, 12, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(sameRect(sliderWindowRect(composite), RECT{0, 2, 100, 10}));
    // A new layout moves the slider at once.
    composite.setLayout(0, 6, -1, 30, 0, 7, 0, {}, true);
    // Text 30 wide on the left starts the slider at 30, and a thickness of 6 in a height of 12
    // gives (12 - 6) / 2 = 3 to 9.
    EXPECT_TRUE(sameRect(sliderWindowRect(composite), RECT{30, 3, 120, 9}));
}

TEST_F(SliderAndTextTest, TheSlidersNotificationsReachTheParentAsTheComposites)
{
    SliderAndText composite;
    composite.setRange({-50, 49}, 1.0f, 1, 4);
    create(composite, RECT{10, 10, 130, 22});
    // The messages go to the child slider, yet the parent must see the composite's ID and window
    // handle in what it receives.
    Slider& s = composite.slider();
    s.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 4));
    s.sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 4));
    s.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 4));
    s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    // The press begins the gesture, the move changes the value and the release ends it. The wheel
    // step reports 0, with no begin or end around it.
    EXPECT_EQ(parent.reasons, (std::vector<int>{1, 2, 3, 0}));
    for (const auto& n : parent.notifications)
        EXPECT_EQ(n, (guitest::RecordingParent::Notification{kId, 1, composite.hwnd()}));
    std::string value;
    composite.getValueText(value);
    EXPECT_EQ(value, std::to_string(s.getValue()));
    // x 20 lies in the lower half of a 100-pixel slider over -50..49, so the value is negative and
    // stays so after a wheel step of one.
    EXPECT_EQ(value.front(), '-');
    EXPECT_FALSE(composite.hwnd() == nullptr);
}

TEST_F(SliderAndTextTest, ClicksOnTheTextGoToTheParentAndClicksOnTheSliderStayWithTheComposite)
{
    SliderAndText composite;
    create(composite, RECT{10, 10, 130, 22});
    // With the default layout the text starts at 101, so x 110 hits it. The composite sits at 10
    // in the parent, which turns 110 into 120.
    composite.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 6));
    ASSERT_EQ(parent.clicks.size(), 1u);
    EXPECT_EQ(parent.clicks[0].point.x, 120);
    // The slider forwards its press to the composite, which keeps it.
    composite.slider().sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, MAKELPARAM(5, 4));
    EXPECT_EQ(parent.clicks.size(), 1u);
    composite.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(110, 6));
    composite.sendMessage(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(110, 6));
    ASSERT_EQ(parent.clicks.size(), 3u);
    EXPECT_EQ(parent.clicks[1].msg, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(parent.clicks[2].msg, static_cast<UINT>(WM_MBUTTONDOWN));
}

TEST_F(SliderAndTextTest, TheLockedLookIsTheSlidersBackground)
{
    SliderAndText composite;
    composite.setColours(RGB(50, 60, 70), keep, keep, keep, keep, keep);
    create(composite, RECT{10, 10, 130, 22});
    // The lock overrides the slider's background while the configured colour is kept beside it.
    // Unlocking must therefore show the colour set during the lock, not the one from before.
    composite.setLocked(true, RGB(200, 30, 30), true);
    EXPECT_TRUE(composite.slider().isBackgroundOverridden());
    EXPECT_EQ(composite.slider().currentBackground(), RGB(200, 30, 30));
    // While locked a new background colour waits.
    composite.setColours(RGB(80, 80, 80), keep, keep, keep, keep, keep);
    EXPECT_EQ(composite.slider().currentBackground(), RGB(200, 30, 30));
    composite.setLocked(false, RGB(200, 30, 30), true);
    EXPECT_EQ(composite.slider().currentBackground(), RGB(80, 80, 80));
}

TEST_F(SliderAndTextTest, TextAboveOrBelowRoundsTheSliderThicknessOnItsOwn)
{
    const float scale[2] = {1.5f, 1.5f};
    const RECT design{0, 0, 100, 20};
    for (int placement : {1, 5, 3, 7}) {
        SliderAndText composite;
        composite.setLayout(0, 7, -1, 20, 0, placement, 0, {}, true);
        RECT out{};
        // No window is created: the scaled size follows from the layout and the design rectangle
        // alone.
        composite.getScaledRect(out, scale, design);
        EXPECT_EQ(out.right, 150);
        // 7 x 1.5 and 13 x 1.5 round up separately; 20 x 1.5 is 30.
        EXPECT_EQ(out.bottom, placement == 1 || placement == 5 ? 31 : 30) << placement;
    }
}

TEST_F(SliderAndTextTest, ADialogItemOfTheClassGetsItsSliderWhenSubclassed)
{
    SliderAndText composite;
    // The window is made by class name, as a dialog template would do it, so the composite only
    // meets it in subclassWindow. For a child window the menu argument carries the control ID.
    const HWND item = CreateWindowExA(0, "Controls::SliderAndText", "", WS_CHILD | WS_VISIBLE, 10, 10, 120,
                                      12, parent.hwnd(), reinterpret_cast<HMENU>(UINT_PTR{kId}),
                                      GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(composite.subclassWindow(item));
    ASSERT_NE(composite.slider().hwnd(), nullptr);
    EXPECT_EQ(GetDlgCtrlID(composite.slider().hwnd()), 10);
    // With this style the system sends no WM_PARENTNOTIFY for the slider's creation, destruction
    // or button presses.
    EXPECT_NE(GetWindowLongPtrA(composite.slider().hwnd(), GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY, 0);
    EXPECT_TRUE(sameRect(sliderWindowRect(composite), RECT{0, 2, 100, 10}));
    // Destroying a window destroys its children too, and the slider object has to drop its handle
    // with it.
    composite.destroyWindow();
    EXPECT_EQ(composite.slider().hwnd(), nullptr);
}

TEST_F(SliderAndTextTest, ScreenshotsOfPlacementsAndLooksInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        // The composites are given a pointer to this provider, so it is declared before them and
        // destroyed after them in each round.
        SolidProvider background(t.colour(ThemeField::operatorGridTop));
        const int accent = t.integer(ThemeField::algorithmAccentIndex);
        struct Look
        {
            int orientation, placement, alignment, value;
            bool bDimmed, bLocked;
            RECT rect;
        };
        const std::vector<Look> looks = {
            {0, 3, 0, 90, false, false, {10, 10, 150, 24}},
            {0, 7, 2, -20, false, false, {10, 30, 150, 44}},
            {0, 1, 1, 40, false, false, {10, 50, 150, 76}},
            {0, 5, 1, 127, false, false, {10, 82, 150, 108}},
            {0, 3, 0, 60, true, false, {10, 114, 150, 128}},
            {0, 3, 0, 60, false, true, {10, 134, 150, 148}},
            {1, 3, 0, 100, false, false, {170, 10, 200, 110}},
            {1, 5, 1, 30, false, false, {210, 10, 240, 110}},
        };
        // Held by pointer, so a growing vector doesn't move the controls while their windows are
        // alive.
        std::vector<std::unique_ptr<SliderAndText>> composites;
        for (const Look& look : looks) {
            auto c = std::make_unique<SliderAndText>();
            c->setLayout(look.orientation, 8, -1, 24, 0, look.placement, look.alignment, {&background, 0x01},
                         true);
            c->setColours(t.colour(ThemeField::selectorFace), keep, keep, t.accent(accent, 1),
                          t.accent(accent, 3), t.colour(ThemeField::labelGradient));
            c->setRange({-64, 127}, 1.0f, 1, 4);
            c->setValue(look.value, false);
            c->setDimmed(look.bDimmed);
            if (look.bLocked)
                c->setLocked(true, t.colour(ThemeField::lockColour), false);
            create(*c, look.rect);
            composites.push_back(std::move(c));
        }
        const std::string name = "slider_and_text_theme" + std::to_string(theme);
        const guitest::Shot whole(parent.hwnd());
        EXPECT_FALSE(whole.save(name.c_str()).empty());
        std::vector<HWND> windows;
        for (const auto& c : composites)
            windows.push_back(c->hwnd());
        guitest::expectEachStandsOut(whole, parent.hwnd(), windows, guitest::screenOf(background.colour),
                                     0.15, name);
        if (theme == 0) {
            // The text rectangle shows the parent's background under the text.
            guitest::Shot shot(composites[0]->hwnd());
            // The first composite is 140 wide with 24 for the text, so its top right pixel lies
            // inside the text rectangle, 117 to 140.
            EXPECT_EQ(shot.at(shot.width - 1, 0), screenOf(background.colour));
        }
    }
}
