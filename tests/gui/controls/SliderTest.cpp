/*
 * Tests the slider control on its own, from value arithmetic to mouse gestures and painting. A
 * fixture places it under a parent that records clicks and notification reasons, and the tests
 * send mouse, wheel and timer messages directly, so each step is synchronous. Ordinary drags map
 * the pointer position to a value; fine drags feed relative raw movement through a step size and a
 * remainder. Both share the mouse capture and the begin, change and end notifications, so much of
 * the checking concerns the order of those reasons. A few tests inject real input or compare
 * screen pixels.
 */
#include "../ValueWidgetSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/values/Slider.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Controls::Slider;
using Mode = Slider::Mode;
using guitest::rawMove;
using guitest::screenOf;

constexpr UINT kId = 7;
constexpr WPARAM kFine = MK_LBUTTON | MK_CONTROL;

// Compares the low three bytes one by one and allows each to differ by up to 6; the top byte is
// ignored. The casts to int matter, because an unsigned difference would wrap round.
bool closeTo(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6)
            return false;
    return true;
}

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    // The wheel direction is set by a free function, not on a slider, so it outlives the test that
    // changed it. Restoring it here also covers a test that stopped at a failed assertion.
    void TearDown() override { Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, true); }

    // 102 x 12 at (10, 10): a 100-pixel track from x 1 to 100 inside a one-pixel frame.
    void create(Slider& s, std::pair<int, int> range, RECT rect = RECT{10, 10, 112, 22})
    {
        // Sets the range with steps of 1 and 4 before creating the window. A test that needs other
        // steps or another exponent has to call setRange again afterwards.
        s.setRange(range, 1.0f, 1, 4);
        ASSERT_TRUE(
            s.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), kId));
    }
    // The coordinates are relative to the slider's client area. Sending returns after the slider
    // has handled the message, so the result can be checked on the next line.
    static LRESULT mouse(Slider& s, UINT msg, WPARAM keys, int x, int y = 5)
    {
        return s.sendMessage(msg, keys, MAKELPARAM(x, y));
    }
    static LRESULT wheel(Slider& s, int delta, WORD keys = 0)
    {
        // The low word carries the keys and the high word the signed wheel movement.
        return s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(0, 0));
    }

    guitest::HostWindow host{400, 300};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
};

}  // namespace

TEST_F(SliderTest, TheRangeSetsTheModeAndEveryStoreClamps)
{
    struct Case
    {
        std::pair<int, int> range;
        Mode mode;
        std::int16_t min, max;
    };
    Slider s;
    // The order of the bounds doesn't matter: {5, 4} becomes 4..5. Two values alone don't make a
    // two-position slider, since {-1, 0} stays linear.
    for (const Case& c : {Case{{0, 1}, Mode::TwoPosition, 0, 1}, Case{{5, 4}, Mode::TwoPosition, 4, 5},
                          Case{{-64, 63}, Mode::Bipolar, -64, 63}, Case{{0, 127}, Mode::Linear, 0, 127},
                          Case{{-1, 0}, Mode::Linear, -1, 0}, Case{{-10, -2}, Mode::Linear, -10, -2}}) {
        // The wide range allows a value of 1000, above the maximum of each case, so the following
        // setRange has to pull it down.
        s.setRange({-1000, 1000}, 1.0f, 1, 4);
        s.setValue(1000, false);
        s.setRange(c.range, 1.0f, 1, 4);
        EXPECT_EQ(s.mode(), c.mode) << c.range.first << ".." << c.range.second;
        EXPECT_EQ(s.minimum(), c.min);
        EXPECT_EQ(s.maximum(), c.max);
        EXPECT_EQ(s.getValue(), c.max);  // pulled inside without a notification
    }
    s.setRange({-64, 63}, 1.0f, 1, 4);
    struct Norm
    {
        float x;
        std::int16_t v;
        float back;
    };
    // A bipolar slider scales its halves separately around zero at 0.5: 64 units below and 63
    // above. 0.75 is half of 63, 31.5, stored as 32, which reads back as 0.5 + 32 / 63 / 2 =
    // 0.753968. Input above 1 is clamped.
    for (const Norm& n : {Norm{0.0f, -64, 0.0f}, Norm{0.5f, 0, 0.5f}, Norm{1.0f, 63, 1.0f},
                          Norm{0.25f, -32, 0.25f}, Norm{0.75f, 32, 0.753968f}, Norm{2.0f, 63, 1.0f}}) {
        s.setNormValue(n.x, false);
        EXPECT_EQ(s.getValue(), n.v) << n.x;
        EXPECT_NEAR(s.getNormValue(), n.back, 1e-5f);
    }
    s.setRange({0, 127}, 1.0f, 1, 4);
    s.setNormValue(1.0f, false);
    EXPECT_EQ(s.getValue(), 127);
    // A linear range scales in one piece: 0.5 x 127 = 63.5 is rounded to 64.
    s.setNormValue(0.5f, false);
    EXPECT_EQ(s.getValue(), 64);
    EXPECT_TRUE(parent.reasons.empty());  // setters never notify
}

