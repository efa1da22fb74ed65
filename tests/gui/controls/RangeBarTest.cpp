/*
 * Checks a bar with a low and a high end by sending it mouse and wheel messages and raw movements,
 * inside a parent window that records the clicks passed on to it. The fixture's create makes the
 * bar, and xOf turns a value into a pixel, so the tests can speak in values. Changes arrive as
 * reasons: 0 for a wheel turn, 1 for the first report of a gesture, 2 for later ones and 3 for its
 * end. Tests compare both the resulting ends and the exact list of reasons. The last test paints
 * bars in every theme and checks their pixels.
 */
#include "../ValueWidgetSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/values/RangeBar.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Controls::RangeBar;
using guitest::rawMove;
using guitest::screenOf;
using guitest::SolidProvider;

constexpr COLORREF keep = RangeBar::keepColour;

// Records the reasons of its changes.
class RecordingBar : public RangeBar
{
public:
    std::vector<int> reasons;
    // Nothing is passed on to the base class, and the order is kept, so a test can compare a whole
    // gesture at once.
    void valueChanged(int reason) override { reasons.push_back(reason); }
};

bool sameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

class RangeBarTest : public ::testing::Test
{
protected:
    // The first test to run starts GDI+ and it is left running; the check keeps later tests from
    // starting it again.
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    void TearDown() override { Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, true); }

    // 200 x 14 with 20-pixel texts: the bar runs from x 22 to 178, y 4 to 10.
    void create(RangeBar& bar, std::pair<int, int> range, int low, int high,
                RECT rect = RECT{10, 10, 210, 24})
    {
        bar.setup(20, 8, true, {});
        // The range comes before the ends, because setting a range pulls the ends inside it.
        bar.setRange(range);
        bar.setEnd(RangeBar::High, high);
        bar.setEnd(RangeBar::Low, low);
        // The high end is given both before and after the low one, so the pair comes out as asked
        // even if one end is held back by the other.
        bar.setEnd(RangeBar::High, high);
        ASSERT_TRUE(
            bar.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), 40));
    }
    // The first x whose value is v.
    static int xOf(const RangeBar& bar, int v)
    {
        // With 128 values on 156 pixels each value has a pixel of its own, but a range with more
        // values than pixels leaves some without. The search then records a non-fatal failure and
        // returns 0, which lies left of the bar.
        for (int x = bar.barRect().left; x < bar.barRect().right; ++x)
            if (bar.valueFromPoint(POINT{x, 6}) == v)
                return x;
        ADD_FAILURE() << "no point for " << v;
        return 0;
    }
    static void mouse(RangeBar& bar, UINT msg, WPARAM keys, int x)
    {
        bar.sendMessage(msg, keys, MAKELPARAM(x, 6));
    }
    static void wheel(RangeBar& bar, int x, int delta, WORD keys = 0)
    {
        // Wheel messages carry screen coordinates, unlike the button and move messages that mouse
        // sends.
        POINT p{x, 6};
        ClientToScreen(bar.hwnd(), &p);
        bar.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(p.x, p.y));
    }

    // The parent's window is made inside the host's, so the host must be declared first; it is
    // then also destroyed last.
    guitest::HostWindow host{400, 300};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
};

}  // namespace

TEST_F(RangeBarTest, TheLayoutSharesTheWidthBetweenTextsAndBar)
{
    RecordingBar bar;
    create(bar, {0, 127}, 20, 60);
    EXPECT_TRUE(sameRect(bar.lowTextRect(), RECT{0, 0, 20, 14}));
    EXPECT_TRUE(sameRect(bar.highTextRect(), RECT{180, 0, 200, 14}));
    EXPECT_TRUE(sameRect(bar.barRect(), RECT{22, 4, 178, 10}));
    // Lit from 20 to 60 of 127 over 156 pixels.
    const RECT lit = bar.litRect();
    // 20 * 156 / 127 = 24.6 rounds to 25, and 60 * 156 / 127 = 73.7 rounds to 74. Both are offsets
    // from the bar's left edge at 22.
    EXPECT_EQ(lit.left, 22 + 25);
    EXPECT_EQ(lit.right, 22 + 74);
    std::string texts[2];
    bar.getValueTexts(texts);
    EXPECT_EQ(texts[0], "20");
    EXPECT_EQ(texts[1], "60");
}

