/*
 * Exercises the envelope graph with mouse and wheel messages and checks the parameters, the
 * gestures told to a host, and the painted pixels. The fixture binds one graph to operator 0 and
 * another to the modulation envelope at index 6. Tests ask a graph for a handle's point, send
 * messages there, and compare the change with the layout's scales, which turn pixels into
 * normalised values. Alt and Shift come from fixture flags through a key state override, while
 * Ctrl and Shift also travel in the messages, so a test has to set the ones its gesture uses.
 */
#include "../GuiTestSupport.h"

#include "Effects/FxReverbParams.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "editor/envelope/EnvelopeGraphView.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Editor::GraphPoint;
using Gesture = ParamChangeContext::Gesture;
using Synth::EnvelopeGroup;

// What the host bridge would be told: every change of the watched parameters with its gesture.
struct HostRecorder : ParamGroupListener
{
    struct Edit
    {
        ParameterBase* param;
        Gesture gesture;
    };
    Kind getKind() const override { return Kind::HostBridge; }
    // Keeps the edits in order of arrival, so a test can look at the first and last gesture as
    // well as count them.
    void onParamChanged(ParameterBase* p, const ParamChangeContext* c) override
    {
        edits.push_back({p, c->gesture});
    }
    int count(ParameterBase* p, Gesture g) const
    {
        return static_cast<int>(std::count_if(edits.begin(), edits.end(),
                                              [&](const Edit& e) { return e.param == p && e.gesture == g; }));
    }
    std::vector<Edit> edits;
};

// Stands in for the graph's owner and counts how often the graph asks for its information to be
// refreshed.
struct InfoCounter : Editor::EnvelopeGraphOwner
{
    void refreshInfo() override { ++count; }
    int count = 0;
};

class EnvelopeGraphViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // Alt has no flag in mouse messages, so the graph has to ask for its state. Keys other
        // than Alt and Shift read as up here, whatever the real keyboard does.
        ui::env::setKeyStateOverride(
            [this](int vk) { return (vk == VK_MENU && alt) || (vk == VK_SHIFT && shift); });
        // Watches the parameters of operator 0 alone, so changes copied to other operators or made
        // in the modulation envelope are not recorded.
        for (ParameterBase* p : env().getParams())
            part.addParamListener(p, &host);
        // The envelope is bound before the window is created, so the first paint already has
        // something to draw.
        graph.setEnvelope(&env());
        ASSERT_TRUE(graph.createEx(0, graph.className(), "", WS_CHILD | WS_VISIBLE,
                                   guitest::scaled(RECT{10, 10, 253, 101}), hostWindow.hwnd(), 1));
        modGraph.setEnvelope(part.getEnvelopes()[6]);
        ASSERT_TRUE(modGraph.createEx(0, modGraph.className(), "", WS_CHILD | WS_VISIBLE,
                                      guitest::scaled(RECT{10, 110, 253, 201}), hostWindow.hwnd(), 2));
        guitest::pump();
    }
    void TearDown() override
    {
        // The override captures the fixture, so it must be removed before the fixture is
        // destroyed.
        ui::env::setKeyStateOverride(nullptr);
        for (ParameterBase* p : env().getParams())
            part.removeParamListener(p, &host);
    }

    // Indices 0 to 5 are the operators and 6 is the modulation envelope.
    EnvelopeGroup& env(int op = 0) { return *part.getEnvelopes()[static_cast<std::size_t>(op)]; }
    static LPARAM at(GraphPoint p)
    {
        // Rounds to whole pixels, which can shift a point by up to half a pixel. That is one
        // reason the checks on dragged values allow a tolerance.
        return MAKELPARAM(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    // A press on the stage's handle, moves to each offset from it, and the release there.
    void drag(Editor::EnvelopeGraphView& g, int stage, std::vector<POINT> offsets, WPARAM keys = 0)
    {
        // The start is read once, because the handle moves along with the drag. Offsets count from
        // this point and do not add up: {3, 0}, {6, 4}, {9, 8} end 9 right and 8 down.
        const GraphPoint start = g.getHandlePoint(stage);
        // The pointer first moves onto the handle, as a real one would, so the graph has hovered
        // and selected it before the press.
        g.sendMessage(WM_MOUSEMOVE, keys, at(start));
        g.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, at(start));
        GraphPoint last = start;
        for (POINT o : offsets) {
            last = {start.x + static_cast<float>(o.x), start.y + static_cast<float>(o.y)};
            g.sendMessage(WM_MOUSEMOVE, MK_LBUTTON | keys, at(last));
        }
        // In a button-up message the released button's flag is already clear, so only the
        // modifiers are passed.
        g.sendMessage(WM_LBUTTONUP, keys, at(last));
    }
    void wheel(Editor::EnvelopeGraphView& g, int delta, WORD keys = 0)
    {
        // WM_MOUSEWHEEL carries screen coordinates, unlike the move and button messages, so the
        // point has to be converted.
        POINT p{5, 5};
        ClientToScreen(g.hwnd(), &p);
        g.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(p.x, p.y));
    }
    // A change from outside the graph (another control, the host), which the graph must show.
    void set(ParameterBase& p, float n)
    {
        // These changes can reach the recorder too, so tests that check gestures clear its list
        // after their setup.
        const ParamChangeContext c = ParamChangeContext::host(false);
        p.setNormalised(n, &c);
    }

    bool alt = false;
    bool shift = false;
    // Takes the address of synth before synth is constructed, and synth then takes reverb by
    // reference. The order of the two declarations matters.
    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
    HostRecorder host;
    InfoCounter info;
    guitest::HostWindow hostWindow{300, 220};
    // Declared after the part, the owner and the host window, so the graphs are destroyed before
    // the things they refer to.
    Editor::OperatorEnvGraphView graph{0, &info};
    Editor::ModEnvGraphView modGraph{&info};
};

}  // namespace