TEST_F(SliderTest, PointsMapToValuesByModeCurveAndSnapping)
{
    Slider s;
    create(s, {0, 1});
    struct Case
    {
        std::pair<int, int> range;
        std::int16_t smallStep;
        float exponent;
        int x;
        int expected;
    };
    // Track x 1..100: f = (x - 1) / 99.
    // Range 0..48: v = trunc(49 f), away from every boundary.
    for (const Case& c :
         {Case{{0, 1}, 1, 1.0f, 50, 0}, Case{{0, 1}, 1, 1.0f, 51, 1}, Case{{0, 1}, 1, 1.0f, -20, 0},
          Case{{-64, 63}, 1, 1.0f, 1, -64}, Case{{-64, 63}, 1, 1.0f, 100, 63},
          Case{{-64, 63}, 1, 1.0f, 51, 0}, Case{{0, 48}, 1, 1.0f, 26, 12}, Case{{0, 48}, 5, 1.0f, 26, 10},
          Case{{0, 48}, 5, 1.0f, 28, 15}, Case{{0, 48}, 5, 1.0f, 100, 48}, Case{{0, 48}, 1, 2.0f, 60, 17}}) {
        s.setRange(c.range, c.exponent, c.smallStep, 4);
        EXPECT_EQ(s.valueFromPoint(POINT{c.x, 5}), c.expected)
            << c.range.first << ".." << c.range.second << " x " << c.x;
    }
    // Vertical: the value grows upwards.
    Slider v;
    // The orientation is set before creation. The window is 102 high, so the track runs from y 1
    // at the top to y 100 at the bottom.
    v.setup(1, true, {}, true);
    create(v, {0, 98}, RECT{150, 10, 162, 112});
    EXPECT_EQ(v.valueFromPoint(POINT{5, 100}), 0);
    EXPECT_EQ(v.valueFromPoint(POINT{5, 1}), 98);
}

