#include "../EditorPartSupport.h"
#include "../ValueWidgetSupport.h"

#include "../../plugin/RecordingHostBridge.h"
#include "controls/values/InPlaceEdit.h"
#include "editor/logic/operator/FrequencyMaps.h"
#include "editor/operator/FrequencyControl.h"
#include "pacing/win/PostedChanges.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using Controls::Slider;
using Editor::FrequencyControl;
using Synth::OperatorParams;

// Changes from outside the control (the host, another control), which the control shows.
const ParamChangeContext s_outside = ParamChangeContext::host(false);

// What the host heard of one parameter, without the values: "begin", "automate" and "end".
std::vector<std::string> callKinds(const ParameterBase& p)
{
    std::vector<std::string> kinds;
    const std::string index = std::to_string(p.getHostIndex());
    for (const std::string& call : recordedHostCalls()) {
        const std::size_t space = call.find(' ');
        const std::string rest = call.substr(space + 1);
        if (rest.substr(0, rest.find(' ')) == index)
            kinds.push_back(call.substr(0, space));
    }
    return kinds;
}

// A whole edit as the host sees it: one begin, values, one end.
void expectOneEdit(const std::vector<std::string>& kinds)
{
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "begin");
    EXPECT_EQ(kinds.back(), "end");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "begin"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "end"), 1);
}

class FrequencyControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        for (ParameterBase* p : params())
            p->addListener(&bridge);
        control.bind(&op.freqCoarse, &op.freqFine);
        ASSERT_TRUE(control.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                     guitest::scaled(RECT{10, 10, 55, 110}), parent.hwnd(), 11));
        recordedHostCalls().clear();
    }
    void TearDown() override
    {
        if (Controls::s_numericEdit.hwnd() != nullptr)
            Controls::s_numericEdit.cancel();
        for (ParameterBase* p : params())
            p->removeListener(&bridge);
    }
    std::vector<ParameterBase*> params() { return {&op.freqMode, &op.freqCoarse, &op.freqFine}; }
    void setMode(int mode) { op.freqMode.setInt(mode, &s_outside); }
    void setFrequency(float f) { op.freqCoarse.setFrequency(f, &s_outside); }
    float frequency() const { return op.freqCoarse.getFrequency(); }
    Editor::FrequencySliders shown()
    {
        return {control.coarseSlider().getValue(), control.fineSlider().getValue()};
    }
    // The y of a vertical slider whose value lies nearest to v (a short track skips values).
    static int yOf(const Slider& s, int v)
    {
        int best = 0;
        for (int y = 0; y < 400; ++y)
            if (std::abs(s.valueFromPoint(POINT{3, y}) - v) < std::abs(s.valueFromPoint(POINT{3, best}) - v))
                best = y;
        return best;
    }
    static void drag(Slider& s, int from, int to)
    {
        s.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, yOf(s, from)));
        s.sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, yOf(s, to)));
        s.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, yOf(s, to)));
    }
    static void wheel(Slider& s, int steps)
    {
        for (int i = 0; i < std::abs(steps); ++i)
            s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, steps > 0 ? -WHEEL_DELTA : WHEEL_DELTA), 0);
    }
    void rightClick(ui::Wnd& on, WPARAM keys)
    {
        on.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | keys, MAKELPARAM(3, 20));
        on.sendMessage(WM_RBUTTONUP, keys, MAKELPARAM(3, 20));
    }
    // Clicks the value box, types text into the opened edit and ends it with a key.
    void typeIntoBox(const char* text, WPARAM endKey = VK_RETURN)
    {
        const RECT& box = control.valueBox();
        control.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((box.left + box.right) / 2, box.top + 3));
        control.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM((box.left + box.right) / 2, box.top + 3));
        ASSERT_TRUE(control.isEditing());
        Controls::NumericEdit& edit = Controls::s_numericEdit;
        ASSERT_NE(edit.hwnd(), nullptr);
        edit.setWindowText(text);
        edit.sendMessage(WM_KEYDOWN, endKey, 1);
        EXPECT_EQ(edit.hwnd(), nullptr);
        EXPECT_FALSE(control.isEditing());
    }

    guitest::HostWindow host{300, 200};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 300, 200}};
    RecordingHostBridge bridge;
    guitest::SolidProvider background{RGB(60, 64, 72)};
    guitest::EditorPart part;
    OperatorParams& op = part.op(0);
    FrequencyControl control{&background};
};

}  // namespace

