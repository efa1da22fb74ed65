/*
 * Checks who hears of a parameter change and how. A set call carries a context with its origin,
 * reason and gesture, and the parameter uses it to decide whether a lock holds, whether the bound
 * control is updated or posted to, and what the group's listeners are told. The fixture binds a
 * recording control and a recording listener to one parameter, and the tests count the calls they
 * receive. The last tests cover binding controls to parameters and packing an update into a
 * message parameter.
 */
#include "ParamTestSupport.h"

#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Gesture = ParamChangeContext::Gesture;
using Reason = ParamChangeContext::Reason;
using Kind = ParamGroupListener::Kind;

class TestRoot : public RootGroupParam {
public:
    // The addresses of level and mode go to the base before the members are constructed, so the
    // base constructor may keep them but must not use the parameters yet.
    TestRoot() : RootGroupParam(nullptr, "Test", {&level, &mode}) {}

    ParameterFloatPos level{this, "Level", {.init = 0.5f, .min = 0.0f, .max = 1.0f}};
    Choice5Param mode{this, "Mode", {.init = 1}};
};

// Starts each test with level at 0.5, one control bound to it and one listener of the editor
// window kind. As gtest builds a new fixture for each test, no records carry over.
class ParameterNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.attach(&root.level);
        root.level.addListener(&listener);
    }
    void TearDown() override { root.level.removeListener(&listener); }

    // Declared first and so destroyed last: the control's destructor detaches from a parameter
    // that still exists.
    TestRoot root;
    RecordingControl control;
    RecordingListener listener;
    // An editor's edit ignores locks, unlike a context from the host.
    const ParamChangeContext edit = ParamChangeContext::editorEdit(Gesture::Single);
};

TEST_F(ParameterNotify, HostCannotOverrideALockButTheEditorCan)
{
    root.level.setLocked(true, false);
    // A locked parameter drops the host's value completely: no store, no listener call and no
    // control update.
    root.level.setNormalisedFromHost(0.9f, false);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.5f);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(control.updates.empty());

    root.level.setNormalised(0.9f, &edit);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.9f);
    EXPECT_EQ(listener.changes.size(), 1u);
}

TEST_F(ParameterNotify, HostSetsReachTheControlByPostingFromOtherThreads)
{
    // The flag says that the call comes from another thread. The control then gets a post instead
    // of a direct update, while listeners are still called straight away.
    root.level.setNormalisedFromHost(0.8f, true);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.8f);
    ASSERT_EQ(control.posts.size(), 1u);
    EXPECT_TRUE(control.updates.empty());
    ASSERT_EQ(listener.contexts.size(), 1u);
    EXPECT_EQ(listener.contexts[0].origin, ParamChangeContext::Origin::Host);
    EXPECT_EQ(listener.contexts[0].reason, Reason::HostAutomation);

    root.level.setNormalisedFromHost(0.7f, false);
    EXPECT_EQ(control.updates.size(), 1u);
}

