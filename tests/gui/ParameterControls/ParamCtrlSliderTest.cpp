/*
 * Exercises sliders and range bars bound to parameters, following a value both ways. User gestures
 * enter as window messages, change the parameter, and are then checked in two logs: the calls a
 * recording host bridge heard and the notifications the parent window received. Host changes enter
 * through the parameter and must show in the control without appearing in either log. The fixture
 * owns the windows, the parameters and the bridge, while each test creates its controls locally,
 * so they are destroyed before the parameters they are bound to.
 */
#include "../ValueWidgetSupport.h"

#include "../../plugin/RecordingHostBridge.h"
#include "ParameterControls/ParamCtrlRangeBar.h"
#include "ParameterControls/ParamCtrlSlider.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterIntRange.h"
#include "Parameters/RootGroupParam.h"
#include "controls/colour/ColourThemes.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using Controls::RangeBar;
using Controls::Slider;

constexpr COLORREF keep = Controls::SliderAndText::keepColour;

std::string levelText(float v, int style)
{
    // Adding 0.5 before the cut rounds to the nearest percent: 0.5 gives 50.5 and so "50%". The
    // prefix makes the second form distinguishable from the first in the hover test.
    return (style == 1 ? "form2 " : "") + std::to_string(static_cast<int>(v * 100.0f + 0.5f)) + "%";
}

class Root : public RootGroupParam
{
public:
    Root() : RootGroupParam(nullptr, "Synth", {&key, &lowKey, &highKey, &level, &unranged})
    {
        // Numbers the parameters in list order from 0, so in the host log the key is 0 and the
        // high key is 2.
        assignHostIndices(0);
    }

    // Normalised values are the number divided by 127, so the host sends 100 as 100/127 and hears
    // 40 as about 0.31.
    IntRangeParam key{this, "Key", {.init = 64, .min = 0, .max = 127}};
    IntRangeParam lowKey{this, "Low", {.init = 10, .min = 0, .max = 127}};
    IntRangeParam highKey{this, "High", {.init = 20, .min = 0, .max = 127}};
    ParameterFloatPos level{
        this, "Level", {.init = 0.5f, .displayMin = 0, .displayMax = 100, .pTextFn = &levelText}};
    // Both ends of the display range are 0, which leaves a control no scale for turning a point
    // into a value.
    ParameterFloatPos unranged{this, "Unranged", {.init = 0.5f, .displayMin = 0, .displayMax = 0}};
};

std::size_t count(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

class BoundValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GDI+ is started only if an earlier test has not already done so.
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // The log outlives a single test, so it is emptied before each.
        recordedHostCalls().clear();
        // Only the three integer parameters report to the bridge. A test that needs to show that
        // another one stays silent must add the bridge itself, or an empty log would prove
        // nothing.
        for (ParameterBase* p :
             {static_cast<ParameterBase*>(&root.key), static_cast<ParameterBase*>(&root.lowKey),
              static_cast<ParameterBase*>(&root.highKey)})
            p->addListener(&bridge);
    }
    void TearDown() override
    {
        for (ParameterBase* p :
             {static_cast<ParameterBase*>(&root.key), static_cast<ParameterBase*>(&root.lowKey),
              static_cast<ParameterBase*>(&root.highKey)})
            p->removeListener(&bridge);
    }
    template <typename C> void create(C& control, RECT rect, UINT id = 50)
    {
        // The assertion leaves only this helper, not the calling test. The default id of 50 is the
        // one the gesture test expects in the parent's notification.
        ASSERT_TRUE(control.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect),
                                     parent.hwnd(), id));
    }
    static std::string shownText(Controls::SliderAndText& c)
    {
        std::string s;
        c.getValueText(s);
        return s;
    }
    // The first x of a slider whose value is v.
    static int xOf(const Slider& s, int v)
    {
        // Asking the control itself keeps the tests independent of its scale and margins. If no
        // point gives v, the test is marked as failed but goes on with x = 0.
        for (int x = 0; x < 200; ++x)
            if (s.valueFromPoint(POINT{x, 4}) == v)
                return x;
        ADD_FAILURE() << "no point for " << v;
        return 0;
    }
    static int xOf(const RangeBar& b, int v)
    {
        // Searches only inside the bar, whose left edge need not be at 0.
        for (int x = b.barRect().left; x < b.barRect().right; ++x)
            if (b.valueFromPoint(POINT{x, 6}) == v)
                return x;
        ADD_FAILURE() << "no point for " << v;
        return 0;
    }
    static void mouse(ui::Wnd& w, UINT msg, WPARAM keys, int x, int y = 4)
    {
        w.sendMessage(msg, keys, MAKELPARAM(x, y));
    }

    // The parameters are destroyed before the bridge, and both before the windows.
    guitest::HostWindow host{400, 300};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
    RecordingHostBridge bridge;
    Root root;
};

}  // namespace

