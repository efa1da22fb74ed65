// The loop bar under an envelope graph, driven through its messages against a real envelope whose
// loop parameters tell a recording host bridge: a press and a drag move the nearer marker and turn
// looping on, a right click toggles looping, Ctrl+Shift locks the loop, the middle button
// randomises it, the wheel goes to the graph only while looping; screenshots of its looks.
#include "../../editor/RecordingGroupListener.h"
#include "../EnvelopeTestPart.h"
#include "../GuiTestSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "editor/envelope/RangeMarkerBar.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace {

using Editor::LoopMarker;
using Editor::RangeMarkerBar;

// Takes the graph's place as the bar's owner and keeps what the bar tells it in order of arrival.
// Nothing clears the two lists, so a test compares the whole sequence since the fixture was built.
class RecordingGraph : public Editor::LoopBarOwner
{
public:
    std::vector<bool> hovers;
    std::vector<std::pair<WPARAM, LPARAM>> wheels;
    void notifyBarHover(bool bInside) override { hovers.push_back(bInside); }
    void forwardWheel(WPARAM w, LPARAM l) override { wheels.emplace_back(w, l); }
};

// The boundaries' x at scale 1 in a bar 200 pixels wide: stage ends 1..6.
constexpr std::array<float, 6> s_stageEnds = {10.7f, 40.2f, 80.0f, 120.9f, 140.0f, 180.5f};

// The index is cast without a range check, so it must name an existing theme. The last argument
// comes from the same theme as the first, which keeps gradient and colours matched.
void applyThemeColours(RangeMarkerBar& bar, int themeIndex, int colourState)
{
    const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(themeIndex)];
    bar.setThemeColours(t, colourState, t.colour(ThemeField::envPanelGradient, 1));
}

class RangeMarkerBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // Alt follows bAlt and any other key asked for here reads as up, so keys held on the
        // machine cannot steer a test. Ctrl and Shift travel in the message's key flags instead.
        // The lambda holds this, so TearDown must remove it before the fixture dies.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_MENU && bAlt; });
        part.listen({&env.loopStart, &env.loopEnd, &env.looping});
        bar.setEnvelope(&env);
        applyThemeColours(bar, 0, 0);
        std::array<float, 6> ends{};
        const float sx = Controls::getUIScale(nullptr).x();
        // The bar takes its boundaries in scaled pixels. mouse() scales its x as well, so the same
        // design numbers pick the same boundary at other scales.
        for (std::size_t i = 0; i < ends.size(); ++i)
            ends[i] = s_stageEnds[i] * sx;
        bar.setBoundaryPositions(ends);
        ASSERT_TRUE(bar.createEx(WS_EX_NOPARENTNOTIFY, nullptr, "", WS_CHILD | WS_VISIBLE,
                                 guitest::scaled(RECT{10, 10, 210, 16}), host.hwnd(), 1));
        // Binding and creating the bar must not count: the tests compare the whole list of host
        // calls, so each starts from an empty one.
        recordedHostCalls().clear();
    }
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    // x at the design scale.
    LRESULT mouse(UINT msg, WPARAM keys, int x)
    {
        // guitest::scaled works on rectangles, so x rides along as a right edge. A negative x
        // survives the packing only as a signed 16-bit word: -60 becomes 65476 and reads back as
        // -60.
        const int sx = guitest::scaled(RECT{0, 0, x, 1}).right;
        return bar.sendMessage(msg, keys, MAKELPARAM(sx, 2));
    }
    // Joins the host calls expected for one complete edit of each parameter, in the order given.
    // The order matters, since the result is compared with the recorded list as a whole.
    std::vector<std::string> edits(std::initializer_list<const ParameterBase*> params)
    {
        std::vector<std::string> out;
        for (const ParameterBase* p : params)
            for (const std::string& s : guitest::EnvelopeTestPart::singleEdit(*p))
                out.push_back(s);
        return out;
    }

    // A change from outside the editor: the host hears nothing of it.
    const ParamChangeContext quiet{};
    bool bAlt = false;
    // Order matters from here on: env refers into part, and bar is given the graph, the envelope
    // and the host's window. Members die in reverse, so the bar goes before everything it points
    // to.
    guitest::HostWindow host{300, 100};
    guitest::EnvelopeTestPart part;
    Synth::EnvelopeGroup& env = part.envelope(1);
    RecordingGraph graph;
    RangeMarkerBar bar{1, &graph};
};

}  // namespace