TEST_F(ParameterNotify, ValuesFromTheHostAreClampedAndNonNumbersIgnored)
{
    struct Case {
        float in;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases follow each other on one parameter: NaN comes after 1.5 was stored as 1.0, and 1.0
    // has to be there afterwards as well. Infinities end at the limit on their side.
    for (const Case& c : {Case{1.5f, 1.0f}, Case{nan, 1.0f}, Case{inf, 1.0f}, Case{-0.2f, 0.0f}, Case{-inf, 0.0f}}) {
        root.level.setNormalisedFromHost(c.in, false);
        EXPECT_FLOAT_EQ(root.level.getValue(), c.expected) << c.in;
        EXPECT_FLOAT_EQ(root.level.getNormValue(), c.expected) << c.in;
    }
}

TEST_F(ParameterNotify, EditorsOwnEditSkipsItsControlButReachesListeners)
{
    root.level.setNormalised(0.6f, &edit);
    // The control that made the edit already shows the value, so it is neither updated nor posted
    // to.
    EXPECT_TRUE(control.updates.empty());
    EXPECT_TRUE(control.posts.empty());
    EXPECT_EQ(listener.changes.size(), 1u);

    // The same edit from a part-list row is not the control's own and refreshes it.
    ParamChangeContext row = edit;
    // Only the reason differs from the edit above, so the reason is what decides whether the
    // control is refreshed.
    row.reason = Reason::PartListRowAction;
    root.level.setNormalised(0.7f, &row);
    EXPECT_EQ(control.updates.size(), 1u);
}

// A gesture writes each parameter it may move at every step, changed or not (a frequency drag
// writes coarse and fine); the listeners, the host bridge among them, hear of each parameter one
// begin at its first change and one end at the gesture's end, and nothing of one it never changed.
TEST_F(ParameterNotify, EachGestureReachesListenersWholeFromTheFirstChangeToTheEnd)
{
    struct Step
    {
        Gesture gesture;
        float value;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Gesture> heard;
    };
    // In the case first changed on the way, the two steps at 0.5 are silent, the first 0.7 is
    // heard as the begin although it was sent as a continue, the repeated 0.7 is silent, and the
    // end is heard although it changes nothing. Where the end brings the only change, begin and
    // end fall together and one single edit is heard.
    const Case cases[] = {
        {"a drag",
         {{Gesture::Begin, 0.6f}, {Gesture::Continue, 0.7f}, {Gesture::End, 0.8f}},
         {Gesture::Begin, Gesture::Continue, Gesture::End}},
        {"the last step changes nothing",
         {{Gesture::Begin, 0.6f}, {Gesture::End, 0.6f}},
         {Gesture::Begin, Gesture::End}},
        {"never changed", {{Gesture::Begin, 0.5f}, {Gesture::Continue, 0.5f}, {Gesture::End, 0.5f}}, {}},
        {"first changed on the way",
         {{Gesture::Begin, 0.5f},
          {Gesture::Continue, 0.5f},
          {Gesture::Continue, 0.7f},
          {Gesture::Continue, 0.7f},
          {Gesture::End, 0.7f}},
         {Gesture::Begin, Gesture::End}},
        {"changed by the end alone", {{Gesture::Begin, 0.5f}, {Gesture::End, 0.9f}}, {Gesture::Single}},
        {"a single edit", {{Gesture::Single, 0.2f}, {Gesture::Single, 0.2f}}, {Gesture::Single}},
    };
    // In turn: a case that left a gesture open would show in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the value back to 0.5 from wherever the last case left it, so that steps at 0.5
        // really are no change.
        const ParamChangeContext start = ParamChangeContext::host(false);
        root.level.setNormalised(0.5f, &start);
        // The return to 0.5 may have been heard too and must not count for this case.
        listener.contexts.clear();
        for (const Step& step : c.steps) {
            const ParamChangeContext context = ParamChangeContext::editorEdit(step.gesture);
            root.level.setNormalised(step.value, &context);
        }
        std::vector<Gesture> heard;
        for (const ParamChangeContext& context : listener.contexts)
            heard.push_back(context.gesture);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(ParameterNotify, ForcedRefreshUpdatesTheControlEvenWithoutChange)
{
    ParamChangeContext c = ParamChangeContext::host(false);
    c.bForceUI = true;
    // The value already is 0.5, so listeners hear nothing, yet the forced flag still refreshes the
    // control.
    root.level.setNormalised(0.5f, &c);
    EXPECT_EQ(control.updates.size(), 1u);
    EXPECT_TRUE(listener.changes.empty());

    control.bWindow = false;
    // This one does change the value, from 0.5 to 0.1, but without a window even a forced refresh
    // is left out.
    root.level.setNormalised(0.1f, &c);
    EXPECT_EQ(control.updates.size(), 1u);  // no window, no update
}

TEST_F(ParameterNotify, ResetKindsAfterALoad)
{
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);
    // A load also makes its value the default, which the first reset below returns to; the initial
    // value stays the 0.5 given at construction.
    root.level.setNormalised(0.25f, &load);
    EXPECT_FLOAT_EQ(root.level.getDefaultValue(), 0.25f);
    // Moves away from the loaded value, so that the reset has something to do.
    root.level.setNormalised(0.9f, &edit);

    root.level.reset(ParameterBase::ResetKind::Default, &edit);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.25f);
    root.level.reset(ParameterBase::ResetKind::Initial, &edit);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.5f);
    root.level.reset(ParameterBase::ResetKind::Zero, &edit);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.0f);
    EXPECT_FLOAT_EQ(root.level.getNormValue(), 0.0f);

    // A locked parameter keeps its value unless the reset ignores locks.
    root.level.setLocked(true, false);
    const ParamChangeContext host = ParamChangeContext::host(false);
    // The host context respects the lock, so the value stays at 0 instead of returning to 0.5.
    root.level.reset(ParameterBase::ResetKind::Initial, &host);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.0f);
}

