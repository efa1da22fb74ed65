// The keyboard-scaling view driven through its messages against a real envelope's scaling group
// whose parameters tell a recording host bridge: a drag of each handle (one begin, the values, one
// end), a fine drag, Shift+click switching a curve, the wheel's steps, resets and randomise over a
// handle and off it (and with Alt), locks; an unbound view's paint; screenshots of its layouts in
// two themes at every scale.
#include "../../editor/RecordingGroupListener.h"
#include "../EnvelopeTestPart.h"
#include "../GuiTestSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "editor/envelope/KeyScalingView.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using Editor::KeyScalingView;

// A match at position 0 means "starts with". A prefix ending in a number also matches longer
// numbers: "begin 1" would count "begin 12".
std::size_t count(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// Holds one view bound to the amplitude scaling of envelope 1. Tests hover a handle first, since
// the view acts on the handle under the pointer or, for the wheel, on the one last selected.
// Handle 0 is the left depth, 1 the breakpoint and 2 the right depth.
class KeyScalingViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // Mouse messages have no flag for Alt, so it is supplied through the key state, while Ctrl
        // and Shift travel in the message's key flags.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_MENU && bAlt; });
        Synth::KeyScalingGroup& g = group();
        part.listen({&g.breakpoint, &g.left, &g.right, &g.slopeLeft, &g.slopeRight});
        view.bindGroup(&g);
        view.setBackground({&ground, 0x01});
        ASSERT_TRUE(view.createEx(WS_EX_NOPARENTNOTIFY, nullptr, "", WS_CHILD | WS_VISIBLE,
                                  guitest::scaled(RECT{10, 10, 73, 57}), host.hwnd(), 1));
        // Discards whatever was recorded during setup, so a test may check the first call, the
        // last call and the total.
        recordedHostCalls().clear();
    }
    // The override refers to the fixture's bAlt and must not outlive it.
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    Synth::KeyScalingGroup& group() { return part.envelope(1).getKeyAmpScale(); }
    // Takes client coordinates. MAKELPARAM keeps 16 bits of each, so a negative position above the
    // view survives only when read back as signed.
    LRESULT mouse(UINT msg, WPARAM keys, POINT p)
    {
        return view.sendMessage(msg, keys, MAKELPARAM(p.x, p.y));
    }
    // Hovers over a handle, as the pointer coming near it does.
    POINT hover(int item)
    {
        const POINT p = view.handlePoint(item);
        mouse(WM_MOUSEMOVE, 0, p);
        return p;
    }

    const ParamChangeContext quiet{};
    bool bAlt = false;
    guitest::SolidProvider ground{0x302820};
    guitest::HostWindow host{300, 200};
    guitest::EnvelopeTestPart part;
    // The first argument is the kind, where 0 goes with amplitude scaling and 1 with rate scaling;
    // the last is the layout mode. Declared after the part and the host window, the view is
    // destroyed before both.
    KeyScalingView view{0, 1, 1};
};

}  // namespace

TEST_F(KeyScalingViewTest, DraggingTheLeftHandleToTheTopSendsOneBeginAndOneEnd)
{
    EXPECT_EQ(view.selectedItem(), 1);  // the breakpoint until the pointer comes near another
    POINT p = hover(0);
    EXPECT_EQ(view.hoveredItem(), 0);
    EXPECT_EQ(view.selectedItem(), 0);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
    EXPECT_EQ(view.draggedItem(), 0);
    EXPECT_EQ(GetCapture(), view.hwnd());
    // Climbs five pixels at a time until it is past the view's upper edge, so the value has to
    // stop at its maximum of 1.
    for (int y = p.y - 5; y > -20; y -= 5)
        mouse(WM_MOUSEMOVE, MK_LBUTTON, {p.x + 7, y});  // sideways does not count for a depth
    mouse(WM_LBUTTONUP, 0, {p.x, -20});
    // The capture must be given back on release, or other windows would get no mouse input.
    EXPECT_NE(GetCapture(), view.hwnd());

    EXPECT_FLOAT_EQ(group().left.getNormValue(), 1.0f);
    const std::vector<std::string>& calls = recordedHostCalls();
    const std::string index = std::to_string(group().left.getHostIndex());
    // An assertion rather than an expectation: front(), back() and the size minus two below need a
    // filled list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "begin " + index);
    EXPECT_EQ(calls.back(), "end " + index);
    EXPECT_EQ(count(calls, "begin"), 1u);
    EXPECT_EQ(count(calls, "end"), 1u);
    // Everything between the begin and the end must be a value for this parameter. With 9 calls
    // recorded, 7 have to be its automation, which also rules out the sideways motion editing the
    // breakpoint.
    EXPECT_EQ(count(calls, "automate " + index), calls.size() - 2);
    // The handle is where the value puts it.
    EXPECT_EQ(view.handlePoint(0).y, guitest::scaled(RECT{0, 0, 0, 0}).top + view.layout().graphRect.top +
                                         Controls::roundHalfAway(view.layout().yTop));
}