TEST_F(SliderTest, APointerGestureReportsBeginChangesAndEnd)
{
    Slider s;
    create(s, {0, 48});
    struct Step
    {
        UINT msg;
        int x;
        // Reason 1 begins a gesture, 2 reports a change and 3 ends it. Because the list is cleared
        // before each message, it holds what that one message caused.
        std::vector<int> reasons;
    };
    auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            parent.reasons.clear();
            // A button-up message carries the keys still held after the release, so the left
            // button is no longer among them.
            mouse(s, step.msg, step.msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, step.x);
            EXPECT_EQ(parent.reasons, step.reasons) << "message " << step.msg << " at " << step.x;
        }
    };
    // A press that changes the value begins at once; a release always ends, changed or not.
    run({{WM_LBUTTONDOWN, 11, {1}},
         {WM_MOUSEMOVE, 21, {2}},
         {WM_MOUSEMOVE, 21, {}},
         {WM_MOUSEMOVE, 31, {2}},
         {WM_LBUTTONUP, 31, {3}}});
    EXPECT_EQ(s.getValue(), 14);
    EXPECT_EQ(GetCapture(), nullptr);
    // A press on the current value sends nothing; the first change begins the gesture.
    run({{WM_LBUTTONDOWN, 31, {}}, {WM_MOUSEMOVE, 41, {1, 2}}, {WM_LBUTTONUP, 41, {3}}});
    run({{WM_LBUTTONDOWN, 41, {}}, {WM_LBUTTONUP, 41, {3}}});
    // Moves without a press are not a gesture.
    run({{WM_MOUSEMOVE, 80, {}}, {WM_LBUTTONUP, 80, {}}});
    // The value is still the one from x 41, so neither the move to 80 nor the stray release
    // touched it.
    EXPECT_EQ(s.getValue(), 19);
    for (const auto& n : parent.notifications)
        EXPECT_EQ(n, (guitest::RecordingParent::Notification{kId, 1, s.hwnd()}));
}

TEST_F(SliderTest, ButtonDownsReachTheParentAndCtrlShiftDoesNothingElse)
{
    Slider s;
    create(s, {0, 98});
    // The slider sits at (10, 10) in the parent, so the press at (60, 5) must arrive as (70, 15).
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 60);
    ASSERT_EQ(parent.clicks.size(), 1u);
    EXPECT_EQ(parent.clicks[0].point.x, 70);  // in the parent's coordinates
    EXPECT_EQ(parent.clicks[0].point.y, 15);
    EXPECT_EQ(parent.clicks[0].keys, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(s.getValue(), 0);
    EXPECT_TRUE(parent.reasons.empty());

    mouse(s, WM_MBUTTONDOWN, MK_MBUTTON, 20);
    mouse(s, WM_RBUTTONDOWN, MK_RBUTTON, 20);
    EXPECT_EQ(parent.clicks.size(), 3u);
    // The right button during a left drag is the fine modifier, not a click.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, 20);
    mouse(s, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 20);
    // Three clicks came before, and the left press that starts the drag is the fourth. The right
    // press during the drag must not add a fifth.
    EXPECT_EQ(parent.clicks.size(), 4u);
    mouse(s, WM_LBUTTONUP, 0, 20);
}

TEST_F(SliderTest, TheWheelStepsOncePerMessageInThePreferredDirection)
{
    Slider s;
    create(s, {0, 20});
    // Replaces the steps from create: 2 for a plain wheel message, 5 with Ctrl or the right button
    // held.
    s.setRange({0, 20}, 1.0f, 2, 5);
    s.setValue(10, false);
    struct Case
    {
        int delta;
        WORD keys;
        bool bDownPositive;
        int expected;
    };
    // Only the sign of the movement counts, so three notches in one message still move by one
    // step, from 10 to 12.
    for (const Case& c : {Case{-WHEEL_DELTA, 0, true, 12}, Case{-3 * WHEEL_DELTA, 0, true, 12},
                          Case{WHEEL_DELTA, 0, true, 8}, Case{WHEEL_DELTA, MK_CONTROL, true, 5},
                          Case{-WHEEL_DELTA, MK_RBUTTON, true, 15}, Case{WHEEL_DELTA, 0, false, 12}}) {
        Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, c.bDownPositive);
        s.setValue(10, false);
        parent.reasons.clear();
        EXPECT_EQ(wheel(s, c.delta, c.keys), TRUE);
        EXPECT_EQ(s.getValue(), c.expected) << c.delta << " keys " << c.keys;
        EXPECT_EQ(parent.reasons, std::vector<int>{0});
    }
    Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, true);
    s.setValue(20, false);
    parent.reasons.clear();
    // The slider answers TRUE even at its limit, so the message counts as handled although the
    // value can't move.
    EXPECT_EQ(wheel(s, -WHEEL_DELTA), TRUE);  // at max: no change, nothing sent
    EXPECT_EQ(s.getValue(), 20);
    EXPECT_TRUE(parent.reasons.empty());
}