TEST_F(BoundValueTest, TheSliderTakesItsParametersRangeAndText)
{
    ParamCtrlSlider control;
    control.attach(&root.level);
    create(control, RECT{10, 10, 150, 24});
    EXPECT_EQ(control.slider().minimum(), 0);
    EXPECT_EQ(control.slider().maximum(), 100);
    // The initial 0.5 lies halfway along the display range of 0 to 100, hence 50.
    EXPECT_EQ(control.slider().getValue(), 50);
    EXPECT_EQ(shownText(control), "50%");

    ParamCtrlSlider unbound;
    create(unbound, RECT{10, 30, 150, 44});
    // Without a parameter the control keeps the range and value it is given and makes its own text
    // from the number.
    unbound.setRange({-20, 20}, 1.0f, 1, 4);
    unbound.setValue(-7, false);
    EXPECT_EQ(shownText(unbound), "-7");
    EXPECT_EQ(unbound.sendMessage(WM_PARAM_UPDATE, 4), TRUE);  // no parameter: nothing to show
    EXPECT_EQ(unbound.slider().getValue(), -7);
}

TEST_F(BoundValueTest, ASliderGestureReachesTheHostAsOneEdit)
{
    ParamCtrlSlider control;
    control.attach(&root.key);
    create(control, RECT{10, 10, 150, 24});
    Slider& s = control.slider();
    // The gesture is a press at 20, moves to 30 and 40, and a release at the same point as the
    // last move.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, xOf(s, 20));
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, xOf(s, 30));
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, xOf(s, 40));
    mouse(s, WM_LBUTTONUP, 0, xOf(s, 40));
    EXPECT_EQ(root.key.getValue(), 40);
    // The log cuts to two decimals and does not round: 20/127 = 0.157 appears as 0.15, 30/127 =
    // 0.236 as 0.23, 40/127 = 0.315 as 0.31. The release writes its value once more before the
    // end, so 0.31 comes twice.
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 0", "automate 0 0.15", "automate 0 0.23",
                                                             "automate 0 0.31", "automate 0 0.31", "end 0"}));
    // The parent hears 1 for the press, 2 for each of the two moves and 3 for the release.
    EXPECT_EQ(parent.reasons, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(parent.notifications.back().id, 50u);
    EXPECT_EQ(shownText(control), "40");

    // A wheel step is a complete edit of its own.
    recordedHostCalls().clear();
    // A negative wheel delta raises the value, here from 40 to 41, and 41/127 = 0.323 is logged as
    // 0.32.
    s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(root.key.getValue(), 41);
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 0", "automate 0 0.32", "end 0"}));

    // A fine drag: the host hears its begin at the first step and its end at the release.
    recordedHostCalls().clear();
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 50);
    // Raw movement of two full steps adds 2 to the value: 41 becomes 43, and 43/127 = 0.339 is
    // logged as 0.33.
    s.onRawMouse(guitest::rawMove(s.dragState().fullStep * 2, 0));
    mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
    EXPECT_EQ(root.key.getValue(), 43);
    EXPECT_EQ(recordedHostCalls(),
              (std::vector<std::string>{"begin 0", "automate 0 0.33", "automate 0 0.33", "end 0"}));
}

TEST_F(BoundValueTest, ASliderOverAnEmptyDisplayRangeIsDrawnAndLeavesItsParameterAlone)
{
    // SetUp does not connect this parameter, so the bridge is added here to make the empty log
    // below meaningful.
    root.unranged.addListener(&bridge);
    ParamCtrlSlider control;
    control.attach(&root.unranged);
    create(control, RECT{10, 10, 150, 24});
    Slider& s = control.slider();
    EXPECT_EQ(s.minimum(), 0);
    EXPECT_EQ(s.maximum(), 0);
    const RECT bar = s.barRect();
    EXPECT_EQ(bar.right - bar.left, 0);  // one value: an empty bar
    guitest::Shot shot(s.hwnd());
    EXPECT_GT(shot.width, 0);

    // An ordinary drag, a wheel step and a fine drag are tried in turn, since each reaches the
    // value in its own way. None may move the parameter from 0.5 or open an edit at the host.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, 100);
    mouse(s, WM_MOUSEMOVE, MK_LBUTTON, 20);
    mouse(s, WM_LBUTTONUP, 0, 20);
    s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 50);
    s.onRawMouse(guitest::rawMove(40, 0));
    mouse(s, WM_LBUTTONUP, MK_CONTROL, 50);
    EXPECT_FLOAT_EQ(root.unranged.getNormValue(), 0.5f);
    EXPECT_TRUE(recordedHostCalls().empty());
    root.unranged.removeListener(&bridge);
}