TEST_F(KeyScalingViewTest, WithCtrlTheHandleMovesATenthAsFastFromWhereCtrlWasPressed)
{
    const POINT p = hover(2);
    const float before = group().right.getNormValue();
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
    // Ctrl first appears on a move, not on the press, so the fine drag takes its origin here. The
    // second move checks that the slow travel adds up over the 20 pixels.
    mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, {p.x, p.y - 10});
    mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, {p.x, p.y - 20});
    mouse(WM_LBUTTONUP, 0, {p.x, p.y - 20});
    // From the handle's own place (the pointer's is rounded), a tenth of the pointer's way.
    const Editor::KeyScalingLayout& l = view.layout();
    // The distance in pixels between a value of 1 at yTop and a value of 0 at yBottom.
    const float travel = l.yBottom - l.yTop;
    const float handleY = static_cast<float>(l.graphRect.top) + l.yTop + travel * (1.0f - before);
    // The handle's exact place is used because its reported point is rounded to whole pixels. If
    // the handle stands at 18.0, the pointer ends at -2 and the travel is 30, the handle moves 2
    // pixels and the value rises by 2 / 30, about 0.067.
    const float moved = (handleY - static_cast<float>(p.y - 20)) * 0.1f;
    EXPECT_NEAR(group().right.getNormValue() - before, moved / travel, 1e-4f);
    EXPECT_EQ(count(recordedHostCalls(), "begin"), 1u);
    EXPECT_EQ(count(recordedHostCalls(), "end"), 1u);
}

TEST_F(KeyScalingViewTest, DraggingTheBreakpointMovesItSidewaysAlone)
{
    const POINT p = hover(1);
    const int before = group().breakpoint.getValue();
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
    // 200 pixels lies beyond the graph's right edge, so the note stops at 127, its highest value.
    // The 30 pixels downwards must change nothing.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, {p.x + 200, p.y + 30});
    mouse(WM_LBUTTONUP, 0, {p.x + 200, p.y + 30});
    EXPECT_GT(group().breakpoint.getValue(), before);
    EXPECT_EQ(group().breakpoint.getValue(), 127);
    EXPECT_EQ(count(recordedHostCalls(), "begin " + std::to_string(group().breakpoint.getHostIndex())), 1u);
    // The handle keeps its height, so the vertical part of the drag was ignored.
    EXPECT_EQ(view.handlePoint(1).y, p.y);
}

TEST_F(KeyScalingViewTest, ShiftClickOnADepthSwitchesItsCurve)
{
    ASSERT_EQ(group().slopeRight.getValue(), 1);  // "Exp" on the amplitude's right
    const POINT p = hover(2);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, p);
    mouse(WM_LBUTTONUP, MK_SHIFT, p);
    EXPECT_EQ(group().slopeRight.getValue(), 0);
    // Compares the whole log, so a begin or value for the depth itself would fail too. It has to
    // come before the second click, which adds further calls.
    EXPECT_EQ(recordedHostCalls(), guitest::EnvelopeTestPart::singleEdit(group().slopeRight));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, p);
    mouse(WM_LBUTTONUP, MK_SHIFT, p);
    EXPECT_EQ(group().slopeRight.getValue(), 1);
}