TEST_F(EnvelopeGraphViewTest, EachHandleDragsItsTimeAndLevelWithOneBeginAndOneEnd)
{
    struct Stage
    {
        int stage;
        ParameterBase* time;
        ParameterBase* level;
    };
    EnvelopeGroup& e = env();
    set(e.releaseLevel, 0.3f);
    // Stage 5, the sustain's end, is left out because it cannot be dragged. The release level
    // starts at 0.3 so that dragging down has room to lower it.
    const Stage stages[] = {{1, &e.delayTime, nullptr},
                            {2, &e.attackTime, &e.attackLevel},
                            {3, &e.decay1Time, &e.decay1Level},
                            {4, &e.decay2Time, &e.sustainLevel},
                            {6, &e.releaseTime, &e.releaseLevel}};
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.stage);
        host.edits.clear();
        const float time = s.time->getNormValue();
        const float level = s.level != nullptr ? s.level->getNormValue() : 0.0f;
        // Three moves make one drag, so they must share a single begin and end. The pointer
        // finishes 8 pixels lower, and since y grows downwards the level has to fall.
        drag(graph, s.stage, {{3, 0}, {6, 4}, {9, 8}});
        EXPECT_GT(s.time->getNormValue(), time);
        EXPECT_EQ(host.count(s.time, Gesture::Begin), 1);
        EXPECT_EQ(host.count(s.time, Gesture::End), 1);
        EXPECT_EQ(host.edits.back().gesture, Gesture::End);
        if (s.level != nullptr) {
            EXPECT_LT(s.level->getNormValue(), level);
            EXPECT_EQ(host.count(s.level, Gesture::Begin), 1);
            EXPECT_EQ(host.count(s.level, Gesture::End), 1);
        }
        EXPECT_EQ(graph.getDragStage(), -1);
    }
    // The delay's handle moves in time only: its height is the release level's.
    EXPECT_NEAR(e.releaseLevel.getNormValue(), 0.3f - 8.0f / graph.getLayout().levelScale, 0.02f);
}

