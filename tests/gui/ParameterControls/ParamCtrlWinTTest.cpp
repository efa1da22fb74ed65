/*
 * Drives one parameter-bound control with mouse messages and checks the traffic in both
 * directions: gestures that become parameter edits and host calls, and changes made elsewhere that
 * come back as updates. The fixture connects a single parameter to a recording host listener and
 * to a real child window. Tests send messages or change the parameter, then compare the records:
 * the host calls, the updates the control received and the clicks that got through to the widget.
 * Changes from another thread are looked at twice, before and after the message queue is pumped,
 * because they must arrive on the GUI thread.
 */
#include "../GuiTestSupport.h"

#include "../../plugin/RecordingHostBridge.h"
#include "ParameterControls/ParamCtrlGroupWinT.h"
#include "ParameterControls/ParamCtrlWinT.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"
#include "controls/base/CustomWnd.h"
#include "platform/ui/Env.h"
#include "platform/vst/AudioEffectX.h"
#include "plugin/ParamChangeListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bridge = RecordingHostBridge;

// Stands for the same parameter in sibling groups: records how it was asked to randomise.
class RecordingMultiGroup : public ParamBlock
{
public:
    std::vector<ParamChangeContext> randomised;
    void setLockedAll(bool) override {}
    void resetAll(ParameterBase::ResetKind, const ParamChangeContext*) override {}
    void randomiseAll(RandomSource&, const ParamChangeContext* pContext) override
    {
        // Copied, because the test reads the context after the call has returned; pContext must
        // not be null.
        randomised.push_back(*pContext);
    }
};

class Root : public RootGroupParam
{
public:
    // &level is passed before level is constructed, so the base constructor can do no more than
    // keep the pointer. The host index is assigned in the body, when level exists; it is the 3 in
    // the expected "begin 3".
    Root() : RootGroupParam(nullptr, "Synth", {&level}) { assignHostIndices(3); }
    bool hasMultiGroup(const ParameterBase*) const override { return bMulti; }
    ParamBlock* getMultiGroup(const ParameterBase*) override { return bMulti ? &multiGroup : nullptr; }

    ParameterFloatPos level{this, "Level", {.init = 0.25f, .min = 0.0f, .max = 1.0f}};
    // Read by both overrides above, so the yes/no answer and the pointer agree: a null group goes
    // with false.
    bool bMulti = false;
    RecordingMultiGroup multiGroup;
};

// A widget that turns a press, a drag and a release into a value with the reason of the gesture,
// as the value widgets do; and records the clicks it sees.
class DragWidget : public Controls::CustomWnd
{
public:
    DragWidget() : CustomWnd(0, nullptr, 0) {}
    float value = 0.0f;
    // Presses and left releases only, no moves. An entry means that ParamCtrlWinT let the message
    // through.
    std::vector<UINT> clicks;

protected:
    // Called after value is set, so an override can read it; classes that do not edit leave it
    // empty.
    virtual void widgetChanged(ParamChangeContext::Gesture phase) {}
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // One pixel is a hundredth: x = 40 gives 0.40. The cast through short keeps the sign of a
        // position left of the window, so a low word of 65531 is -5 and gives -0.05, not 655.31.
        const float x = static_cast<float>(static_cast<short>(LOWORD(l))) / 100.0f;
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
            clicks.push_back(msg);
            CustomWnd::windowProc(msg, w, l);
            value = x;
            widgetChanged(msg == WM_LBUTTONDOWN ? ParamChangeContext::Gesture::Begin
                          : msg == WM_LBUTTONUP ? ParamChangeContext::Gesture::End
                                                : ParamChangeContext::Gesture::Single);
            return 0;
        case WM_MOUSEMOVE:
            // A move edits only while the left button is held, so hovering changes nothing.
            if ((w & MK_LBUTTON) != 0) {
                value = x;
                widgetChanged(ParamChangeContext::Gesture::Continue);
            }
            return 0;
        default:
            return CustomWnd::windowProc(msg, w, l);
        }
    }
};