TEST_F(BoundValueTest, AHostChangeOnAnotherThreadArrivesThroughTheMessage)
{
    ParamCtrlSlider control;
    control.attach(&root.key);
    create(control, RECT{10, 10, 150, 24});
    std::thread automation([this] { root.key.setNormalisedFromHost(100.0f / 127.0f, true); });
    // After the join the parameter already holds 100, so a slider still at 64 shows that the
    // control was not touched from the other thread.
    automation.join();
    EXPECT_EQ(control.slider().getValue(), 64);  // posted, not yet shown
    // The slider catches up only once this thread handles its messages.
    ASSERT_TRUE(guitest::pumpUntil([&] { return control.slider().getValue() == 100; }));
    EXPECT_EQ(shownText(control), "100");
    EXPECT_TRUE(recordedHostCalls().empty());
    EXPECT_TRUE(parent.reasons.empty());  // a host change is not the user's
}

TEST_F(BoundValueTest, TheSlidersClicksReachTheLockResetAndRandomiseGestures)
{
    ParamCtrlSlider control;
    control.setLockColour(RGB(190, 20, 20));
    control.attach(&root.key);
    create(control, RECT{10, 10, 150, 24});
    Slider& s = control.slider();
    // Ctrl and Shift together turn the press into a lock gesture, so the value must stay at 64 and
    // the parent must hear nothing.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 30);
    mouse(s, WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, 30);
    EXPECT_TRUE(root.key.isLocked());
    EXPECT_TRUE(s.isBackgroundOverridden());
    EXPECT_EQ(s.currentBackground(), RGB(190, 20, 20));
    EXPECT_EQ(root.key.getValue(), 64);
    EXPECT_TRUE(parent.reasons.empty());
    // The second press unlocks, and the slider returns to its own background.
    mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 30);
    EXPECT_FALSE(root.key.isLocked());
    EXPECT_EQ(s.currentBackground(), s.background());

    // Moves the value away from its default of 64, so the right click has something to reset.
    root.key.setNormalisedFromHost(0.0f, false);
    mouse(s, WM_RBUTTONDOWN, MK_RBUTTON, 30);  // reset to the default
    EXPECT_EQ(root.key.getValue(), 64);
    EXPECT_EQ(s.getValue(), 64);
    int changed = 0;
    // A random value may happen to be 64, so it is enough that one press in eight gives another.
    // The slider must match the parameter after every press.
    for (int i = 0; i < 8; ++i) {
        mouse(s, WM_MBUTTONDOWN, MK_MBUTTON, 30);
        changed += root.key.getValue() != 64 ? 1 : 0;
        EXPECT_EQ(s.getValue(), root.key.getValue());
    }
    EXPECT_GT(changed, 0);
}

TEST_F(BoundValueTest, TheHoverTextAlternatesWhileThePointerRests)
{
    HoverTextParamSlider control;
    control.attach(&root.level);
    create(control, RECT{10, 10, 150, 24});
    // The middle of a control 140 by 14 in size, before scaling. The real cursor is placed there
    // because the control later has to find out whether the pointer is still over it.
    POINT centre{70, 7};
    ClientToScreen(control.hwnd(), &centre);
    SetCursorPos(centre.x, centre.y);
    // Sent by hand, as Windows would send it when the pointer moves over the control; this starts
    // the timer.
    control.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(control.hwnd()),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const UINT_PTR timer = control.timerId();
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(shownText(control), "50%");
    // Ticks are also sent by hand, so the test does not wait for the real interval. Each one swaps
    // the form.
    control.sendMessage(WM_TIMER, timer, 0);
    EXPECT_EQ(shownText(control), "form2 50%");
    control.sendMessage(WM_TIMER, timer, 0);
    EXPECT_EQ(shownText(control), "50%");
    // This third tick brings the second form back, so the edit that follows has to switch the
    // text, not merely change its number.
    control.sendMessage(WM_TIMER, timer, 0);
    // An edit shows the first form at once.
    control.slider().sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(shownText(control), "51%");
    // Once the pointer has left, the next tick stops the timer on the first form.
    control.sendMessage(WM_TIMER, timer, 0);
    SetCursorPos(centre.x + 300, centre.y + 300);
    control.sendMessage(WM_TIMER, timer, 0);
    EXPECT_EQ(control.timerId(), 0u);
    // The form has to be put back when the timer stops, because no later tick would do it.
    EXPECT_TRUE(control.showsFirstForm());
    EXPECT_EQ(shownText(control), "51%");
}