TEST_F(FrequencyControlTest, RatioModeShowsBothPartsAndAFineDragIsOneHostEdit)
{
    setFrequency(1.75f);
    EXPECT_EQ(control.shownMode(), 0);
    EXPECT_EQ(control.caption().getWindowText(), "1x .005x");
    EXPECT_EQ(shown(), (Editor::FrequencySliders{1, 150}));
    EXPECT_EQ(control.fineSlider().maximum(), 199);
    recordedHostCalls().clear();
    drag(control.fineSlider(), 100, 199);
    EXPECT_FLOAT_EQ(frequency(), 1.995f);
    expectOneEdit(callKinds(op.freqFine));
    // The drag writes the coarse part at each step too, unchanged: the host hears nothing of it.
    EXPECT_TRUE(callKinds(op.freqCoarse).empty());
    EXPECT_EQ(parent.notifications.size(), 0u);  // the sliders report to the control, not beyond

    // A wheel step is a single edit: begin, value, end.
    recordedHostCalls().clear();
    wheel(control.coarseSlider(), 1);
    EXPECT_NEAR(frequency(), 2.995f, 1e-4f);
    expectOneEdit(callKinds(op.freqCoarse));
}

TEST_F(FrequencyControlTest, TheCoarseRatioSkipsZeroAndStepsFromAHalfToOne)
{
    setFrequency(1.0f);
    drag(control.coarseSlider(), 1, 0);  // fine at 0: a ratio of 0 would be silence
    EXPECT_FLOAT_EQ(frequency(), 0.5f);
    EXPECT_EQ(shown(), (Editor::FrequencySliders{0, 100}));
    wheel(control.coarseSlider(), 1);
    EXPECT_FLOAT_EQ(frequency(), 1.0f);
    EXPECT_EQ(shown(), (Editor::FrequencySliders{1, 0}));
}

TEST_F(FrequencyControlTest, SemitoneAndFixedModesShowTheirOwnRangesAndCaptions)
{
    setMode(1);
    setFrequency(std::exp2(7.51f / 12.0f));
    EXPECT_EQ(control.caption().getWindowText(), "Semi  c ");
    EXPECT_EQ(shown(), (Editor::FrequencySliders{8, -49}));
    EXPECT_EQ(control.coarseSlider().minimum(), -60);
    EXPECT_EQ(control.fineSlider().maximum(), 50);
    wheel(control.fineSlider(), -1);
    EXPECT_NEAR(std::log2(frequency()) * 1200.0f, 750.0f, 0.05f);

    setMode(2);
    setFrequency(440.0f);
    EXPECT_EQ(control.caption().getWindowText(), "100 .5Hz");
    EXPECT_EQ(shown(), (Editor::FrequencySliders{4, 80}));
    wheel(control.fineSlider(), 1);
    EXPECT_FLOAT_EQ(frequency(), 440.5f);
    // With Ctrl the wheel takes a large step.
    control.coarseSlider().sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), 0);
    EXPECT_FLOAT_EQ(frequency(), 840.5f);
}

TEST_F(FrequencyControlTest, RightClicksResetTheModeAndTheTargetedParts)
{
    // Mode at its default: only the fine part goes back.
    setFrequency(2.5f);
    rightClick(control.fineSlider(), 0);
    EXPECT_EQ(op.freqMode.getInt(), 0);
    EXPECT_FLOAT_EQ(frequency(), 2.0f);

    // Mode changed: the reset brings both parts back with it.
    setMode(2);
    setFrequency(440.0f);
    rightClick(control.fineSlider(), 0);
    EXPECT_EQ(op.freqMode.getInt(), 0);
    EXPECT_EQ(control.caption().getWindowText(), "1x .005x");
    EXPECT_FLOAT_EQ(frequency(), 1.0f);

    // Ctrl+Shift on the coarse slider in semitone mode: 0 semitones, the cents kept.
    setMode(1);
    setFrequency(std::exp2(5.2f / 12.0f));
    ASSERT_EQ(shown(), (Editor::FrequencySliders{5, 20}));
    recordedHostCalls().clear();
    rightClick(control.coarseSlider(), MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(shown(), (Editor::FrequencySliders{0, 20}));
    EXPECT_NEAR(std::log2(frequency()) * 1200.0f, 20.0f, 0.05f);
    expectOneEdit(callKinds(op.freqCoarse));
}

TEST_F(FrequencyControlTest, TheValueBoxTakesATypedNumberWithinTheModesLimits)
{
    setMode(2);
    setFrequency(100.0f);
    typeIntoBox("440");
    EXPECT_FLOAT_EQ(frequency(), 440.0f);
    EXPECT_EQ(shown(), (Editor::FrequencySliders{4, 80}));

    typeIntoBox("99999");  // above the limit: the limit
    EXPECT_FLOAT_EQ(frequency(), op.freqCoarse.clampFrequency(99999.0f));
    EXPECT_LT(frequency(), 20000.0f);

    typeIntoBox("1234.5", VK_TAB);  // Tab commits as well
    EXPECT_FLOAT_EQ(frequency(), 1234.5f);

    typeIntoBox(".");  // not a number: 0, raised to the least the mode takes
    EXPECT_FLOAT_EQ(frequency(), op.freqCoarse.clampFrequency(0.0f));

    setFrequency(250.0f);
    typeIntoBox("123", VK_ESCAPE);  // cancelled: nothing changes
    EXPECT_FLOAT_EQ(frequency(), 250.0f);

    // A click elsewhere while the box is open drops the edit without storing it.
    const RECT& box = control.valueBox();
    control.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.left + 3, box.top + 3));
    ASSERT_TRUE(control.isEditing());
    Controls::s_numericEdit.setWindowText("777");
    control.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_FALSE(control.isEditing());
    EXPECT_FLOAT_EQ(frequency(), 250.0f);
}