TEST_F(RangeMarkerBarTest, APressTakesTheNearerMarkerMovesItAndTurnsLoopingOn)
{
    // Boundary 0 is the bar's left edge and is not among the six positions passed in; the first of
    // those, 10.7, is boundary 1.
    EXPECT_EQ(bar.boundaryX(0), 0);
    if (guitest::atDesignScale()) {
        EXPECT_EQ(bar.boundaryX(1), 10);  // truncated
    }
    ASSERT_EQ(env.loopStart.getInt(), 0);
    ASSERT_EQ(env.loopEnd.getInt(), 6);
    ASSERT_FALSE(env.looping.isOn());

    // The start marker at 0 is 45 away and the end marker at 180 is 135 away, so the start is
    // taken. The boundary nearest to 45 is number 2 at 40.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 45);
    EXPECT_EQ(bar.draggedMarker(), LoopMarker::Start);
    EXPECT_EQ(GetCapture(), bar.hwnd());
    EXPECT_EQ(env.loopStart.getInt(), 2);
    EXPECT_TRUE(env.looping.isOn());
    EXPECT_EQ(recordedHostCalls(), edits({&env.loopStart, &env.looping}));
    EXPECT_EQ(graph.hovers, std::vector<bool>{true});

    // Dragged on toward the release: boundary 4 is never a start, boundary 5 is.
    recordedHostCalls().clear();
    // Boundary 4 at 120 is only 5 away but is passed over; of the others, 5 at 140 is 15 away and
    // 3 at 80 is 45 away.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 125);
    EXPECT_EQ(env.loopStart.getInt(), 5);
    EXPECT_EQ(recordedHostCalls(), edits({&env.loopStart}));  // looping was on already
    mouse(WM_LBUTTONUP, 0, 125);
    EXPECT_EQ(bar.draggedMarker(), LoopMarker::None);
    EXPECT_NE(GetCapture(), bar.hwnd());

    // The end marker is nearer now; it cannot pass the start marker.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 170);
    EXPECT_EQ(bar.draggedMarker(), LoopMarker::End);
    EXPECT_EQ(env.loopEnd.getInt(), 6);
    // Boundary 5 at 140 is nearer than 6 at 180, 10 against 30, but the start stands there, so the
    // end keeps its value.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 150);
    EXPECT_EQ(env.loopEnd.getInt(), 6);
    mouse(WM_LBUTTONUP, 0, 150);

    // A pointer out of every candidate's reach changes nothing.
    env.loopStart.setInt(0, &quiet);
    recordedHostCalls().clear();
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 199);  // end marker: 6 at 180 lies 19 away, within reach
    // Boundary 1 at 10 is nearer still, yet the end is expected on 2: boundary 1 is no candidate
    // for the end marker.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 0);      // 40 away from boundary 2: within reach (50)
    EXPECT_EQ(env.loopEnd.getInt(), 2);
    recordedHostCalls().clear();
    mouse(WM_MOUSEMOVE, MK_LBUTTON, -60);  // 100 away from the nearest end
    EXPECT_EQ(env.loopEnd.getInt(), 2);
    EXPECT_TRUE(recordedHostCalls().empty());
    mouse(WM_LBUTTONUP, 0, -60);
}

TEST_F(RangeMarkerBarTest, ARightClickTogglesLoopingAndModifiedRightClicksResetTheStart)
{
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, 100);
    mouse(WM_RBUTTONUP, 0, 100);
    EXPECT_TRUE(env.looping.isOn());
    EXPECT_EQ(recordedHostCalls(), edits({&env.looping}));
    EXPECT_EQ(graph.hovers.back(), true);
    // The toggle belongs to the press: looping is off again before this button is released.
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, 100);
    EXPECT_FALSE(env.looping.isOn());

    // Moved off its default of 0 first, so that the reset shows.
    env.loopStart.setInt(3, &quiet);
    mouse(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 100);  // the default value
    EXPECT_EQ(env.loopStart.getInt(), 0);
    EXPECT_FALSE(env.looping.isOn());
}