TEST_F(EnvelopeGraphViewTest, ModifiersMoveLaterStagesLevelsOrOtherOperatorsAndCtrlDragsFine)
{
    EnvelopeGroup& e = env();
    // Equal times at the start make the Shift check simple: stages that move by the same amount
    // stay equal to each other.
    for (ParameterBase* t :
         std::initializer_list<ParameterBase*>{&e.attackTime, &e.decay1Time, &e.decay2Time, &e.releaseTime})
        set(*t, 0.2f);
    // One pixel of travel as a normalised time, used below both for expected changes and for
    // tolerances.
    const float px = 1.0f / graph.getLayout().timeScale;

    // Shift: every later stage's time changes by the same amount as the dragged one's.
    const float decay1 = e.decay1Time.getNormValue();
    // Dragging decay 1 by 10 pixels takes decay 2 and the release along. The attack comes earlier
    // and stays, so it ends 10 pixels' worth behind.
    drag(graph, 3, {{10, 0}}, MK_SHIFT);
    EXPECT_NEAR(e.decay1Time.getNormValue(), decay1 + 10 * px, 2 * px);
    EXPECT_NEAR(e.decay2Time.getNormValue(), e.decay1Time.getNormValue(), px);
    EXPECT_NEAR(e.releaseTime.getNormValue(), e.decay1Time.getNormValue(), px);
    EXPECT_NEAR(e.attackTime.getNormValue(), e.decay1Time.getNormValue() - 10 * px, 2 * px);

    // Shift+Alt: the other levels move along, but a level of exactly 0 stays 0.
    set(e.releaseLevel, 0.0f);
    const float sustain = e.sustainLevel.getNormValue();
    // Shift is given twice, through the override and in the message, so that both sources agree.
    shift = alt = true;
    // Drags the attack's handle 6 pixels down. The sustain level, which belongs to another handle,
    // must fall by the same 6 / levelScale.
    drag(graph, 2, {{0, 6}}, MK_SHIFT);
    const float down = 6.0f / graph.getLayout().levelScale;
    EXPECT_NEAR(e.sustainLevel.getNormValue(), sustain - down, 0.02f);
    EXPECT_EQ(e.releaseLevel.getNormValue(), 0.0f);

    // Alt alone copies the dragged stage to the other operators.
    shift = false;
    // The alt flag is still set from the previous case; only shift was cleared.
    drag(graph, 4, {{7, 0}});
    alt = false;
    for (int op = 1; op < 6; ++op)
        EXPECT_FLOAT_EQ(env(op).decay2Time.getNormValue(), e.decay2Time.getNormValue()) << op;

    // Ctrl: a tenth of the travel, from where the fine drag began.
    const float before = e.attackTime.getNormValue();
    // The offsets end 40 pixels from the start, and a tenth of that is the 4 pixels expected
    // below.
    drag(graph, 2, {{20, 0}, {40, 0}}, MK_CONTROL);
    EXPECT_NEAR(e.attackTime.getNormValue(), before + 4 * px, 1.5f * px);
}

TEST_F(EnvelopeGraphViewTest, TheWheelMovesTheSelectedHandleAsOneStep)
{
    EnvelopeGroup& e = env();
    set(e.decay1Time, 0.3f);
    set(e.decay1Level, 0.5f);
    // Hovering is enough to select a handle, and the wheel acts on the selected one even after the
    // pointer has left it.
    graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(3)));
    ASSERT_EQ(graph.getSelectedStage(), 3);
    graph.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 2));  // off the handles: the selection stays
    EXPECT_EQ(graph.getHoverStage(), -1);
    EXPECT_EQ(graph.getSelectedStage(), 3);
    // Drops the edits made while preparing, so that the first entry belongs to the wheel.
    host.edits.clear();
    const float px = 1.0f / graph.getLayout().timeScale;
    const float time = e.decay1Time.getNormValue();
    const float level = e.decay1Level.getNormValue();
    // One notch is worth one pixel of travel on the time axis.
    wheel(graph, -WHEEL_DELTA);  // down lengthens
    EXPECT_NEAR(e.decay1Time.getNormValue(), time + px, 0.1f * px);
    ASSERT_FALSE(host.edits.empty());
    // A notch is complete in itself, so it is reported as a single change and not as the begin of
    // a gesture.
    EXPECT_EQ(host.edits.front().gesture, Gesture::Single);
    wheel(graph, -WHEEL_DELTA, MK_SHIFT);  // and with Shift raises the level
    EXPECT_NEAR(e.decay1Level.getNormValue(), level + 1.0f / graph.getLayout().levelScale, 0.002f);
    // The first notch added one pixel and this one takes back a quarter, which leaves 0.75. The
    // Shift notch between them changed the level and not the time.
    wheel(graph, WHEEL_DELTA, MK_CONTROL);  // a quarter step back
    EXPECT_NEAR(e.decay1Time.getNormValue(), time + 0.75f * px, 0.1f * px);
    // The wheel message carries no Alt flag, so Alt is set through the override.
    alt = true;
    wheel(graph, -WHEEL_DELTA);
    alt = false;
    EXPECT_FLOAT_EQ(env(3).decay1Time.getNormValue(), e.decay1Time.getNormValue());
}