TEST_F(SliderTest, AFineDragStepsByTheTrackLengthAndTheRange)
{
    struct Case
    {
        std::pair<int, int> range;
        // Raw units needed for one value step. The fewer values the range has, the more movement
        // each takes: 151 for two values, 13 for 25, and 4 for 128.
        int fullStep;
    };
    for (const Case& c : {Case{{0, 127}, 4}, Case{{0, 1}, 151}, Case{{0, 24}, 13}, Case{{-64, 63}, 4}}) {
        Slider s;
        create(s, c.range);
        mouse(s, WM_LBUTTONDOWN, kFine, 50);
        EXPECT_TRUE(s.isRawDragRunning());
        EXPECT_EQ(s.dragState().fullStep, c.fullStep) << c.range.second;
        // Integer division: 13 gives a fast step of 6 and 151 gives 75.
        EXPECT_EQ(s.dragState().fastStep, c.fullStep / 2);
        EXPECT_NE(s.dragState().timerId, 0u);
        EXPECT_TRUE(parent.reasons.empty());  // a fine press leaves the value
        // Ctrl is still held here, so it is the button release alone that stops the raw drag.
        mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
        EXPECT_FALSE(s.isRawDragRunning());
    }
}

TEST_F(SliderTest, RawMovementTurnsIntoStepsThatAdaptToTheSpeed)
{
    Slider s;
    create(s, {0, 1000});
    mouse(s, WM_LBUTTONDOWN, kFine, 50);
    ASSERT_EQ(s.dragState().fullStep, 4);
    const UINT_PTR timer = s.dragState().timerId;
    // The speed timer is driven by hand, so a measuring period ends exactly where the table says
    // and not after real time has passed.
    auto tick = [&] { s.sendMessage(WM_TIMER, timer, 0); };
    struct Step
    {
        int dx;  // 0: a speed tick
        int valueDelta;
        int currentStep;
    };
    // Full step 4, fast step 2: two busy periods in a row set the step by the speed (250 units in
    // a period or more: the fast step); a quiet one relaxes it by one unit.
    const std::vector<Step> steps = {
        {3, 0, 4},                 // first movement: the full step, 3 left over
        {1, 1, 4},                 // 4 in total
        {150, 37, 4},              // 148 used, 2 left over
        {0, 0, 4},                 // the first period alone does not adapt
        {130, 33, 4},              // 132
        {0, 0, 3},                 // 4 - 2 x 0.52 = 2.96
        {250, 83, 3},              // 249 used, 1 left over
        {0, 0, 2},                 // the fast step
        {4, 2, 2},                 // 5: two steps, 1 left over
        {0, 0, 4},                 // 4 - 2 x 0.016
        {0, 0, 4},    {-3, 0, 4},  // a turn takes the full step again: 1 - 3 = -2 left over
        {-2, -1, 4},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int before = s.getValue();
        if (steps[i].dx == 0)
            tick();
        else
            s.onRawMouse(rawMove(steps[i].dx, 17));
        EXPECT_EQ(s.getValue() - before, steps[i].valueDelta) << "step " << i;
        EXPECT_EQ(s.dragState().currentStep, steps[i].currentStep) << "step " << i;
    }
    // The Y movement never counted for a horizontal slider; the parent saw one begin and changes.
    ASSERT_FALSE(parent.reasons.empty());
    EXPECT_EQ(parent.reasons.front(), 1);
    // Many changes from one fine drag belong to a single gesture, so the begin may be counted once
    // only.
    EXPECT_EQ(std::count(parent.reasons.begin(), parent.reasons.end(), 1), 1);
    mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
    EXPECT_EQ(parent.reasons.back(), 3);
}