TEST_F(ParameterNotify, LockChangesReachOnlyPartListRows)
{
    // With the fixture's editor window listener, three kinds are registered on the one parameter,
    // and only the row may hear of the lock. The bound control is told separately, through
    // showLock.
    RecordingListener row(Kind::PartListRow);
    RecordingListener bridge(Kind::HostBridge);
    root.level.addListener(&row);
    root.level.addListener(&bridge);
    root.level.setLocked(true, false);
    EXPECT_EQ(row.locks.size(), 1u);
    EXPECT_TRUE(bridge.locks.empty());
    EXPECT_TRUE(listener.locks.empty());
    EXPECT_EQ(control.lockShows.size(), 1u);
    // Both are locals and are gone before the fixture's root, so they have to be taken off the
    // list here.
    root.level.removeListener(&row);
    root.level.removeListener(&bridge);
}

TEST_F(ParameterNotify, ListenersAreCalledInOrderAndRemovedWithEveryOccurrence)
{
    RecordingListener second;
    root.level.addListener(&second);
    // Adding a listener twice is allowed and means two calls for each change; a single removal
    // takes out both entries.
    root.level.addListener(&second);
    EXPECT_EQ(root.level.getListeners(), (std::vector<ParamGroupListener*>{&listener, &second, &second}));
    root.level.setNormalised(0.1f, &edit);
    EXPECT_EQ(second.changes.size(), 2u);
    root.level.removeListener(&second);
    EXPECT_EQ(root.level.getListeners(), (std::vector<ParamGroupListener*>{&listener}));
}

// A listener that removes itself during the walk.
class SelfRemovingListener : public RecordingListener {
public:
    void onParamChanged(ParameterBase* p, const ParamChangeContext* pContext) override
    {
        // Records the call before leaving the list, so the test can count it.
        RecordingListener::onParamChanged(p, pContext);
        p->removeListener(this);
    }
};

TEST_F(ParameterNotify, AListenerMayRemoveItselfDuringTheWalk)
{
    SelfRemovingListener once;
    RecordingListener after;
    root.level.addListener(&once);
    root.level.addListener(&after);
    root.level.setNormalised(0.1f, &edit);
    root.level.setNormalised(0.2f, &edit);
    EXPECT_EQ(once.changes.size(), 1u);
    // The listener after the removed one must not be skipped in the walk where the list shrinks,
    // so it hears both changes while the other hears one.
    EXPECT_EQ(after.changes.size(), 2u);
    root.level.removeListener(&after);
}

TEST_F(ParameterNotify, ParametersWithoutARootHaveNoListeners)
{
    ParameterFloatPos loose(nullptr, "Loose", {.init = 0.0f});
    // Listeners are kept by way of the root group, so without one this call has no effect and
    // there is nothing to remove later.
    loose.addListener(&listener);
    EXPECT_TRUE(loose.getListeners().empty());
    EXPECT_EQ(loose.getMultiGroup(), nullptr);
    EXPECT_FALSE(loose.isInMultiGroup());
}