TEST_F(EnvelopeGraphViewTest, ResetsRandomiseAndLocksActOnTheHandleOrTheWholeGraph)
{
    EnvelopeGroup& e = env();
    // The press alone resets nothing: the action comes with the release, which is why a left drag
    // in between can still cancel it further down.
    auto releaseRight = [&](WPARAM keys, LPARAM where) {
        graph.sendMessage(WM_MOUSEMOVE, keys, where);
        graph.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | keys, where);
        graph.sendMessage(WM_RBUTTONUP, keys, where);
    };
    set(e.attackTime, 0.7f);
    set(e.decay1Time, 0.7f);
    // The values are read back after being set, so the comparisons do not depend on how a
    // parameter stores 0.7.
    const float attack = e.attackTime.getNormValue();
    const float decay1 = e.decay1Time.getNormValue();
    releaseRight(0, at(graph.getHandlePoint(2)));
    EXPECT_NE(e.attackTime.getNormValue(), attack);  // back to its default
    EXPECT_EQ(e.decay1Time.getNormValue(), decay1);
    releaseRight(MK_CONTROL | MK_SHIFT,
                 MAKELPARAM(200, 2));  // off the handles: every graph parameter to zero
    for (ParameterBase* p : std::initializer_list<ParameterBase*>{&e.delayTime, &e.attackTime, &e.decay1Time,
                                                                  &e.attackLevel, &e.releaseTime})
        EXPECT_EQ(p->getNormValue(), 0.0f) << p->getName();

    // A right press, then a left drag, then the right release: no reset.
    set(e.decay2Time, 0.4f);
    const float decay2 = e.decay2Time.getNormValue();
    const GraphPoint h = graph.getHandlePoint(4);
    graph.sendMessage(WM_MOUSEMOVE, 0, at(h));
    graph.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at(h));
    graph.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at(h));
    graph.sendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, at({h.x + 10, h.y}));
    graph.sendMessage(WM_LBUTTONUP, MK_RBUTTON, at({h.x + 10, h.y}));
    // Read before the right button goes up, so the last check shows that the release leaves the
    // dragged value alone.
    const float dragged = e.decay2Time.getNormValue();
    EXPECT_GT(dragged, decay2);
    graph.sendMessage(WM_RBUTTONUP, 0, at({h.x + 10, h.y}));
    EXPECT_EQ(e.decay2Time.getNormValue(), dragged);

    // Locks: Ctrl+Shift+click on a handle locks its time and level; off the handles all nine.
    graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(6)));
    graph.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, at(graph.getHandlePoint(6)));
    graph.sendMessage(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, at(graph.getHandlePoint(6)));
    EXPECT_TRUE(e.releaseTime.isLocked());
    EXPECT_TRUE(e.releaseLevel.isLocked());
    EXPECT_FALSE(e.attackTime.isLocked());
    {
        // The release handle wears the lock colour's frame.
        const guitest::Shot shot(graph.hwnd());
        EXPECT_FALSE(shot.save("envelope-graph-locked-release").empty());
        const GraphPoint h6 = graph.getHandlePoint(6);
        const int reach = graph.getLayout().handleSize;
        // A square around the handle's centre, reaching one handle size to either side. The + 1 is
        // there because a RECT's right and bottom edges are exclusive.
        const RECT around{static_cast<LONG>(h6.x) - reach, static_cast<LONG>(h6.y) - reach,
                          static_cast<LONG>(h6.x) + reach + 1, static_cast<LONG>(h6.y) + reach + 1};
        EXPECT_GT(shot.count(around, guitest::screenOf(s_colourThemes[0].colour(ThemeField::lockColour)), 40),
                  3);
    }

    // Randomise over a handle changes that stage only, locks or not.
    const float attackNow = e.attackTime.getNormValue();
    // The earlier reset left the release time at 0. A random value could come out as 0 again, so
    // up to eight tries are made, ending at the first other value. The release is still locked
    // here.
    for (int i = 0; i < 8 && e.releaseTime.getNormValue() == 0.0f; ++i)
        graph.sendMessage(WM_MBUTTONDOWN, MK_MBUTTON, at(graph.getHandlePoint(6)));
    EXPECT_NE(e.releaseTime.getNormValue(), 0.0f);
    EXPECT_EQ(e.attackTime.getNormValue(), attackNow);

    graph.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 2));
    graph.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, MAKELPARAM(200, 2));
    // The graph's nine parameters are at indices 1 to 9; index 0 is outside this check.
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(e.getParams()[static_cast<std::size_t>(i)]->isLocked()) << i;
}