TEST_F(KeyScalingViewTest, EachWheelNotchMovesTheSelectedHandleAPixelOrANoteWithCtrl)
{
    // Sets the direction explicitly, since the signs used below depend on it: a negative delta,
    // the wheel turned down, raises the value.
    Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, true);
    // The breakpoint is selected; the pointer may be anywhere.
    const int note = group().breakpoint.getValue();
    // The delta sits in the high word and the keys in the low one. The cast keeps -120 as a 16-bit
    // pattern.
    view.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(group().breakpoint.getValue(), note + 1);  // down raises
    view.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    EXPECT_EQ(group().breakpoint.getValue(), note);
    // Two notches make two complete gestures; they are not merged into one.
    EXPECT_EQ(count(recordedHostCalls(), "begin"), 2u);
    EXPECT_EQ(count(recordedHostCalls(), "end"), 2u);

    // A depth moves by a pixel per notch.
    hover(0);
    // Moves the pointer well off the view. Handle 0 is no longer hovered but stays selected, and
    // the wheel acts on the selection.
    mouse(WM_MOUSEMOVE, 0, {200, 200});
    const float before = group().left.getNormValue();
    view.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    const Editor::KeyScalingLayout& l = view.layout();
    // One pixel is worth one part of the handle's travel: with 40 pixels between bottom and top, a
    // notch adds 0.025.
    EXPECT_NEAR(group().left.getNormValue() - before, 1.0f / (l.yBottom - l.yTop), 1e-4f);
}

TEST_F(KeyScalingViewTest, ARightClickResetsTheHandleOrTheWholeGroupOffItOrWithAlt)
{
    // All three values start away from their defaults, so it shows which of them a click has
    // reset.
    group().left.setNormalised(0.9f, &quiet);
    group().right.setNormalised(0.1f, &quiet);
    group().breakpoint.setNormalised(1.0f, &quiet);
    const float leftDefault = 0.5f;

    POINT p = hover(0);
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, p);
    EXPECT_FLOAT_EQ(group().left.getNormValue(), leftDefault);
    EXPECT_FLOAT_EQ(group().right.getNormValue(), 0.1f);  // the other side stays

    p = hover(2);
    // The pointer is over the right handle, yet with Alt the breakpoint returns to 60 as well, so
    // the reset covers the group.
    bAlt = true;
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, p);
    bAlt = false;
    EXPECT_EQ(group().breakpoint.getValue(), 60);
    EXPECT_NE(group().right.getNormValue(), 0.1f);

    // The previous click already reset the breakpoint. It is moved away again so that the next
    // reset has a change to report.
    group().breakpoint.setNormalised(1.0f, &quiet);
    mouse(WM_MOUSEMOVE, 0, {1, 1});
    ASSERT_EQ(view.hoveredItem(), -1);
    RecordingGroupListener recorder;
    group().breakpoint.addListener(&recorder);
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, {1, 1});
    // The recorder is a local object, so it is detached before the assertions below can leave the
    // test early.
    group().breakpoint.removeListener(&recorder);
    EXPECT_EQ(group().breakpoint.getValue(), 60);
    // The recorder listens to the breakpoint alone, so a group reset must reach it exactly once.
    ASSERT_EQ(recorder.contexts.size(), 1u);
    EXPECT_EQ(recorder.contexts[0].reason, ParamChangeContext::Reason::Revert);
    EXPECT_EQ(recorder.contexts[0].scope, ParamChangeContext::Scope::EnvelopePoints);
    // The reset does not ask to override locks, so a locked parameter may keep its value.
    EXPECT_FALSE(recorder.contexts[0].bIgnoreLock);
}

TEST_F(KeyScalingViewTest, TheMiddleButtonRandomisesTheHandleOrTheGroup)
{
    RecordingGroupListener recorder;
    group().breakpoint.addListener(&recorder);
    const POINT p = hover(1);
    // A draw can land on the current value and then notify nobody, so the click is repeated until
    // a change is heard, at most 20 times.
    for (int i = 0; i < 20 && recorder.contexts.empty(); ++i)
        mouse(WM_MBUTTONDOWN, MK_MBUTTON, p);
    ASSERT_FALSE(recorder.contexts.empty());
    EXPECT_EQ(recorder.contexts[0].reason, ParamChangeContext::Reason::PartRandomise);
    EXPECT_EQ(recorder.contexts[0].scope, ParamChangeContext::Scope::Single);

    // Cleared so that the loop below waits for a group change and the checks read its context, not
    // the one from the single handle.
    recorder.contexts.clear();
    mouse(WM_MOUSEMOVE, 0, {1, 1});
    for (int i = 0; i < 100 && recorder.contexts.empty(); ++i)
        mouse(WM_MBUTTONDOWN, MK_MBUTTON, {1, 1});
    group().breakpoint.removeListener(&recorder);
    ASSERT_FALSE(recorder.contexts.empty());
    // The scope tells the two gestures apart: Single over a handle, InGroupOperation off the
    // handles.
    EXPECT_EQ(recorder.contexts[0].scope, ParamChangeContext::Scope::InGroupOperation);
    EXPECT_FALSE(recorder.contexts[0].bIgnoreLock);
}