TEST_F(BoundValueTest, TheRangeBarWritesBothParametersWithThePhaseOfTheGesture)
{
    ParamCtrlRangeBar bar;
    // The low parameter comes first and the high one second; the order in this array decides which
    // end each drives.
    ParameterBase* const pair[2] = {&root.lowKey, &root.highKey};
    bar.setup(20, 8, true, {});
    bar.attachParams(pair);
    create(bar, RECT{10, 10, 210, 24});
    EXPECT_EQ(bar.maximum(), 127);
    EXPECT_EQ(bar.value(RangeBar::Low), 10);
    EXPECT_EQ(bar.value(RangeBar::High), 20);

    // Watch the phases both parameters are written with.
    struct PhaseLog : ParamGroupListener
    {
        std::vector<std::pair<std::string, int>> writes;
        Kind getKind() const override { return Kind::Internal; }
        void onParamChanged(ParameterBase* p, const ParamChangeContext* c) override
        {
            writes.emplace_back(p->getName(), static_cast<int>(c->gesture));
        }
    } log;
    root.lowKey.addListener(&log);
    root.highKey.addListener(&log);
    // The press at 30 lies above both ends of the span 10 to 20, and the high end takes the
    // gesture: it goes to 30, then 40, while the low one stays at 10.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, xOf(bar, 30), 6);
    mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, xOf(bar, 40), 6);
    mouse(bar, WM_LBUTTONUP, 0, xOf(bar, 40), 6);
    // The log is local to this test while the parameters belong to the fixture, so it must be
    // taken off before it goes out of scope.
    root.lowKey.removeListener(&log);
    root.highKey.removeListener(&log);
    EXPECT_EQ(root.highKey.getValue(), 40);
    EXPECT_EQ(root.lowKey.getValue(), 10);
    // The low end the gesture never changed is not heard at all: no end without its begin.
    EXPECT_EQ(log.writes, (std::vector<std::pair<std::string, int>>{{"High", 1}, {"High", 2}, {"High", 3}}));
    const auto& calls = recordedHostCalls();
    // The high key has host index 2. However many values are sent between, the host must get a
    // single begin and a single end, with the end last.
    EXPECT_EQ(count(calls, "begin 2"), 1u);
    EXPECT_EQ(count(calls, "end 2"), 1u);
    EXPECT_EQ(calls.back(), "end 2");
    std::string texts[2];
    bar.getValueTexts(texts);
    EXPECT_EQ(texts[0], "10");
    EXPECT_EQ(texts[1], "40");
}

TEST_F(BoundValueTest, TheRangeBarFollowsItsParametersWhereverTheyMove)
{
    ParamCtrlRangeBar bar;
    ParameterBase* const pair[2] = {&root.lowKey, &root.highKey};
    bar.attachParams(pair);
    create(bar, RECT{10, 10, 210, 24});
    // A new span wholly above the old one, one parameter at a time.
    root.lowKey.setNormalisedFromHost(50.0f / 127.0f, false);
    // Until this line runs the pair is crossed, with the low at 50 and the high still at 20. The
    // bar must not settle on a value adjusted for that moment, but show 50 and 60 once both are
    // in.
    root.highKey.setNormalisedFromHost(60.0f / 127.0f, false);
    EXPECT_EQ(bar.value(RangeBar::Low), 50);
    EXPECT_EQ(bar.value(RangeBar::High), 60);
    // The same in the other direction, down to 0 and 5.
    root.lowKey.setNormalisedFromHost(0.0f, false);
    root.highKey.setNormalisedFromHost(5.0f / 127.0f, false);
    EXPECT_EQ(bar.value(RangeBar::Low), 0);
    EXPECT_EQ(bar.value(RangeBar::High), 5);
    EXPECT_TRUE(recordedHostCalls().empty());

    // The lock gesture locks the low parameter only.
    bar.setLockColour(RGB(190, 20, 20));
    // The press is at 60, well away from both ends of 0 to 5, yet the gesture still goes to the
    // low parameter.
    mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, xOf(bar, 60), 6);
    EXPECT_TRUE(root.lowKey.isLocked());
    EXPECT_FALSE(root.highKey.isLocked());
    EXPECT_EQ(bar.currentBackground(), RGB(190, 20, 20));
}