TEST_F(EnvelopeGraphViewTest, HoverSelectsTheNearestHandleAndNeverTheSustainEnd)
{
    EnvelopeGroup& e = env();
    const int before = info.count;
    graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(4)));
    EXPECT_EQ(graph.getHoverStage(), 4);
    EXPECT_GT(info.count, before);
    graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(5)));  // the sustain's end
    EXPECT_EQ(graph.getHoverStage(), -1);
    // The refused handle clears the hover but leaves the earlier selection, so the wheel would
    // still act on stage 4.
    EXPECT_EQ(graph.getSelectedStage(), 4);
    // Dragging the sustain end's place moves nothing.
    const float release = e.releaseTime.getNormValue();
    drag(graph, 5, {{10, 10}});
    EXPECT_EQ(e.releaseTime.getNormValue(), release);
    EXPECT_EQ(e.sustainLevel.getNormValue(), e.sustainLevel.getNormalised());
}

// The graph keeps its last picture for paints that find nothing changed (a panel composed again):
// each change of what it draws, alone, must still reach the screen.
TEST_F(EnvelopeGraphViewTest, EachChangeOfWhatTheGraphDrawsReachesThePicture)
{
    EnvelopeGroup& e = env();
    const ParamChangeContext c = ParamChangeContext::host(false);
    // The changes build on one another: the pointer goes onto handle 4 before it goes off the
    // handles again. Adding 1 modulo 4 always yields a slope other than the present one, for
    // example 3 becomes 0.
    const std::vector<guitest::PictureChange> changes = {
        {"a level", [&] { set(e.decay1Level, 0.3f); }},
        {"a slope", [&] { e.decay1Slope.setInt((e.decay1Slope.getInt() + 1) % 4, &c); }},
        {"the pointer over another handle",
         [&] { graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(4))); }},
        {"the pointer off the handles",
         [&] { graph.sendMessage(WM_MOUSEMOVE, 0, at(graph.getHandlePoint(5))); }},
        {"a lock", [&] { e.decay1Time.setLocked(true, false); }},
        {"the operator off", [&] { graph.setInactive(true); }},
        {"a modulator's colours", [&] { graph.setColourState(1); }},
    };
    guitest::expectEachChangeReachesThePicture(graph.hwnd(), changes);
}