TEST_F(KeyScalingViewTest, CtrlShiftClickLocksTheHandleOrTheWholeGroup)
{
    POINT p = hover(1);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, p);
    mouse(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, p);
    EXPECT_TRUE(group().breakpoint.isLocked());
    EXPECT_FALSE(group().left.isLocked());

    p = hover(2);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, p);
    mouse(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, p);
    EXPECT_TRUE(group().right.isLocked());
    // Locking a depth locks the curve on its side with it.
    EXPECT_TRUE(group().slopeRight.isLocked());
    // Locking edits no value, so the host must hear nothing.
    EXPECT_TRUE(recordedHostCalls().empty());

    mouse(WM_MOUSEMOVE, 0, {1, 1});
    // The group is partly locked at this point. The click locks the rest instead of releasing what
    // was locked before.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, {1, 1});
    mouse(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, {1, 1});
    for (const ParameterBase* param : group().getParams())
        EXPECT_TRUE(param->isLocked()) << param->getName();  // "L" was unlocked
}

// The view keeps its last picture for paints that find nothing changed (a panel composed again):
// each change of what it draws, alone, must still reach the screen.
TEST_F(KeyScalingViewTest, EachChangeOfWhatTheGraphDrawsReachesThePicture)
{
    // The order matters: moving the pointer off the handles changes the picture only because the
    // entry before it put the pointer over one.
    const std::vector<guitest::PictureChange> changes = {
        {"a depth", [&] { group().left.setNormalised(0.9f, &quiet); }},
        {"a curve",
         [&] { group().slopeRight.setNormalised(1.0f - group().slopeRight.getNormValue(), &quiet); }},
        {"the pointer over a handle", [&] { hover(2); }},
        {"the pointer off the handles",
         [&] {
             mouse(WM_MOUSEMOVE, 0, POINT{1, 1});
         }},
        {"a lock", [&] { group().right.setLocked(true, false); }},
        {"dimmed", [&] { view.setDimmed(true); }},
    };
    guitest::expectEachChangeReachesThePicture(view.hwnd(), changes);
}

TEST_F(KeyScalingViewTest, AChangeOnAnotherThreadArrivesAsAnUpdateAndAnUnboundViewPaintsNothing)
{
    // Clears pending paints, so the update region checked below can only come from the message.
    UpdateWindow(view.hwnd());
    std::thread other([this] { group().left.setNormalisedFromHost(0.75f, true); });
    // Once the thread has ended, its message is already in the queue and the peek need not wait.
    other.join();
    MSG msg{};
    // The filter admits this one message, so no other queued message can be mistaken for it. The
    // change crosses threads as a posted message and takes effect when dispatched on the window's
    // own thread.
    ASSERT_TRUE(PeekMessageA(&msg, view.hwnd(), WM_PARAM_UPDATE, WM_PARAM_UPDATE, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_TRUE(GetUpdateRect(view.hwnd(), nullptr, FALSE));
    UpdateWindow(view.hwnd());
    // A value of 0.75 lies a quarter of the way down from the top, hence the factor 0.25.
    EXPECT_EQ(view.handlePoint(0).y,
              view.layout().graphRect.top +
                  Controls::roundHalfAway(view.layout().yTop +
                                          (view.layout().yBottom - view.layout().yTop) * 0.25f));

    // No group is ever bound to this view; it has to take paints, wheel turns and clicks all the
    // same.
    KeyScalingView unbound{1, 2, 4};
    ASSERT_TRUE(
        unbound.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{100, 10, 163, 57}, host.hwnd(), 2));
    unbound.invalidate(true);
    UpdateWindow(unbound.hwnd());
    // An empty update region shows that the paint was completed. Left unvalidated, the window
    // would be asked to paint again and again.
    EXPECT_FALSE(GetUpdateRect(unbound.hwnd(), nullptr, FALSE));
    unbound.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);  // nothing to move
    unbound.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, 0);
}