TEST_F(SliderTest, AFineDragOnAVerticalSliderRisesWhenTheMouseMovesUp)
{
    Slider s;
    s.setup(1, true, {}, true);
    create(s, {0, 127}, RECT{10, 10, 22, 112});
    s.setValue(50, false);
    // The right button together with the left starts a fine drag just as Ctrl does.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 5, 50);
    EXPECT_EQ(s.dragState().axis, 1);
    // Upward movement is negative in Y but raises the value: -8 at four units a step gives +2,
    // from 50 to 52. Moving down by 12 then takes 3 away, and the 40 in X is ignored.
    s.onRawMouse(rawMove(40, -8));
    EXPECT_EQ(s.getValue(), 52);
    s.onRawMouse(rawMove(0, 12));
    EXPECT_EQ(s.getValue(), 49);
}

TEST_F(SliderTest, ReleasingCtrlSwitchesToThePointerAndClosesTheFineGesture)
{
    Slider s;
    create(s, {0, 48});
    mouse(s, WM_LBUTTONDOWN, kFine, 50);
    EXPECT_TRUE(parent.reasons.empty());
    ASSERT_EQ(s.dragState().fullStep, 7);
    // Two full steps of 7 raise the value from 0 to 2, and the first change sends the begin along
    // with it.
    s.onRawMouse(rawMove(14, 0));
    EXPECT_EQ(parent.reasons, (std::vector<int>{1, 2}));
    // Ctrl released: the fine gesture ends for the host, the pointer one begins anew.
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, 61);
    EXPECT_FALSE(s.isRawDragRunning());
    EXPECT_EQ(s.getValue(), 29);
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, 71);
    mouse(s, WM_LBUTTONUP, 0, 71);
    EXPECT_EQ(parent.reasons, (std::vector<int>{1, 2, 3, 1, 2, 2, 3}));

    // A fine drag that changed nothing ends without a word.
    parent.reasons.clear();
    mouse(s, WM_LBUTTONDOWN, kFine, 50);
    // Two units are less than the full step of 7, so no gesture was ever opened for the host and
    // the release has none to close.
    s.onRawMouse(rawMove(2, 0));
    mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
    EXPECT_TRUE(parent.reasons.empty());
    EXPECT_EQ(s.getValue(), 34);
}

TEST_F(SliderTest, TheMouseIsReleasedWhenTheGestureIsAbandoned)
{
    struct Case
    {
        const char* what;
        std::function<void(Slider&)> abandon;
    };
    // Each entry takes the mouse away in a different way. The slider has to stop the drag and
    // close the host's gesture in each case, for a pointer drag as well as a fine one.
    const std::vector<Case> cases = {
        {"pointer leaves", [](Slider& s) { s.sendMessage(WM_MOUSELEAVE); }},
        {"mode cancelled", [](Slider& s) { s.sendMessage(WM_CANCELMODE); }},
        {"capture taken", [&](Slider&) { SetCapture(parent.hwnd()); }},
        {"window destroyed", [](Slider& s) { s.destroyWindow(); }},
    };
    for (const Case& c : cases) {
        for (const WPARAM keys : {WPARAM{MK_LBUTTON}, kFine}) {
            Slider s;
            create(s, {0, 98});
            parent.reasons.clear();
            mouse(s, WM_LBUTTONDOWN, keys, 30);
            // A fine press alone doesn't change the value. Without this movement no gesture would
            // be open, and the check of the last reason below would read an empty list.
            if (keys == kFine)
                s.onRawMouse(rawMove(12, 0));
            // The handle is kept because destroying the window clears it in the slider, and the
            // capture is compared with it afterwards.
            const HWND window = s.hwnd();
            ASSERT_EQ(GetCapture(), window);
            c.abandon(s);
            // The test is for a different window and not for null, since in one case the parent
            // now holds the capture.
            EXPECT_NE(GetCapture(), window) << c.what;
            EXPECT_FALSE(s.isDragging()) << c.what;
            EXPECT_FALSE(s.isRawDragRunning()) << c.what;
            // The host's edit gesture is closed too.
            EXPECT_EQ(parent.reasons.back(), 3) << c.what << (keys == kFine ? " (fine)" : "");
            // Gives up the capture the parent may hold, so that the next case starts without one.
            ReleaseCapture();
        }
    }
}