TEST_F(EnvelopeGraphViewTest, AnUnboundGraphValidatesItsPaintAndADropCopiesTheCore)
{
    Editor::OperatorEnvGraphView unbound{1, nullptr};
    ASSERT_TRUE(unbound.createEx(0, unbound.className(), "", WS_CHILD | WS_VISIBLE, RECT{260, 10, 290, 40},
                                 hostWindow.hwnd(), 3));
    // Forces the paint at once. A paint handler that left the region invalid would be sent
    // WM_PAINT again and again, so the next check wants no update region left, even with no
    // envelope to draw.
    UpdateWindow(unbound.hwnd());
    EXPECT_FALSE(GetUpdateRect(unbound.hwnd(), nullptr, FALSE));

    set(env(2).attackTime, 0.9f);
    // Calls the receiver's method directly, as a drop would, without a drag.
    graph.copyFromOperator(2);
    EXPECT_FLOAT_EQ(env().attackTime.getNormValue(), 0.9f);
    graph.copyFromOperator(9);  // outside the part: nothing
    graph.copyFromOperator(-1);
    EXPECT_FLOAT_EQ(env().attackTime.getNormValue(), 0.9f);
}

TEST_F(EnvelopeGraphViewTest, ScreenshotsOfCurveTypesTheTailAndTheModEnvCrossingZero)
{
    EnvelopeGroup& e = env();
    EnvelopeGroup& m = *part.getEnvelopes()[6];
    struct Look
    {
        const char* name;
        int slopes[4];
        float release;
        bool inactive;
        int theme;
    };
    // Together the four looks use the slope values 0 to 8. One look is inactive, and one uses
    // another theme with the other operator colours.
    const Look looks[] = {
        {"log", {0, 1, 2, 0}, 0.0f, false, 0},
        {"exp", {8, 6, 5, 4}, 0.4f, false, 0},
        {"linear", {3, 3, 3, 3}, 0.2f, true, 0},
        {"theme2", {1, 7, 4, 8}, 0.3f, false, 2},
    };
    for (const Look& look : looks) {
        // In the same order as the numbers in Look::slopes: attack, decay 1, decay 2, release.
        ParameterBase* slopes[] = {&e.attackSlope, &e.decay1Slope, &e.decay2Slope, &e.releaseSlope};
        const ParamChangeContext c = ParamChangeContext::host(false);
        for (int i = 0; i < 4; ++i)
            slopes[i]->setInt(look.slopes[i], &c);
        set(e.releaseLevel, look.release);
        set(e.attackTime, 0.3f);
        graph.setInactive(look.inactive);
        graph.applyTheme(look.theme);
        // The colour state chooses the row of curve colours. The pixel check below reads the same
        // row: 1 for theme 2, otherwise 0.
        graph.setColourState(look.theme == 2 ? 1 : 0);
        modGraph.applyTheme(look.theme);
        UpdateWindow(graph.hwnd());
        guitest::pump();
        const guitest::Shot shot(graph.hwnd());
        EXPECT_FALSE(shot.save((std::string("envelope-graph-") + look.name).c_str()).empty());
        const COLORREF curve = s_colourThemes[static_cast<std::size_t>(look.theme)].colour(
            ThemeField::envCurveColours, look.theme == 2 ? 1 : 0, 0);
        EXPECT_GT(shot.count(guitest::screenOf(curve), 60), 20) << look.name << ": the curve";
    }
    // The modulation envelope from +0.5 to -0.5 and back.
    set(m.attackLevel, 0.75f);
    set(m.decay1Level, 0.25f);
    set(m.sustainLevel, 0.6f);
    set(m.releaseLevel, 0.5f);
    // This envelope is signed, with 0.5 as its zero: 0.75 is +0.5, 0.25 is -0.5, 0.6 is +0.2, and
    // the release ends at 0.
    UpdateWindow(modGraph.hwnd());
    guitest::pump();
    const guitest::Shot modShot(modGraph.hwnd());
    EXPECT_FALSE(modShot.save("envelope-graph-modenv").empty());
    // The loop above left its last look's theme on this graph, so the expected colour comes from
    // there. Row 2 holds the modulation envelope's colours.
    const ColourTheme& last = s_colourThemes[static_cast<std::size_t>(looks[std::size(looks) - 1].theme)];
    EXPECT_GT(modShot.count(guitest::screenOf(last.colour(ThemeField::envCurveColours, 2, 0)), 60), 20);
    // The curve crosses the zero line between the attack's end and decay 1's end, where its two
    // halves meet: the pixel there differs from the plain background beside the line.
    const GraphPoint a = modGraph.getHandlePoint(2);
    const GraphPoint d = modGraph.getHandlePoint(3);
    const float zeroY = modGraph.getLayout().zeroY;
    // Smaller y is higher up, so the attack's end lies above the zero line and decay 1's end below
    // it, which makes a crossing between them certain.
    EXPECT_LT(a.y, zeroY);
    EXPECT_GT(d.y, zeroY);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> shot = guitest::capturePixels(modGraph.hwnd(), width, height);
    ASSERT_EQ(shot.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Masks off the top byte, so that only the colour bits are compared.
    auto pixel = [&](int x, int y) { return shot[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu; };
    const int zeroRow = static_cast<int>(zeroY);
    const int crossing = static_cast<int>(std::lround(Editor::zeroCrossingX(a, d, zeroY)));
    // The zero line alone: past the release's end, which lies on it (the release level is 0).
    const GraphPoint end = modGraph.getHandlePoint(6);
    // Halfway between the release's end and the right edge: an end at x 180 in a width of 240
    // gives 210. The two asserts below make sure that this sample is clear of the release's end
    // and of the edge.
    const int plainX = (static_cast<int>(std::lround(end.x)) + width) / 2;
    ASSERT_LT(end.x + 4.0f, static_cast<float>(plainX));
    ASSERT_LT(plainX, width - 2);
    EXPECT_NE(pixel(crossing, zeroRow), pixel(plainX, zeroRow))
        << "the curve meets the zero line at x " << crossing;
}

// In a theme that makes an inactive operator's curve faint, its handles are drawn with alpha 0xA0
// over the graph: no pixel of a handle's edge has the handle's colour itself, and each is that
// colour at 0xA0 over something. An active graph's handles are opaque.
TEST_F(EnvelopeGraphViewTest, AnInactiveGraphPaintsItsHandlesTranslucentInThemesWithAFaintCurve)
{
    const int stage = 3;  // not the selected handle, whose centre is another colour
    int checked = 0;
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        if (t.integer(ThemeField::keyViewStyle) != 0)
            continue;
        ++checked;
        graph.applyTheme(theme);
        graph.setColourState(0);
        // Column 1 of the row is the handles' fill; column 0 is the curve's own colour.
        const std::uint32_t fill = guitest::screenOf(t.colour(ThemeField::envCurveColours, 0, 1));
        for (bool inactive : {false, true}) {
            graph.setInactive(inactive);
            UpdateWindow(graph.hwnd());
            guitest::pump();
            const int size = graph.getLayout().handleSize;
            const GraphPoint p = graph.getHandlePoint(stage);
            // The handle's square is centred on its point. A centre of 50 and a size of 7 give
            // 46.5, which rounds to 47. A wrong rounding here would shift the ring off the
            // handle's edge.
            const int left = Controls::roundHalfAway(p.x - static_cast<float>(size) / 2.0f);
            const int top = Controls::roundHalfAway(p.y - static_cast<float>(size) / 2.0f);
            int width = 0, height = 0;
            const std::vector<std::uint32_t> shot = guitest::capturePixels(graph.hwnd(), width, height);
            ASSERT_LE(left + size, width);
            ASSERT_LE(top + size, height);
            int ring = 0, opaque = 0, blended = 0;
            for (int y = top; y < top + size; ++y)
                for (int x = left; x < left + size; ++x) {
                    // Skips the inside and keeps the one-pixel border: a size of 7 has 24 such
                    // pixels.
                    if (x != left && x != left + size - 1 && y != top && y != top + size - 1)
                        continue;
                    const std::uint32_t px = shot[static_cast<std::size_t>(y * width + x)];
                    ++ring;
                    opaque += px == fill ? 1 : 0;
                    bool reachable = true;
                    for (int shift = 0; shift < 24; shift += 8) {
                        // Works in units of 1/255, so that nothing is divided. A channel at alpha
                        // 0xA0 is (fill * 160 + behind * 95) / 255, with behind anywhere from 0 to
                        // 255, and one level of slack is allowed either way. A fill of 200 can
                        // thus show as 125 to 221.
                        const int f = static_cast<int>((fill >> shift) & 0xFF) * 0xA0;
                        const int c = static_cast<int>((px >> shift) & 0xFF) * 255;
                        reachable = reachable && c >= f - 255 && c <= f + 255 * (255 - 0xA0) + 255;
                    }
                    blended += reachable ? 1 : 0;
                }
            if (inactive) {
                // An opaque pixel also passes the range test, since the fill may lie over its own
                // colour. This count is what tells translucent from opaque, and it leaves room for
                // places where the background happens to match.
                EXPECT_LT(opaque, ring / 2) << "theme " << theme;
                EXPECT_EQ(blended, ring) << "theme " << theme;
            } else {
                EXPECT_EQ(opaque, ring) << "theme " << theme;
            }
        }
    }
    // Without this the test would pass with nothing examined if the theme filter skipped them all.
    EXPECT_GT(checked, 0);
    graph.setInactive(false);
    graph.applyTheme(0);
}

TEST_F(EnvelopeGraphViewTest, TheLoopBarLiesUnderTheGraphAtTheStageEndsAndItsWheelReachesTheGraph)
{
    EnvelopeGroup& e = env();
    Editor::RangeMarkerBar& bar = graph.getRangeBar();
    ASSERT_NE(bar.hwnd(), nullptr);
    EXPECT_EQ(bar.envelope(), &e);
    RECT r;
    GetWindowRect(bar.hwnd(), &r);
    // A RECT is two points in a row, hence the count of 2; a null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, graph.hwnd(), reinterpret_cast<POINT*>(&r), 2);
    const RECT client = graph.getClientRect();
    EXPECT_EQ(r.bottom, client.bottom);
    EXPECT_EQ(r.bottom - r.top, graph.getLayout().barHeight);
    // With the two checks before it, this shows that the graph and the bar fill the client height
    // with no gap or overlap.
    EXPECT_EQ(r.top, graph.getLayout().graphHeight);

    set(e.decay1Time, 0.6f);
    graph.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    // The bar's boundaries are the handles' x cut down to whole pixels, not rounded: 57.8 becomes
    // 57.
    for (int stage : {1, 2, 3, 4, 6})
        EXPECT_EQ(bar.boundaryX(stage), static_cast<int>(graph.getHandlePoint(stage).x)) << stage;

    // A marker moved on the bar switches looping on; the wheel over the bar then moves the
    // graph's selected handle.
    const int y = (r.bottom - r.top) / 2;
    // Press and release fall on the same spot, so a click on a stage boundary is enough to turn
    // looping on.
    bar.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bar.boundaryX(3), y));
    bar.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(bar.boundaryX(3), y));
    EXPECT_EQ(e.looping.getInt(), 1);
    const float before = e.attackTime.getNormValue();
    // The point lies over the bar and the message goes to the bar's window, so the graph can learn
    // of the wheel only if the bar passes it on.
    POINT screen{2, y};
    ClientToScreen(bar.hwnd(), &screen);
    bar.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    EXPECT_GT(e.attackTime.getNormValue(), before);  // the attack is selected from the start
    guitest::pump();
    const guitest::Shot shot(graph.hwnd());
    EXPECT_FALSE(shot.save("envelope-graph-looping").empty());
    EXPECT_GT(shot.count(guitest::screenOf(s_colourThemes[0].colour(ThemeField::envCurveColours, 0, 0)), 60),
              20);
}

TEST_F(EnvelopeGraphViewTest, OnlyAnOperatorsGraphTakesEnvelopeDrops)
{
    struct Receiver : Editor::EnvelopeDropReceiver
    {
        void copyFromOperator(int) override {}
    } receiver;
    // A window holds one drop target: the operator graph's own is there, the Mod Env graph has none.
    Editor::EnvelopeDropTarget probe(Editor::EnvelopeDropKind::Envelope, &receiver);
    EXPECT_FALSE(probe.registerWith(graph.hwnd()));
    // The same probe succeeds here, so the refusal before it came from the target already on that
    // window and not from OLE or the probe.
    EXPECT_TRUE(probe.registerWith(modGraph.hwnd()));
    // Takes the probe off while its window and the receiver still exist.
    probe.revoke();
}