TEST_F(KeyScalingViewTest, TheViewsShowTheirCurvesInTheirLayoutsAtEveryScale)
{
    guitest::HostWindow frame{300, 130};
    guitest::SolidProvider panel{0x3A2E24};
    struct Look
    {
        std::uint8_t kind, layoutMode;
        int theme;
        bool bDimmed;
        int selected;  // a handle hovered before the picture
    };
    // Covers both kinds in two themes, with one dimmed view of either kind and a different handle
    // selected within each pair.
    const Look looks[] = {{0, 1, 0, false, 1}, {1, 4, 0, false, 0}, {0, 1, 2, false, 2},
                          {1, 4, 2, false, 1}, {0, 0, 0, true, 1},  {1, 3, 2, true, 2}};
    // Owns the views until the test ends, since the screenshot and the pixel check need their
    // windows. The frame and background are declared earlier and so outlive them.
    std::vector<std::unique_ptr<KeyScalingView>> views;
    Synth::EnvelopeGroup& env = part.envelope(3);
    env.getKeyAmpScale().left.setNormalised(0.85f, &quiet);
    env.getKeyAmpScale().right.setNormalised(0.2f, &quiet);
    env.getKeyAmpScale().breakpoint.setNormalised(0.4f, &quiet);
    env.getKeyRateScale().left.setNormalised(0.3f, &quiet);
    env.getKeyRateScale().right.setNormalised(0.9f, &quiet);
    env.getKeyRateScale().slopeLeft.setNormalised(1.0f, &quiet);
    env.getKeyRateScale().breakpoint.setNormalised(0.7f, &quiet);
    // A locked breakpoint puts the lock's look into the amplitude pictures.
    env.getKeyAmpScale().breakpoint.setLocked(true, false);
    int x = 4;
    int y = 4;
    for (const Look& look : looks) {
        auto v = std::make_unique<KeyScalingView>(look.kind, static_cast<std::uint8_t>(3), look.layoutMode);
        // The group has to match the kind given to the constructor.
        v->bindGroup(look.kind == 0 ? &env.getKeyAmpScale() : &env.getKeyRateScale());
        v->setBackground({&panel, 0x05});
        v->applyTheme(look.theme);
        v->setDimmed(look.bDimmed);
        ASSERT_TRUE(v->createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                guitest::scaled(RECT{x, y, x + 63, y + 47}), frame.hwnd(), 1));
        // The point is asked for after creation, and the move selects the handle as a real pointer
        // would.
        v->sendMessage(WM_MOUSEMOVE, 0,
                       MAKELPARAM(v->handlePoint(look.selected).x, v->handlePoint(look.selected).y));
        views.push_back(std::move(v));
        x += 70;
        // Three views fit in a row, at x = 4, 74 and 144. The next would be at 214, so it wraps
        // and the second row starts at y = 59.
        if (x > 200) {
            x = 4;
            y += 55;
        }
    }
    guitest::pump();
    for (auto& v : views)
        UpdateWindow(v->hwnd());
    EXPECT_FALSE(guitest::saveScreenshot(frame.hwnd(), "key-scaling-views").empty());

    // The selected breakpoint's centre wears the selection colour of its kind.
    KeyScalingView& amp = *views[0];
    int w = 0;
    int h = 0;
    const std::vector<std::uint32_t> px = guitest::capturePixels(amp.hwnd(), w, h);
    // The first view has theme 0, is not dimmed and was hovered at its breakpoint, so that handle
    // wears the selection colour even though it is locked.
    const POINT centre = amp.handlePoint(1);
    const ColourTheme& t = s_colourThemes[0];
    // Pixels are stored row by row, so the index is y * w + x. The theme colour is converted to
    // the form in which a screen capture returns it.
    EXPECT_EQ(px[static_cast<std::size_t>(centre.y * w + centre.x)],
              guitest::screenOf(t.colour(ThemeField::keyViewColours, 0, 2)));
}