class BoundWidget : public ParamCtrlWinT<DragWidget>
{
public:
    std::vector<UpdateContext> updates;
    // Raised last in update(), so a test that sees it grow finds updates and shown already
    // written.
    std::atomic<int> updateCount{0};
    // -1 lies outside the normalised range, so it cannot pass for a value; update() also shows it
    // when no parameter is bound.
    float shown = -1.0f;
    bool lockedLook = false;

    void update(UpdateContext uc) override
    {
        updates.push_back(uc);
        shown = _pParam != nullptr ? _pParam->getNormalised() : -1.0f;
        ++updateCount;
    }
    void showLock(UpdateContext, ParameterBase* p) override { lockedLook = p->isLocked(); }
    void onUserEdit(ParamChangeContext::Gesture gesture) override { editParam(value, gesture); }
    void setRightClickToWidget(bool b) { _bRightClickToWidget = b; }

protected:
    void widgetChanged(ParamChangeContext::Gesture phase) override
    {
        // Single comes only from a right press. Without this filter a plain right click handed to
        // the widget at x = 50 would set the parameter to 0.5.
        if (phase != ParamChangeContext::Gesture::Single)
            onUserEdit(phase);
    }
};

class ParamCtrlWinTTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is not a member of the fixture, so calls from an earlier test could still be
        // in it.
        recordedHostCalls().clear();
        // Mouse messages carry Ctrl and Shift in their key flags but not Alt, which has to be
        // asked for separately. The lambda reads altDown at each query, so a test can switch it
        // between clicks.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_MENU && altDown; });
        root.level.addListener(&bridge);
        // Attached before the window is created, so the update sent on creation already has a
        // value to read.
        control.attach(&root.level);
        ASSERT_TRUE(
            control.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 20}, host.hwnd(), 1));
    }
    void TearDown() override
    {
        root.level.removeListener(&bridge);
        // The lambda holds this fixture and must not outlive it.
        ui::env::setKeyStateOverride(nullptr);
    }
    // Sent, not posted: the control has handled the message when this returns, so results can be
    // checked at once.
    LRESULT click(UINT msg, WPARAM keys, int x = 50)
    {
        return control.sendMessage(msg, keys, MAKELPARAM(x, 5));
    }

    bool altDown = false;
    // Members are destroyed in reverse order: the control goes before the root that owns its
    // parameter and before its parent window.
    guitest::HostWindow host;
    Bridge bridge;
    Root root;
    BoundWidget control;
};

}  // namespace

TEST_F(ParamCtrlWinTTest, CreationShowsTheValueAndADragReachesTheHostInPhases)
{
    ASSERT_FALSE(control.updates.empty());
    EXPECT_EQ(control.updates.front().type, UpdateContext::Type::Init);
    EXPECT_FALSE(control.updates.front().bInval);
    EXPECT_FLOAT_EQ(control.shown, 0.25f);

    click(WM_LBUTTONDOWN, MK_LBUTTON, 10);
    click(WM_MOUSEMOVE, MK_LBUTTON, 20);
    click(WM_MOUSEMOVE, MK_LBUTTON, 30);
    click(WM_LBUTTONUP, 0, 40);
    // The press gives "begin" and the first value, the release gives the last value and then
    // "end", so one pair encloses all four values.
    EXPECT_EQ(recordedHostCalls(), (std::vector<std::string>{"begin 3", "automate 3 0.10", "automate 3 0.20",
                                                             "automate 3 0.30", "automate 3 0.40", "end 3"}));
    EXPECT_FLOAT_EQ(root.level.getNormalised(), 0.4f);
}

TEST_F(ParamCtrlWinTTest, AChangeOnAnotherThreadArrivesThroughTheMessage)
{
    const int before = control.updateCount;
    std::thread host([this] { root.level.setNormalisedFromHost(0.75f, true); });
    // Joined first, so the change is complete and only pumping on this thread can still raise the
    // count.
    host.join();
    EXPECT_EQ(control.updateCount, before);  // posted, not called
    ASSERT_TRUE(guitest::pumpUntil([&] { return control.updateCount > before; }));
    EXPECT_FLOAT_EQ(control.shown, 0.75f);
    EXPECT_EQ(control.updates.back().type, UpdateContext::Type::ValueChange);
    EXPECT_TRUE(control.updates.back().bInval);

    // On the GUI thread the same change calls the control directly.
    root.level.setNormalisedFromHost(0.5f, false);
    EXPECT_FLOAT_EQ(control.shown, 0.5f);
    EXPECT_TRUE(recordedHostCalls().empty());  // the host's own changes are never echoed
}