// A pair the host inverts, its sets in either order from either side of the old span: the live bar
// shows what a bar bound afresh to the same pair shows.
TEST_F(BoundValueTest, AnInvertedPairShowsAsAFreshBarShowsItWhateverTheOrderOfItsSets)
{
    struct Case
    {
        int fromLow, fromHigh;  // the span shown before
        int low, high;          // the inverted pair the host sets
        bool bLowFirst;
    };
    // Each pair appears in both orders. The sets are 40 over 28 reached from below and from above,
    // the full inversion 127 over 0, and two equal values of 50.
    const Case cases[] = {
        {10, 20, 40, 28, true}, {10, 20, 40, 28, false}, {60, 90, 40, 28, true},
        {60, 90, 40, 28, false}, {0, 127, 127, 0, true}, {0, 127, 127, 0, false},
        {30, 31, 50, 50, true}, {30, 31, 50, 50, false},
    };
    for (const Case& c : cases) {
        // The starting span is set before the live bar is bound, so the bar begins with a properly
        // ordered pair.
        root.lowKey.setNormalisedFromHost(static_cast<float>(c.fromLow) / 127.0f, false);
        root.highKey.setNormalisedFromHost(static_cast<float>(c.fromHigh) / 127.0f, false);
        ParamCtrlRangeBar live;
        ParameterBase* const pair[2] = {&root.lowKey, &root.highKey};
        live.attachParams(pair);
        create(live, RECT{10, 10, 210, 24});
        const float low = static_cast<float>(c.low) / 127.0f;
        const float high = static_cast<float>(c.high) / 127.0f;
        if (c.bLowFirst) {
            root.lowKey.setNormalisedFromHost(low, false);
            root.highKey.setNormalisedFromHost(high, false);
        } else {
            root.highKey.setNormalisedFromHost(high, false);
            root.lowKey.setNormalisedFromHost(low, false);
        }
        // Bound only after both sets, so this bar never sees the pair in between and serves as the
        // reference.
        ParamCtrlRangeBar fresh;
        fresh.attachParams(pair);
        create(fresh, RECT{10, 30, 210, 44}, 51);
        const std::string name = std::to_string(c.low) + ".." + std::to_string(c.high) + " over " +
                                 std::to_string(c.fromLow) + ".." + std::to_string(c.fromHigh) +
                                 (c.bLowFirst ? ", low first" : ", high first");
        EXPECT_EQ(live.value(RangeBar::Low), fresh.value(RangeBar::Low)) << name;
        EXPECT_EQ(live.value(RangeBar::High), fresh.value(RangeBar::High)) << name;
        EXPECT_EQ(live.litRect().left, fresh.litRect().left) << name;
        EXPECT_EQ(live.litRect().right, fresh.litRect().right) << name;
        // The high value wins, with a floor of 1 so that the low end fits below it, and the low
        // end sits one under. So 40 over 28 shows 27 to 28, 127 over 0 shows 0 to 1, and 50 over
        // 50 shows 49 to 50.
        EXPECT_EQ(live.value(RangeBar::High), std::max(c.high, 1)) << name;
        EXPECT_EQ(live.value(RangeBar::Low), std::max(c.high, 1) - 1) << name;
    }
    EXPECT_TRUE(recordedHostCalls().empty());
}