TEST_F(RangeMarkerBarTest, CtrlShiftClickLocksAndUnlocksTheWholeLoop)
{
    // Start and end now disagree. Were the end's lock to decide, the click would unlock; going by
    // the unlocked start, it locks all three.
    env.loopEnd.setLocked(true, false);  // the start's lock decides
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 45);
    mouse(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, 45);
    EXPECT_TRUE(env.loopStart.isLocked());
    EXPECT_TRUE(env.loopEnd.isLocked());
    EXPECT_TRUE(env.looping.isLocked());
    EXPECT_EQ(env.loopStart.getInt(), 0);  // no marker moved
    EXPECT_TRUE(recordedHostCalls().empty());
    mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 45);
    mouse(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, 45);
    EXPECT_FALSE(env.loopStart.isLocked());
    EXPECT_FALSE(env.loopEnd.isLocked());
    EXPECT_FALSE(env.looping.isLocked());

    // The editor's own moves override locks.
    env.loopStart.setLocked(true, false);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 45);
    mouse(WM_LBUTTONUP, 0, 45);
    EXPECT_EQ(env.loopStart.getInt(), 2);
}

TEST_F(RangeMarkerBarTest, TheWheelGoesToTheGraphOnlyWhileLooping)
{
    const WPARAM wheel = MAKEWPARAM(MK_CONTROL, WHEEL_DELTA);
    // The bar answers TRUE in both cases, so the result does not tell whether the graph got the
    // wheel.
    EXPECT_EQ(bar.sendMessage(WM_MOUSEWHEEL, wheel, MAKELPARAM(50, 50)), TRUE);
    EXPECT_TRUE(graph.wheels.empty());
    env.looping.setInt(1, &quiet);
    EXPECT_EQ(bar.sendMessage(WM_MOUSEWHEEL, wheel, MAKELPARAM(50, 50)), TRUE);
    ASSERT_EQ(graph.wheels.size(), 1u);
    EXPECT_EQ(graph.wheels[0].first, wheel);
    EXPECT_EQ(graph.wheels[0].second, MAKELPARAM(50, 50));
}

TEST_F(RangeMarkerBarTest, TheMiddleButtonRandomisesTheLoopAsAGroupOperation)
{
    RecordingGroupListener recorder;
    env.looping.addListener(&recorder);
    // A random draw can leave looping as it was and give the listener nothing to hear, so the
    // press is repeated until a change arrives, at most 100 times.
    for (int i = 0; i < 100 && recorder.contexts.empty(); ++i)
        mouse(WM_MBUTTONDOWN, MK_MBUTTON, 100);
    // The recorder is a local, so it must come off before the assertion below, which may leave the
    // test early.
    env.looping.removeListener(&recorder);
    ASSERT_FALSE(recorder.contexts.empty());
    const ParamChangeContext& c = recorder.contexts.front();
    EXPECT_EQ(c.origin, ParamChangeContext::Origin::Editor);
    EXPECT_EQ(c.reason, ParamChangeContext::Reason::PartRandomise);
    EXPECT_EQ(c.scope, ParamChangeContext::Scope::InGroupOperation);
    EXPECT_TRUE(c.bIgnoreLock);
}

TEST_F(RangeMarkerBarTest, HoverIsToldToTheGraphAndAChangeOnAnotherThreadRepaints)
{
    mouse(WM_MOUSEMOVE, 0, 50);
    // A second move inside the bar adds no entry: the graph hears of entering and leaving, not of
    // each move.
    mouse(WM_MOUSEMOVE, 0, 60);
    EXPECT_TRUE(bar.isMouseInside());
    EXPECT_EQ(graph.hovers, std::vector<bool>{true});
    bar.sendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(bar.isMouseInside());
    EXPECT_EQ(graph.hovers, (std::vector<bool>{true, false}));

    // Clears any paint still due, so that an update region found later can only stem from the
    // change below.
    UpdateWindow(bar.hwnd());
    std::thread other([this] { env.loopEnd.setNormalisedFromHost(0.5f, true); });
    other.join();
    EXPECT_EQ(env.loopEnd.getInt(), 3);
    MSG msg{};
    // The join above guarantees that the message is already posted. The other thread only posts;
    // the window becomes invalid when its own thread dispatches the message.
    ASSERT_TRUE(PeekMessageA(&msg, bar.hwnd(), WM_PARAM_UPDATE, WM_PARAM_UPDATE, PM_REMOVE));
    EXPECT_FALSE(GetUpdateRect(bar.hwnd(), nullptr, FALSE));
    DispatchMessageA(&msg);
    EXPECT_TRUE(GetUpdateRect(bar.hwnd(), nullptr, FALSE));
}