TEST_F(SliderTest, EscapeAbandonsTheDrag)
{
    Slider s;
    create(s, {0, 48});
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, 30);
    guitest::sendKey(VK_ESCAPE, true);
    // The injected key takes a moment to arrive. The drag must not go on before the key state
    // reports Escape as down, or the next move would count as ordinary.
    ASSERT_TRUE(guitest::pumpUntil([] { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }));
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, 60);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(s.isDragging());
    // The move to 60 would have given 29. Escape drops that move but keeps the 14 from the press
    // at x 30; it doesn't restore the value from before the drag.
    EXPECT_EQ(s.getValue(), 14);
    EXPECT_EQ(parent.reasons, (std::vector<int>{1, 3}));

    // And a fine drag at its next speed tick.
    parent.reasons.clear();
    mouse(s, WM_LBUTTONDOWN, kFine, 30);
    // A fine drag may see no pointer moves at all, so Escape has to take effect at the timer tick
    // as well.
    s.sendMessage(WM_TIMER, s.dragState().timerId, 0);
    EXPECT_FALSE(s.isRawDragRunning());
    EXPECT_EQ(GetCapture(), nullptr);
    // The key is released system-wide and the test waits for it, as a key left down would abandon
    // the drags of later tests too.
    guitest::sendKey(VK_ESCAPE, false);
    guitest::pumpUntil([] { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0; });
}

TEST_F(SliderTest, RawInputFromTheSystemReachesTheSlider)
{
    Slider s;
    create(s, {0, 1000});
    // By default the system delivers raw input to the foreground application only, so the window
    // is brought to the front before the drag registers for it.
    SetForegroundWindow(GetAncestor(parent.hwnd(), GA_ROOT));
    guitest::pump();
    mouse(s, WM_LBUTTONDOWN, kFine, 50);
    ASSERT_TRUE(s.dragState().rawRegistered);
    guitest::sendMouse(MOUSEEVENTF_MOVE, 40, 0);
    // Only the raw input is handed over: the pointer's own messages would carry Wine's view of
    // the modifier keys, not the test's.
    const bool bMoved = guitest::pumpUntil([&] {
        MSG msg;
        // The filter takes WM_INPUT messages alone and leaves the others queued; the pump after
        // the release handles them, when no drag is running any more.
        while (PeekMessageA(&msg, s.hwnd(), WM_INPUT, WM_INPUT, PM_REMOVE))
            DispatchMessageA(&msg);
        return s.getValue() > 0;
    });
    mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
    guitest::pump();
    EXPECT_TRUE(bMoved);
    EXPECT_GE(s.getValue(), 10);  // 40 raw units at four a step
    EXPECT_EQ(parent.reasons.front(), 1);
    EXPECT_EQ(parent.reasons.back(), 3);
}