TEST_F(FrequencyControlTest, ALockedFrequencyShowsOnBothSlidersAndStillTakesTheUsersEdits)
{
    control.onThemeChanged();
    op.freqCoarse.setLocked(true, false);
    control.showLock({UpdateContext::Type::Refresh, true}, &op.freqCoarse);
    EXPECT_TRUE(control.coarseSlider().isBackgroundOverridden());
    EXPECT_TRUE(control.fineSlider().isBackgroundOverridden());
    setFrequency(1.0f);
    wheel(control.fineSlider(), 2);
    EXPECT_FLOAT_EQ(frequency(), 1.01f);
    // Ctrl+Shift+click unlocks.
    control.coarseSlider().sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, MAKELPARAM(3, 20));
    control.coarseSlider().sendMessage(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, MAKELPARAM(3, 20));
    EXPECT_FALSE(op.freqCoarse.isLocked());
}

TEST_F(FrequencyControlTest, ScreenshotsOfTheThreeModesInTwoThemes)
{
    for (int theme : {0, 3}) {
        control.applyTheme(theme);
        const float values[3] = {1.75f, std::exp2(7.51f / 12.0f), 440.0f};
        for (int mode = 0; mode < 3; ++mode) {
            setMode(mode);
            setFrequency(values[mode]);
            guitest::pump();
            guitest::Shot shot(control.hwnd());
            EXPECT_GT(shot.ink(control.valueBox()), 10) << "mode " << mode;
            const std::string name =
                "frequency-mode" + std::to_string(mode) + "-theme" + std::to_string(theme);
            EXPECT_FALSE(guitest::saveScreenshot(control.hwnd(), name.c_str()).empty());
        }
    }
}

// The host's changes on another thread (and on the GUI thread, gathered for the tick) reach both
// sliders and the caption; the user's next fine step then builds on the host's coarse part rather
// than writing back the one shown before. The control once never joined a tick: every host change
// was dropped, and a fine click wrote 1x over the host's 16x.
TEST_F(FrequencyControlTest, TheHostsChangesShowAndTheUsersNextFineStepKeepsTheHostsCoarsePart)
{
    const unsigned lostBefore = PostedChanges::unjoinedPosts();
    setFrequency(1.0f);
    ASSERT_EQ(shown(), (Editor::FrequencySliders{1, 0}));
    const ParamChangeContext hostAsync = ParamChangeContext::host(true);
    std::thread([&] { op.freqCoarse.setFrequency(16.0f, &hostAsync); }).join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return shown() == Editor::FrequencySliders{16, 0}; }));
    wheel(control.fineSlider(), 1);
    EXPECT_NEAR(frequency(), 16.005f, 1e-4f) << "the fine step kept the host's 16x";

    // A change of mode on the GUI thread, as a bridge makes it: the caption follows once the tick
    // delivers it.
    op.freqMode.setInt(2, &hostAsync);
    EXPECT_TRUE(guitest::pumpUntil([&] { return control.shownMode() == 2; }));
    EXPECT_EQ(PostedChanges::unjoinedPosts(), lostBefore) << "a change was posted to a window without a tick";
}