TEST_F(BoundValueTest, ARangeBarWithoutUsableParametersKeepsItsOwnState)
{
    ParamCtrlRangeBar unbound;
    create(unbound, RECT{10, 10, 210, 24});
    unbound.setRange({0, 50});
    unbound.setEnd(RangeBar::High, 30);
    // The update message is answered even with nothing bound, and must not disturb the range or
    // the ends set above.
    EXPECT_EQ(unbound.sendMessage(WM_PARAM_UPDATE, 4), TRUE);
    std::string texts[2];
    unbound.getValueTexts(texts);
    EXPECT_EQ(texts[0], "0");
    EXPECT_EQ(texts[1], "30");

    // A low parameter without a display range leaves the bar's range as it was.
    ParamCtrlRangeBar bar;
    // The range is taken from the low parameter, and this one has none. The bar therefore stays at
    // 0 to 1 although the high parameter runs to 127. No window is needed for these checks.
    ParameterBase* const pair[2] = {&root.unranged, &root.highKey};
    bar.attachParams(pair);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 1);
}

TEST_F(BoundValueTest, AParameterNeverCallsARangeBarThatLetItGo)
{
    {
        // The inner scope destroys the bar while the parameters live on, which is the case the
        // last lines check.
        ParamCtrlRangeBar bar;
        ParameterBase* const pair[2] = {&root.lowKey, &root.highKey};
        bar.attachParams(pair);
        EXPECT_EQ(root.highKey.getUIListener(), &bar);
        ParameterBase* const other[2] = {&root.key, &root.level};
        // Binding a second pair must let go of the first, and only the new pair may point at the
        // bar.
        bar.attachParams(other);
        EXPECT_EQ(root.lowKey.getUIListener(), nullptr);
        EXPECT_EQ(root.highKey.getUIListener(), nullptr);
        EXPECT_EQ(root.level.getUIListener(), &bar);
    }
    EXPECT_EQ(root.key.getUIListener(), nullptr);
    EXPECT_EQ(root.level.getUIListener(), nullptr);
    // If the destructor had left its pointer behind, this change would call into a bar that no
    // longer exists.
    root.level.setNormalisedFromHost(0.9f, false);  // no control to call
}

TEST_F(BoundValueTest, ScreenshotsOfBoundControlsInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        // Declared before the controls that hold its address, so it is destroyed after them.
        guitest::SolidProvider background(t.colour(ThemeField::operatorGridTop));
        const int accent = t.integer(ThemeField::algorithmAccentIndex);
        ParamCtrlSlider level, locked;
        HoverTextParamSlider hover;
        // The list needs a single element type, so the hover slider is cast to its base.
        for (ParamCtrlSlider* s : {&level, &locked, static_cast<ParamCtrlSlider*>(&hover)}) {
            s->setLayout(0, 8, -1, 44, 0, 3, 2, {&background, 0x01}, true);
            s->setColours(t.colour(ThemeField::selectorFace), keep, keep, t.accent(accent, 1),
                          t.accent(accent, 3), t.colour(ThemeField::labelGradient));
            s->setLockColour(t.colour(ThemeField::lockColour));
        }
        level.attach(&root.level);
        hover.attach(&root.level);
        locked.attach(&root.key);
        create(level, RECT{10, 10, 190, 24}, 51);
        create(hover, RECT{10, 30, 190, 44}, 52);
        create(locked, RECT{10, 50, 190, 64}, 53);
        // Done after the lock colour is set, so the shot shows this slider in its locked look.
        root.key.setLocked(true, false);
        // The hover slider in its second form.
        hover.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(hover.hwnd()),
                          MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        SetCursorPos(0, 0);
        POINT centre{90, 7};
        ClientToScreen(hover.hwnd(), &centre);
        SetCursorPos(centre.x, centre.y);
        // One tick moves the text from the first form to the second without waiting.
        hover.sendMessage(WM_TIMER, hover.timerId(), 0);

        ParamCtrlRangeBar keys;
        ParameterBase* const pair[2] = {&root.lowKey, &root.highKey};
        keys.setColours(t.colour(ThemeField::selectorFace), keep, t.accent(accent, 2), t.accent(accent, 2),
                        t.colour(ThemeField::labelGradient));
        keys.setup(24, 8, true, {&background, 0x01});
        keys.attachParams(pair);
        create(keys, RECT{10, 70, 210, 84}, 54);

        const std::string name = "bound_value_controls_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        // The corner at 0, 0 lies outside the controls, which start at 10, 10, so its colour
        // stands for the bare background that each of the four must differ from.
        guitest::expectEachStandsOut(shot, parent.hwnd(),
                                     {level.hwnd(), hover.hwnd(), locked.hwnd(), keys.hwnd()}, shot.at(0, 0),
                                     0.2, name);
        // The parameters are shared by all passes, so the lock is undone before the next theme.
        root.key.setLocked(false, false);
    }
}