TEST_F(RangeMarkerBarTest, AnUnboundBarValidatesItsPaintAndDrawsNothing)
{
    RangeMarkerBar unbound{2, &graph};
    ASSERT_TRUE(
        unbound.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 40, 210, 46}, host.hwnd(), 2));
    unbound.invalidate(false);
    // UpdateWindow sends WM_PAINT at once. A handler that left the region invalid would be sent
    // paint messages without end, so even a bar with nothing to draw must validate.
    UpdateWindow(unbound.hwnd());
    EXPECT_FALSE(GetUpdateRect(unbound.hwnd(), nullptr, FALSE));
    // Bound but before the graph gave positions: the same.
    unbound.setEnvelope(&part.envelope(2));
    unbound.invalidate(false);
    UpdateWindow(unbound.hwnd());
    EXPECT_FALSE(GetUpdateRect(unbound.hwnd(), nullptr, FALSE));
}

TEST_F(RangeMarkerBarTest, TheSpanAndMarkersShowWhetherTheLoopRunsAtEveryScale)
{
    // Three bars over a dark ground, tall enough to see: idle, running, and running but dimmed.
    guitest::HostWindow frame{260, 80};
    struct Look
    {
        const char* name;
        int theme, colourState;
        bool bLooping, bDimmed;
    };
    const Look looks[] = {
        {"idle", 0, 0, false, false}, {"running", 0, 1, true, false}, {"dimmed", 2, 0, true, true}};
    part.part.setPartFlag(true);
    // Declared after the frame so that the bars are destroyed before their parent window.
    std::vector<std::unique_ptr<RangeMarkerBar>> bars;
    int y = 4;
    for (const Look& look : looks) {
        // Envelopes 2, 3 and 4, leaving envelope 1 to the fixture's own bar.
        Synth::EnvelopeGroup& e = part.envelope(static_cast<int>(bars.size()) + 2);
        e.looping.setInt(look.bLooping ? 1 : 0, &quiet);
        e.loopStart.setInt(2, &quiet);
        e.loopEnd.setInt(4, &quiet);
        auto b = std::make_unique<RangeMarkerBar>(static_cast<std::uint8_t>(bars.size() + 3), &graph);
        b->setEnvelope(&e);
        applyThemeColours(*b, look.theme, look.colourState);
        const float sx = Controls::getUIScale(nullptr).x();
        std::array<float, 6> ends{};
        for (std::size_t i = 0; i < ends.size(); ++i)
            ends[i] = s_stageEnds[i] * sx;
        b->setBoundaryPositions(ends);
        b->setDimmed(look.bDimmed);
        ASSERT_TRUE(b->createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                guitest::scaled(RECT{10, y, 210, y + 12}), frame.hwnd(), 1));
        // Dimming does not count as stopped: the third bar is dimmed and must still report a
        // running loop.
        EXPECT_EQ(b->showsLoopRunning(), look.bLooping);
        bars.push_back(std::move(b));
        y += 20;
    }
    guitest::pump();
    for (auto& b : bars)
        UpdateWindow(b->hwnd());
    EXPECT_FALSE(guitest::saveScreenshot(frame.hwnd(), "loop-bar").empty());

    int w = 0;
    int h = 0;
    const std::vector<std::uint32_t> px = guitest::capturePixels(bars[1]->hwnd(), w, h);
    const ColourTheme& t = s_colourThemes[0];
    // The offsets are design pixels. Row 6 is midway down a bar 12 high; the markers stand at 40
    // and 120, so x 60 lies inside the span and x 150 outside it.
    if (guitest::atDesignScale()) {
        // Running: the span in the second span colour between the markers, the fill outside.
        EXPECT_EQ(px[static_cast<std::size_t>(6 * w + 60)],
                  guitest::screenOf(t.colour(ThemeField::envSpanColours, 1, 1)));
        EXPECT_EQ(px[static_cast<std::size_t>(6 * w + 150)],
                  guitest::screenOf(t.colour(ThemeField::envFrameColour)));
    }
}

TEST_F(RangeMarkerBarTest, TheBarsOfOneEditorWindowShareTheirMarkerImages)
{
    RangeMarkerBar first{0, &graph};
    RangeMarkerBar sibling{5, &graph};
    EXPECT_EQ(sibling.cacheKey(), first.cacheKey());
    // Index and graph equal those of the first bar, so neither alone can make the key; the order
    // of construction matters here, and the sibling must be built before this one.
    RangeMarkerBar nextWindow{0, &graph};
    EXPECT_NE(nextWindow.cacheKey(), first.cacheKey());
}