TEST_F(RangeBarTest, AdjacentEndsInANarrowBarStillLightOnePixel)
{
    RecordingBar bar;
    // At 100 pixels wide the bar keeps 56 between its texts. 500 and 501 of 1000 both round to
    // offset 28, so without a minimum the lit part would have no width.
    create(bar, {0, 1000}, 500, 501, RECT{10, 10, 110, 24});
    const RECT lit = bar.litRect();
    EXPECT_EQ(lit.right - lit.left, 1);
    bar.setEnd(RangeBar::High, 1000);
    // 999 and 1000 both round to the last offset, 56, where there is no room left to grow to the
    // right.
    bar.setEnd(RangeBar::Low, 999);
    const RECT end = bar.litRect();
    EXPECT_EQ(end.right, bar.barRect().right);  // at the far end it grows leftwards
    EXPECT_EQ(end.right - end.left, 1);
}

TEST_F(RangeBarTest, TheEndsNeverCrossAndARangePullsThemInside)
{
    RecordingBar bar;
    create(bar, {0, 127}, 20, 21);
    // The low end dragged right stops below the high end.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 10));
    EXPECT_EQ(bar.activeEnd(), RangeBar::Low);
    // The press has already put the low end at 10. The move asks for 60 but stops at 20, one below
    // the high end.
    mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, xOf(bar, 60));
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 60));
    EXPECT_EQ(bar.value(RangeBar::Low), 20);
    EXPECT_EQ(bar.reasons, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bar.activeEnd(), -1);
    // The high end dragged left stops above the low end.
    bar.reasons.clear();
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 100));
    EXPECT_EQ(bar.activeEnd(), RangeBar::High);
    // The mirror case: the press moved the high end to 100, and the move to 5 stops it at 21, one
    // above the low end.
    mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, xOf(bar, 5));
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 5));
    EXPECT_EQ(bar.value(RangeBar::High), 21);
    EXPECT_EQ(bar.reasons, (std::vector<int>{1, 2, 3}));

    struct Case
    {
        std::pair<int, int> range;
        int low, high;
    };
    // When the range cuts into the pair, one end goes to the limit and the other stays one step
    // away: 20 and 21 in 0..10 become 9 and 10. The reversed range 25..0 is accepted and changes
    // nothing. In a range of one value both ends share it, the one case here where they meet.
    for (const Case& c :
         {Case{{0, 10}, 9, 10}, Case{{50, 60}, 50, 51}, Case{{25, 0}, 20, 21}, Case{{30, 30}, 30, 30}}) {
        // The wide range comes back first, since the narrow one of the previous case would pull
        // the new ends inside it.
        bar.setRange({0, 127});
        bar.setEnd(RangeBar::Low, 20);
        bar.setEnd(RangeBar::High, 21);
        bar.setRange(c.range);
        EXPECT_EQ(bar.value(RangeBar::Low), c.low) << c.range.first << ".." << c.range.second;
        EXPECT_EQ(bar.value(RangeBar::High), c.high) << c.range.first << ".." << c.range.second;
    }
}

TEST_F(RangeBarTest, AClickMovesTheNearerEndAndTiesGoHigh)
{
    RecordingBar bar;
    create(bar, {0, 127}, 20, 40);
    // 30 is ten away from both ends, so this press is the tie. It reports 1 for the change and the
    // release 3; with no move between them there is no 2.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 30));
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 30));
    EXPECT_EQ(bar.value(RangeBar::Low), 20);
    EXPECT_EQ(bar.value(RangeBar::High), 30);
    EXPECT_EQ(bar.reasons, (std::vector<int>{1, 3}));
    // A press on the end itself changes nothing until the release, which always ends.
    bar.reasons.clear();
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 20));
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 20));
    EXPECT_EQ(bar.reasons, std::vector<int>{3});
}

TEST_F(RangeBarTest, APressOffTheBarGoesToTheParentAndStartsNothing)
{
    RecordingBar bar;
    create(bar, {0, 127}, 20, 40);
    // x 5 lies in the low end's text, which covers 0 to 20. The parent sees it as 15 because the
    // bar stands at x 10 inside it.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 5);
    ASSERT_EQ(parent.clicks.size(), 1u);
    EXPECT_EQ(parent.clicks[0].point.x, 15);
    EXPECT_FALSE(bar.isDragging());
    EXPECT_EQ(GetCapture(), nullptr);
    // Ctrl+Shift is the bound control's lock gesture: nothing here, not even a forward.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, xOf(bar, 60));
    // Still the one click from the press on the text, although this press was on the bar itself.
    EXPECT_EQ(parent.clicks.size(), 1u);
    EXPECT_FALSE(bar.isDragging());
    EXPECT_TRUE(bar.reasons.empty());
}