TEST_F(ParamCtrlWinTTest, TheUpdateMessageTakesTheTypeAndDerivesTheRepaint)
{
    EXPECT_EQ(control.sendMessage(WM_PARAM_UPDATE, 0x10000), TRUE);
    EXPECT_EQ(control.updates.back().type, UpdateContext::Type::Init);
    EXPECT_FALSE(control.updates.back().bInval);
    control.sendMessage(WM_PARAM_UPDATE, 5);
    EXPECT_EQ(control.updates.back().type, UpdateContext::Type::ControllingParamChange);
    EXPECT_TRUE(control.updates.back().bInval);
}

TEST_F(ParamCtrlWinTTest, CtrlShiftClickTogglesTheLockAndTheWidgetSeesNothing)
{
    click(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
    click(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT);
    // Had the press reached the widget, its default x of 50 would have sent 0.5 to the host.
    EXPECT_TRUE(root.level.isLocked());
    EXPECT_TRUE(control.clicks.empty());
    EXPECT_TRUE(recordedHostCalls().empty());
    click(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
    click(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT);
    EXPECT_FALSE(root.level.isLocked());
    // Without the gesture the same modifiers on a release reach the widget.
    click(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(control.clicks, std::vector<UINT>{WM_LBUTTONUP});
}

TEST_F(ParamCtrlWinTTest, RightClicksResetByModifiers)
{
    struct Case
    {
        WPARAM keys;
        float expected;
    };
    for (const Case& c : {Case{0, 0.25f}, Case{MK_SHIFT, 0.25f}, Case{MK_CONTROL, 0.25f},
                          Case{MK_CONTROL | MK_SHIFT, 0.0f}}) {
        // Moved away from both expected results before each case, so a click that does nothing
        // cannot pass on the value left by the previous one.
        root.level.setNormalisedFromHost(0.9f, false);
        click(WM_RBUTTONDOWN, c.keys | MK_RBUTTON);
        EXPECT_FLOAT_EQ(root.level.getNormalised(), c.expected) << c.keys;
        EXPECT_FLOAT_EQ(control.shown, c.expected);
    }
    EXPECT_TRUE(control.clicks.empty());  // a reset never reaches the widget

    // A widget that takes plain right clicks gets them; the modifiers still reset.
    control.setRightClickToWidget(true);
    root.level.setNormalisedFromHost(0.9f, false);
    click(WM_RBUTTONDOWN, MK_RBUTTON);
    EXPECT_EQ(control.clicks, std::vector<UINT>{WM_RBUTTONDOWN});
    EXPECT_FLOAT_EQ(root.level.getNormalised(), 0.9f);
    click(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL | MK_SHIFT);
    EXPECT_FLOAT_EQ(root.level.getNormalised(), 0.0f);
}

TEST_F(ParamCtrlWinTTest, MiddleClickRandomisesAndAltRespectsTheLock)
{
    // A random value may happen to be 0.5, so no single click has to change it; one change in
    // eight is enough.
    int changed = 0;
    for (int i = 0; i < 8; ++i) {
        root.level.setNormalisedFromHost(0.5f, false);
        click(WM_MBUTTONDOWN, MK_MBUTTON);
        changed += root.level.getNormalised() != 0.5f;
        EXPECT_FLOAT_EQ(control.shown, root.level.getNormalised());
    }
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(control.clicks.empty());

    // Locked: a plain middle click ignores the lock; with Alt it is skipped unless Shift is held.
    root.level.setNormalisedFromHost(0.5f, false);
    root.level.setLocked(true, false);
    altDown = true;
    for (int i = 0; i < 8; ++i)
        click(WM_MBUTTONDOWN, MK_MBUTTON);
    // Only the final value is compared; eight clicks make it unlikely that a randomised value is
    // 0.5 by chance.
    EXPECT_FLOAT_EQ(root.level.getNormalised(), 0.5f);
    altDown = false;
    changed = 0;
    for (int i = 0; i < 8; ++i) {
        click(WM_MBUTTONDOWN, MK_MBUTTON);
        changed += root.level.getNormalised() != 0.5f;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(ParamCtrlWinTTest, CtrlMiddleClickRandomisesTheWholeMultiGroup)
{
    using Scope = ParamChangeContext::Scope;
    root.bMulti = true;
    click(WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL);
    altDown = true;
    click(WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL | MK_SHIFT);
    ASSERT_EQ(root.multiGroup.randomised.size(), 2u);
    // A reference into the vector: another recorded call could move the elements, so both contexts
    // are read before the last click.
    const ParamChangeContext& plain = root.multiGroup.randomised[0];
    EXPECT_EQ(plain.origin, ParamChangeContext::Origin::Editor);
    EXPECT_EQ(plain.scope, Scope::EachOfMultiGroup);
    EXPECT_FALSE(plain.bIgnoreLock);
    EXPECT_EQ(plain.updateContext.type, UpdateContext::Type::ValueChange);
    const ParamChangeContext& withAlt = root.multiGroup.randomised[1];
    // The second click adds Alt and Shift together, so this fixes the result of the pair, not the
    // share of each key.
    EXPECT_EQ(withAlt.scope, Scope::WholeBlock);
    EXPECT_TRUE(withAlt.bIgnoreLock);
    // Without Ctrl the one parameter is randomised, multi-group or not.
    altDown = false;
    click(WM_MBUTTONDOWN, MK_MBUTTON);
    EXPECT_EQ(root.multiGroup.randomised.size(), 2u);
}

TEST_F(ParamCtrlWinTTest, AControlWithoutAWindowDropsPostedRefreshesAndReReadsOnCreation)
{
    control.destroyWindow();
    EXPECT_FALSE(control.hasWindow());
    root.level.setNormalisedFromHost(0.6f, true);
    // Anything still posted for the destroyed window is delivered here, before a new window
    // exists.
    guitest::pump();
    ASSERT_TRUE(control.createEx(0, nullptr, "", WS_CHILD, RECT{0, 0, 100, 20}, host.hwnd(), 1));
    // The last entry, not the first: the record still starts with the update from SetUp.
    EXPECT_EQ(control.updates.back().type, UpdateContext::Type::Init);
    EXPECT_FLOAT_EQ(control.shown, 0.6f);
}

namespace {

// Watches the level of the root while bound to nothing: changes arrive through the message.
class GroupWatcher : public ParamCtrlGroupWinT<DragWidget>
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> changes;

    void update(UpdateContext) override {}
    void showLock(UpdateContext, ParameterBase*) override {}
    void onUserEdit(ParamChangeContext::Gesture) override {}
    void onGroupParamChange(WPARAM parameter, LPARAM detail) override
    {
        changes.emplace_back(parameter, detail);
    }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override
    {
        // Only forwards. The record is written when the message is handled on the GUI thread, so
        // it needs no lock.
        postGroupParamChange(pParam, pContext);
    }
};

}  // namespace

TEST_F(ParamCtrlWinTTest, AGroupChangeFromAnotherThreadArrivesAsItsMessage)
{
    GroupWatcher watcher;
    ASSERT_TRUE(watcher.createEx(0, nullptr, "", WS_CHILD, RECT{0, 0, 10, 10}, host.hwnd(), 2));
    root.level.addListener(&watcher);
    // However many, they arrive as one change naming no parameter (those gathered stand for
    // one or more of the watched).
    std::thread([this] {
        for (float v : {0.1f, 0.2f, 0.3f})
            root.level.setNormalisedFromHost(v, true);
    }).join();
    EXPECT_TRUE(watcher.changes.empty());
    ASSERT_TRUE(guitest::pumpUntil([&] { return !watcher.changes.empty(); }));
    // Pumps once more after the first arrival: a second message would be recorded here and break
    // the count of one.
    guitest::pump();
    ASSERT_EQ(watcher.changes.size(), 1u);
    EXPECT_EQ(watcher.changes[0].first, 0u);
    EXPECT_EQ(watcher.changes[0].second, static_cast<LPARAM>(ParamChangeContext::Reason::HostAutomation));
    // The watcher is local while the parameter lives on in the fixture, so it must be removed
    // before it goes out of scope.
    root.level.removeListener(&watcher);
}