TEST(ParamUIListener, BindingTakesTheParameterFromAnotherControl)
{
    TestRoot root;
    // Declared after the root, so both controls detach in their destructors before the parameters
    // are gone.
    RecordingControl first, second;
    first.attach(&root.level);
    // A parameter has one control at a time, and the last one to attach gets it.
    second.attach(&root.level);
    EXPECT_EQ(root.level.getUIListener(), &second);
    EXPECT_EQ(first.getParam(), &root.level);  // still points there until it re-attaches

    // The first control moving on must not unbind the parameter from the second.
    first.attach(&root.mode);
    EXPECT_EQ(root.level.getUIListener(), &second);
    EXPECT_EQ(root.mode.getUIListener(), &first);
}

TEST(ParamUIListener, RebindingShowsADifferentLockState)
{
    TestRoot root;
    RecordingControl control;
    root.mode.setLocked(true, false);
    control.attach(&root.level);
    // The control starts out showing no lock and level has none, so there is nothing to redraw.
    EXPECT_TRUE(control.lockShows.empty());
    // Now the lock state differs from what the control shows, so it is told once, with a plain
    // refresh that asks for no repaint.
    control.attach(&root.mode);
    ASSERT_EQ(control.lockShows.size(), 1u);
    EXPECT_EQ(control.lockShows[0].type, UpdateContext::Type::Refresh);
    EXPECT_FALSE(control.lockShows[0].bInval);
    // Attaching null unbinds the control, and the parameter forgets it as well.
    control.attach(nullptr);
    EXPECT_EQ(root.mode.getUIListener(), nullptr);
}

TEST(ParamUIListener, UserEditsCarryTheEditorContext)
{
    TestRoot root;
    RecordingControl control;
    RecordingListener listener;
    control.attach(&root.level);
    root.level.addListener(&listener);
    // The recording control sends this value when onUserEdit is called, so it has to be set first.
    control.pendingValue = 0.75f;
    control.onUserEdit(Gesture::Begin);
    EXPECT_FLOAT_EQ(root.level.getValue(), 0.75f);
    // 0.75 differs from the initial 0.5, so this first step is a real change and the begin reaches
    // the listener.
    ASSERT_EQ(listener.contexts.size(), 1u);
    const ParamChangeContext& c = listener.contexts[0];
    EXPECT_EQ(c.origin, ParamChangeContext::Origin::Editor);
    EXPECT_TRUE(c.bIgnoreLock);
    EXPECT_EQ(c.gesture, Gesture::Begin);
    root.level.removeListener(&listener);
}

TEST(ParamUIListener, PostedUpdatesEncodeTypeAndRepaint)
{
    struct Case {
        UpdateContext sent;
        std::uintptr_t wParam;
        bool bInvalOnReceipt;
    };
    using T = UpdateContext::Type;
    // The low 16 bits hold the type and bit 16 the repaint flag: type 4 with repaint is 0x10004.
    // On receipt the type decides about repainting, not the flag: type 5 was sent without it and
    // arrives with true, while type 3 was sent with it and arrives with false.
    for (const Case& c : {Case{{T::ValueChange, true}, 0x10004, true}, Case{{T::ControllingParamChange, false}, 5, true},
                          Case{{T::Refresh, true}, 0x10003, false}, Case{{T::Init, false}, 0, false}}) {
        EXPECT_EQ(UpdateContext::toMessageParam(c.sent), c.wParam);
        const UpdateContext received = UpdateContext::fromMessageParam(c.wParam);
        EXPECT_EQ(received.type, c.sent.type);
        EXPECT_EQ(received.bInval, c.bInvalOnReceipt);
    }
}

}  // namespace