TEST_F(RangeBarTest, TheWheelNudgesTheEndNearerToThePointer)
{
    RecordingBar bar;
    create(bar, {0, 127}, 20, 40);
    struct Case
    {
        int pointerValue, delta;
        WORD keys;
        int low, high;
    };
    // A plain notch moves an end by 1; with Ctrl or the right button held it moves by 4. The
    // pointer at 31 is 9 from the high end and 11 from the low one, so 40 becomes 36. A negative
    // delta raises the value.
    for (const Case& c :
         {Case{10, -WHEEL_DELTA, 0, 21, 40}, Case{10, WHEEL_DELTA, 0, 19, 40},
          Case{90, -WHEEL_DELTA, MK_CONTROL, 20, 44}, Case{31, WHEEL_DELTA, MK_RBUTTON, 20, 36}}) {
        bar.setEnd(RangeBar::Low, 20);
        bar.setEnd(RangeBar::High, 40);
        bar.reasons.clear();
        wheel(bar, xOf(bar, c.pointerValue), c.delta, c.keys);
        EXPECT_EQ(bar.value(RangeBar::Low), c.low) << c.pointerValue;
        EXPECT_EQ(bar.value(RangeBar::High), c.high) << c.pointerValue;
        EXPECT_EQ(bar.reasons, std::vector<int>{0});
    }
    // Adjacent ends block each other: nothing changes, nothing is told.
    bar.setEnd(RangeBar::High, 21);
    bar.reasons.clear();
    wheel(bar, xOf(bar, 15), -WHEEL_DELTA);
    EXPECT_EQ(bar.value(RangeBar::Low), 20);
    EXPECT_TRUE(bar.reasons.empty());
}

TEST_F(RangeBarTest, AFineDragMovesTheActiveEndInRawSteps)
{
    RecordingBar bar;
    create(bar, {0, 15}, 3, 12);
    // Ctrl turns the press into a fine drag, which follows raw movement instead of the pointer's
    // position.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, xOf(bar, 4));
    ASSERT_TRUE(bar.isRawDragRunning());
    EXPECT_EQ(bar.dragState().axis, 0);
    // 156 / 16 * 3 + 1 = 30.25, cut to 30 pixels of travel per step.
    EXPECT_EQ(bar.dragState().fullStep, 30);  // 156 / 16 x 3 + 1
    EXPECT_EQ(bar.value(RangeBar::Low), 3);   // a fine press leaves the value
    // 65 pixels hold two whole steps of 30, from 3 to 5. The 100 back hold three, from 5 to 2,
    // whether or not the 5 pixels left over are counted.
    bar.onRawMouse(rawMove(65, 0));
    EXPECT_EQ(bar.value(RangeBar::Low), 5);
    bar.onRawMouse(rawMove(-100, 0));
    EXPECT_EQ(bar.value(RangeBar::Low), 2);
    mouse(bar, WM_LBUTTONUP, MK_CONTROL, xOf(bar, 4));
    EXPECT_FALSE(bar.isRawDragRunning());
    // Two movements give three reports: the first brings the 1 that opens the gesture as well as
    // its own 2.
    EXPECT_EQ(bar.reasons, (std::vector<int>{1, 2, 2, 3}));

    RecordingBar wide;
    create(wide, {0, 127}, 3, 12, RECT{10, 40, 210, 54});
    // Holding the right button starts a fine drag just as Ctrl does. With 128 values the step is
    // 156 / 128 * 3 + 1 = 4.66, cut to 4.
    mouse(wide, WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, xOf(wide, 100));
    EXPECT_EQ(wide.dragState().fullStep, 4);
    EXPECT_EQ(wide.activeEnd(), RangeBar::High);
    mouse(wide, WM_LBUTTONUP, MK_RBUTTON, 0);
    // Without any raw movement the gesture never opened, so its release reports no end either.
    EXPECT_TRUE(wide.reasons.empty());
}