TEST_F(SliderTest, ScreenshotsOfEveryModeStateAndTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const COLORREF accent = t.accent(t.integer(ThemeField::algorithmAccentIndex), 1);
        const COLORREF accentPale = t.accent(t.integer(ThemeField::algorithmAccentIndex), 3);
        struct Look
        {
            std::pair<int, int> range;
            int value;
            int orientation;
            bool bGlow;
            bool bDimmed;
            bool bLocked;
            bool bHover;
        };
        // The order matters: the nine horizontal looks come first because the placement below
        // counts columns from index 9, and the pixel checks pick entries 0, 1 and 7.
        const std::vector<Look> looks = {
            {{0, 127}, 90, 0, true, false, false, false},   {{0, 127}, 90, 0, false, false, false, true},
            {{-64, 63}, -40, 0, true, false, false, false}, {{-64, 63}, 0, 0, true, false, false, false},
            {{-64, 63}, 50, 0, true, false, false, false},  {{0, 1}, 1, 0, true, false, false, false},
            {{0, 1}, 0, 0, true, false, false, false},      {{0, 127}, 60, 0, true, true, false, false},
            {{0, 127}, 60, 0, true, false, true, false},    {{0, 127}, 100, 1, true, false, false, false},
            {{-64, 63}, -30, 1, true, false, false, false}, {{0, 1}, 1, 1, false, false, false, false},
        };
        std::vector<std::unique_ptr<Slider>> sliders;
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const Look& look = looks[i];
            auto s = std::make_unique<Slider>();
            s->setup(look.orientation, look.bGlow, {}, true);
            s->setColours(t.colour(ThemeField::selectorFace), Slider::keepColour, accent, accentPale);
            s->setRange(look.range, 1.0f, 1, 4);
            s->setValue(look.value, false);
            s->setDimmed(look.bDimmed);
            if (look.bLocked)
                s->setBackgroundOverride(true, t.colour(ThemeField::lockColour));
            const int row = static_cast<int>(i);
            // Horizontal sliders stack 16 pixels apart; vertical ones stand side by side, 20
            // apart, from x 150.
            const RECT r = look.orientation == 0 ? RECT{10, 10 + 16 * row, 130, 22 + 16 * row}
                                                 : RECT{150 + 20 * (row - 9), 10, 162 + 20 * (row - 9), 130};
            create(*s, look.range, r);
            s->setValue(look.value, false);
            // A move without a button puts the slider into its hover look and starts no gesture.
            if (look.bHover)
                mouse(*s, WM_MOUSEMOVE, 0, 3);
            sliders.push_back(std::move(s));
        }
        const std::string name = "slider_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        std::vector<HWND> windows;
        for (const auto& s : sliders)
            windows.push_back(s->hwnd());
        // The sliders start at (10, 10), so the pixel at the origin shows the parent's plain
        // background.
        guitest::expectEachStandsOut(shot, parent.hwnd(), windows, shot.at(0, 0), 0.2, name);
        // The pixel positions below are fixed numbers, so they hold only when nothing is scaled.
        if (theme == 0 && guitest::atDesignScale()) {
            // The bar's value end carries the bright colour; a dimmed bar is one solid dimmed colour.
            // Without glow, 90 of 127 on a 118-pixel track: the bar ends at x 84.
            guitest::Shot shot(sliders[1]->hwnd());
            // 90 / 127 x 118 = 83.6, so x 83 is the bar's last pixel and x 1 its first. The two
            // ends are compared with a tolerance, the flat areas exactly.
            EXPECT_TRUE(closeTo(shot.at(83, 5), screenOf(accentPale))) << std::hex << shot.at(83, 5);
            EXPECT_TRUE(closeTo(shot.at(1, 5), screenOf(accent))) << std::hex << shot.at(1, 5);
            EXPECT_EQ(shot.at(100, 5), screenOf(sliders[1]->trackHighlight()));  // hovered track
            // With glow the bar's edge spills one pixel into the track.
            guitest::Shot glow(sliders[0]->hwnd());
            EXPECT_NE(glow.at(84, 5), screenOf(0x202020));
            EXPECT_EQ(glow.at(110, 5), screenOf(0x202020));
            // At 60 of 127 the bar reaches about x 56, so both probes lie inside it and have to
            // show the same colour.
            guitest::Shot dimmed(sliders[7]->hwnd());
            EXPECT_EQ(dimmed.at(20, 5), screenOf(Slider::dimmedColour(accent)));
            EXPECT_EQ(dimmed.at(50, 5), screenOf(Slider::dimmedColour(accent)));
        }
        for (auto& s : sliders)
            s->sendMessage(WM_MOUSELEAVE);
    }
}