TEST_F(RangeBarTest, TheMouseIsReleasedWhenTheGestureIsAbandoned)
{
    struct Case
    {
        const char* what;
        std::function<void(RangeBar&)> abandon;
    };
    const std::vector<Case> cases = {
        {"mode cancelled", [](RangeBar& b) { b.sendMessage(WM_CANCELMODE); }},
        {"capture taken", [&](RangeBar&) { SetCapture(parent.hwnd()); }},
        {"window destroyed", [](RangeBar& b) { b.destroyWindow(); }},
    };
    for (const Case& c : cases) {
        for (const WPARAM keys : {WPARAM{MK_LBUTTON}, WPARAM{MK_LBUTTON | MK_CONTROL}}) {
            RecordingBar bar;
            create(bar, {0, 127}, 20, 40);
            mouse(bar, WM_LBUTTONDOWN, keys, xOf(bar, 60));
            // A fine drag reports its end only once a movement has opened it. 12 pixels are three
            // steps of 4, enough to make the closing 3 due.
            if (keys != MK_LBUTTON)
                bar.onRawMouse(rawMove(12, 0));
            // Kept because the bar no longer has this window after the case that destroys it.
            const HWND window = bar.hwnd();
            ASSERT_EQ(GetCapture(), window);
            c.abandon(bar);
            EXPECT_NE(GetCapture(), window) << c.what;
            EXPECT_FALSE(bar.isDragging()) << c.what;
            EXPECT_FALSE(bar.isRawDragRunning()) << c.what;
            ASSERT_FALSE(bar.reasons.empty()) << c.what;
            EXPECT_EQ(bar.reasons.back(), 3) << c.what;
            // In the second case the parent holds the mouse now, and the next round must start
            // with nobody holding it.
            ReleaseCapture();
        }
    }
    // Leaving does not end a drag: the bar keeps the capture until the release.
    RecordingBar bar;
    create(bar, {0, 127}, 20, 40);
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 60));
    bar.sendMessage(WM_MOUSELEAVE);
    EXPECT_TRUE(bar.isDragging());
    // The release is 10 values further on with no move before it, so the 70 below shows that the
    // release position counts too.
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 70));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(bar.value(RangeBar::High), 70);
}

TEST_F(RangeBarTest, ScreenshotsInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        // The bars keep a pointer to this provider. Declared before them, it is destroyed after
        // them on each pass.
        SolidProvider background(t.colour(ThemeField::partRowCurrentGradient));
        const int accent = t.integer(ThemeField::accentIndex);
        struct Look
        {
            int low, high;
            bool bGlow, bHover, bLocked;
        };
        const std::vector<Look> looks = {{20, 60, true, false, false},
                                         {0, 127, true, true, false},
                                         {63, 64, true, false, false},
                                         {20, 100, false, false, false},
                                         {36, 84, true, false, true}};
        std::vector<std::unique_ptr<RangeBar>> bars;
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const Look& look = looks[i];
            // Held by pointer, so a bar's address stays the same while the vector grows.
            auto b = std::make_unique<RangeBar>();
            b->setColours(t.colour(ThemeField::selectorFace), keep, t.accent(accent, 2), t.accent(accent, 2),
                          t.colour(ThemeField::labelTextColour));
            if (look.bLocked)
                b->setBackgroundOverride(true, t.colour(ThemeField::lockColour));
            b->setup(24, 8, look.bGlow, {&background, 0x01});
            b->setRange({0, 127});
            // The high end goes first to make room: a low end of 63 needs the high one above it.
            b->setEnd(RangeBar::High, look.high);
            b->setEnd(RangeBar::Low, look.low);
            // Bars 14 pixels high at a pitch of 20 leave 6 pixels of the parent between them, so
            // neighbours do not touch in the picture.
            const int top = 10 + 20 * static_cast<int>(i);
            ASSERT_TRUE(b->createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, top, 210, top + 14},
                                    parent.hwnd(), 40));
            if (look.bHover)
                mouse(*b, WM_MOUSEMOVE, 0, 100);
            bars.push_back(std::move(b));
        }
        const std::string name = "range_bar_theme" + std::to_string(theme);
        // Taken from the parent, so that one picture holds all five looks and the background they
        // are compared with.
        const guitest::Shot whole(parent.hwnd());
        EXPECT_FALSE(whole.save(name.c_str()).empty());
        std::vector<HWND> windows;
        for (const auto& b : bars)
            windows.push_back(b->hwnd());
        guitest::expectEachStandsOut(whole, parent.hwnd(), windows, screenOf(background.colour), 0.2, name);
        if (theme == 0) {
            // The pixel in the middle of the lit part can be compared exactly only where the
            // colour is flat, hence the look without glow.
            guitest::Shot shot(bars[3]->hwnd());  // no glow: the lit segment is solid
            const RECT lit = bars[3]->litRect();
            EXPECT_EQ(shot.at((lit.left + lit.right) / 2, 6), screenOf(t.accent(accent, 2)));
            EXPECT_EQ(shot.at(2, 1), screenOf(background.colour));  // the parent's background under the text
        }
        // Ends the hover that the synthetic move began before the bars are destroyed.
        for (auto& b : bars)
            b->sendMessage(WM_MOUSELEAVE);
    }
}
