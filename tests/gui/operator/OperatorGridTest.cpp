#include "../EnvelopeTestPart.h"
#include "../FakeEditorCommands.h"
#include "../GuiTestSupport.h"
#include "../ValueWidgetSupport.h"

#include "ParameterControls/ParamMessages.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "editor/WindowRects.h"
#include "editor/operator/OperatorGrid.h"
#include "pacing/PacingRule.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Editor::OperatorGrid;

struct Cell
{
    int row, column;
};
using Cells = std::array<Cell, 6>;

// A window's rectangle at scale 1 for a cell: three columns of 385 x 223 windows 390 apart with
// the top row at y 2 and the bottom one at y 230, or two columns of 580 x 147 windows at x 2 and
// 587 with the rows (from the bottom) at y 306, 154 and 2.
RECT designRect(int layout, Cell c)
{
    if (layout == 0) {
        const int left = 2 + 390 * c.column, top = c.row == 1 ? 2 : 230;
        return {left, top, left + 385, top + 223};
    }
    const int left = c.column == 0 ? 2 : 587, top = std::array{306, 154, 2}[static_cast<std::size_t>(c.row)];
    return {left, top, left + 580, top + 147};
}

RECT childRect(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

class OperatorGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        setAlgorithm(test.part, 0);
        grid.setPart(&test.part);
        const SIZE size = OperatorGrid::getDesignSize();
        ASSERT_TRUE(grid.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                  guitest::scaled(RECT{0, 0, size.cx, size.cy}), host.hwnd(), 0));
        settle();
    }

    static void setAlgorithm(Synth::PartParams& part, int alg)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        part.algorithm.setInt(alg, &context);
    }
    // Paints everything pending, so that what an edit invalidates can be read off afterwards.
    void settle()
    {
        RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        guitest::pump();
    }
    std::array<RECT, 6> windowRects()
    {
        std::array<RECT, 6> out{};
        for (int i = 0; i < 6; ++i)
            out[static_cast<std::size_t>(i)] = childRect(grid.window(i).hwnd());
        return out;
    }
    // Every window where the grid's layout puts it.
    bool windowsInLayout()
    {
        const std::array<RECT, 6> rects = windowRects();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Editor::PixelRect& r = grid.layoutState().windowRects[i];
            if (!sameRect(rects[i], RECT{r.left, r.top, r.right, r.bottom}))
                return false;
        }
        return true;
    }
    void expectCells(int layout, const Cells& cells)
    {
        const std::array<RECT, 6> rects = windowRects();
        for (int i = 0; i < 6; ++i) {
            const RECT want = designRect(layout, cells[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(sameRect(rects[static_cast<std::size_t>(i)], want))
                << "operator " << i + 1 << " at " << rects[static_cast<std::size_t>(i)].left << ","
                << rects[static_cast<std::size_t>(i)].top << " wants " << want.left << "," << want.top;
            EXPECT_TRUE(IsWindowVisible(grid.window(i).hwnd()));
        }
    }
    // The panel's pending update region (its children clipped out).
    ui::Rgn pendingUpdate()
    {
        ui::Rgn r;
        r.createRect(RECT{0, 0, 0, 0});
        GetUpdateRgn(grid.hwnd(), r, FALSE);
        return r;
    }
    // The client area minus the six windows.
    ui::Rgn gaps()
    {
        ui::Rgn r;
        r.createRect(grid.getClientRect());
        for (const RECT& w : windowRects()) {
            ui::Rgn hole;
            hole.createRect(w);
            r.combine(r, hole, RGN_DIFF);
        }
        return r;
    }

    guitest::HostWindow host{1180, 470};
    guitest::EnvelopeTestPart test;
    guitest::FakeEditorCommands commands;
    OperatorGrid grid{&commands};
};

const Cells s_alg0{{{0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 2}, {1, 2}}};
const Cells s_alg1{{{0, 1}, {0, 0}, {1, 0}, {0, 2}, {1, 2}, {1, 1}}};
const Cells s_alg6{{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 1}, {2, 0}}};

}  // namespace

TEST_F(OperatorGridTest, AlgorithmChangesMoveOnlyTheWindowsWhoseCellsChangeAndRepaintOnlyWhatChanged)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "window rectangles are worked out at scale 1";
    const SIZE design = OperatorGrid::getDesignSize();
    EXPECT_EQ(design.cx, 1169);
    EXPECT_EQ(design.cy, 455);
    expectCells(0, s_alg0);

    // Within the three-column layout: operators 1 and 2 stay, only the gaps are repainted.
    const std::array<RECT, 6> before = windowRects();
    setAlgorithm(test.part, 1);
    {
        const ui::Rgn pending = pendingUpdate();
        const ui::Rgn expected = gaps();
        EXPECT_TRUE(EqualRgn(pending, expected));
    }
    EXPECT_TRUE(sameRect(childRect(grid.window(0).hwnd()), before[0]));
    EXPECT_TRUE(sameRect(childRect(grid.window(1).hwnd()), before[1]));
    // A window that stays in its cell in the same role is not repainted (with its hundred
    // controls); one that moved or changed role is.
    for (int i = 0; i < 6; ++i) {
        const bool bSame =
            sameRect(childRect(grid.window(i).hwnd()), before[static_cast<std::size_t>(i)]) &&
            Synth::AlgID{0, -1}.getOperatorDepths()[i] == Synth::AlgID{1, -1}.getOperatorDepths()[i];
        EXPECT_NE(GetUpdateRect(grid.window(i).hwnd(), nullptr, FALSE) != FALSE, bSame)
            << "operator " << i + 1;
    }
    expectCells(0, s_alg1);
    settle();

    // To the two-column layout: every window takes the new size and the whole panel is repainted.
    setAlgorithm(test.part, 6);
    {
        const ui::Rgn pending = pendingUpdate();
        RECT box{};
        EXPECT_EQ(GetRgnBox(pending, &box), SIMPLEREGION);
        const RECT client = grid.getClientRect();
        EXPECT_TRUE(sameRect(box, client));
    }
    expectCells(1, s_alg6);
    EXPECT_EQ(grid.layoutState().grid.layout, 1);
    settle();

    // The same algorithm with another variant re-lays nothing.
    test.part.algorithm.setValue(Synth::AlgorithmValue(Synth::AlgID{6, 3}));
    grid.sendMessage(WM_GROUP_PARAM_CHANGE, reinterpret_cast<WPARAM>(&test.part.algorithm), 0);
    {
        RECT box{};
        EXPECT_EQ(GetRgnBox(pendingUpdate(), &box), NULLREGION);
    }
    expectCells(1, s_alg6);

    // Back, after a resize: the gaps are those of the new client area.
    setAlgorithm(test.part, 0);
    expectCells(0, s_alg0);
    grid.setWindowPos(nullptr, 0, 0, design.cx + 11, design.cy + 7, SWP_NOMOVE | SWP_NOZORDER);
    settle();
    expectCells(0, s_alg0);
    setAlgorithm(test.part, 1);
    {
        const ui::Rgn pending = pendingUpdate();
        const ui::Rgn expected = gaps();
        EXPECT_TRUE(EqualRgn(pending, expected));
    }
}

TEST_F(OperatorGridTest, AnAlgorithmChangeFromAnotherThreadArrivesByMessage)
{
    std::thread other([this] {
        const ParamChangeContext context = ParamChangeContext::host(true);
        test.part.algorithm.setInt(6, &context);
    });
    other.join();
    EXPECT_EQ(grid.layoutState().grid.layout, 0);  // posted, not yet seen
    // The windows follow a window a round of the tick.
    EXPECT_TRUE(guitest::pumpUntil([&] { return grid.layoutState().grid.layout == 1 && windowsInLayout(); }));
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 6);
    if (guitest::atDesignScale())
        expectCells(1, s_alg6);
}

// A host that stops while the grid is laid out for an algorithm it has already left: the paint
// that follows lays the last algorithm out first, once the host has been quiet a moment (the
// longest quiet, whatever it paused between its changes), so the panel is not painted for one
// about to be replaced. Once a delivery: a host that pauses between bursts of changes cannot keep
// the paints starting over; its last one comes at the next tick.
TEST_F(OperatorGridTest, APaintAfterTheHostStoppedShowsTheLastAlgorithm)
{
    // Set on a thread of the host's own: a sender on the grid's thread has not stopped until a tick
    // gave it its turn.
    const auto hostSets = [this](int algorithm) {
        std::thread host([&] {
            const ParamChangeContext posted = ParamChangeContext::host(true);
            test.part.algorithm.setInt(algorithm, &posted);
        });
        host.join();
    };
    hostSets(6);
    // The posted message alone: the grid is laid out for 6 and holds, nothing painted yet.
    MSG msg;
    while (PeekMessageA(&msg, grid.hwnd(), WM_GROUP_PARAM_CHANGE, WM_GROUP_PARAM_CHANGE, PM_REMOVE))
        DispatchMessageA(&msg);
    ASSERT_EQ(grid.shownAlgorithm().algorithm, 6);
    hostSets(2);
    constexpr DWORD stopped = PacingRule::s_mostQuietMs + 10;
    Sleep(stopped);
    RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 2) << "painted for an algorithm the host had left";
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(GetUpdateRect(grid.window(i).hwnd(), nullptr, FALSE)) << "operator " << i + 1;

    hostSets(3);
    Sleep(stopped);
    RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 2) << "a second time in one delivery";
    EXPECT_TRUE(guitest::pumpUntil([&] { return grid.shownAlgorithm().algorithm == 3; }));
}

// A host may change the algorithm on its own thread while the GUI thread lays the grid out: the
// windows show the depths of the algorithm the grid is laid out for, never a later one's read
// half-way, and every delivery repaints the amplitudes' text (it follows the role, read when it
// is painted).
TEST_F(OperatorGridTest, TheWindowsShowTheDepthsOfTheAlgorithmTheGridIsLaidOutFor)
{
    const std::uint8_t* depths1 = Synth::AlgID{1, -1}.getOperatorDepths();
    const std::uint8_t* depths2 = Synth::AlgID{2, -1}.getOperatorDepths();
    ASSERT_FALSE(std::equal(depths1, depths1 + 6, depths2));
    std::atomic<bool> bStop{false};
    std::thread host([&] {
        const ParamChangeContext context = ParamChangeContext::host(true);
        for (int n = 0; !bStop.load(); ++n)
            test.part.algorithm.setInt(1 + n % 2, &context);
        test.part.algorithm.setInt(1, &context);
    });
    auto windowsAtGridDepths = [&] {
        const std::uint8_t* d = grid.shownAlgorithm().getOperatorDepths();
        for (int i = 0; i < 6; ++i)
            if (grid.window(i).getDepth() != d[i])
                return false;
        return true;
    };
    int mixed = 0;
    for (int n = 0; n < 300; ++n) {
        grid.onGroupParamChange(nullptr, 0);
        mixed += windowsAtGridDepths() ? 0 : 1;
    }
    bStop = true;
    host.join();
    EXPECT_EQ(mixed, 0) << "layouts with another algorithm's depths";
    // The windows follow a window a round of the tick.
    EXPECT_TRUE(
        guitest::pumpUntil([&] { return grid.shownAlgorithm().algorithm == 1 && windowsAtGridDepths(); }));

    // Delivered at other algorithms and again at the last one: an operator whose cell and depth
    // stay (the first two from the second algorithm to the first) may still have been painted
    // while the algorithm was a third.
    for (const int algorithm : {0, 3, 3}) {
        RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        std::thread([&] {
            const ParamChangeContext posted = ParamChangeContext::host(true);
            test.part.algorithm.setInt(algorithm, &posted);
        }).join();
        grid.onGroupParamChange(nullptr, 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(GetUpdateRect(grid.window(i).amplitudeSlider().hwnd(), nullptr, FALSE))
                << "algorithm " << algorithm + 1 << ", operator " << i + 1;
    }
}

TEST_F(OperatorGridTest, RebindingMovesTheListenerAndLeavesNothingOnADeletedPart)
{
    auto listeners = [](Synth::PartParams& part) { return part.getParamListeners(&part.algorithm).size(); };
    // The same part again, and another part of the same algorithm: nothing moves or repaints.
    const std::size_t watching = listeners(test.part);
    grid.setPart(&test.part);
    EXPECT_EQ(listeners(test.part), watching);
    auto second = std::make_unique<guitest::EnvelopeTestPart>();
    setAlgorithm(second->part, 0);
    const std::size_t unwatched = listeners(second->part);
    const std::array<RECT, 6> before = windowRects();
    grid.setPart(&second->part);
    EXPECT_EQ(listeners(test.part), watching - 1);
    EXPECT_EQ(listeners(second->part), unwatched + 1);
    RECT box{};
    EXPECT_EQ(GetRgnBox(pendingUpdate(), &box), NULLREGION);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(sameRect(childRect(grid.window(i).hwnd()), before[static_cast<std::size_t>(i)]));
    setAlgorithm(test.part, 6);  // the part no longer shown
    EXPECT_EQ(grid.layoutState().grid.layout, 0);

    // Another part of another algorithm re-lays at once; the first part can then go.
    guitest::EnvelopeTestPart third;
    setAlgorithm(third.part, 11);
    grid.setPart(&third.part);
    EXPECT_EQ(listeners(second->part), unwatched);
    EXPECT_EQ(grid.layoutState().grid.layout, 1);
    second.reset();
    setAlgorithm(third.part, 2);
    EXPECT_EQ(grid.layoutState().grid.layout, 0);
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 2);

    // Without a part, a change posted before still finds nothing to re-lay.
    grid.setPart(nullptr);
    grid.sendMessage(WM_GROUP_PARAM_CHANGE, 0, 0);
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 2);
}

TEST_F(OperatorGridTest, ThePointerOverThePanelItselfHighlightsNoOperator)
{
    commands.highlighted = 2;
    grid.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(grid.window(2).hwnd()), HTCLIENT);
    EXPECT_EQ(commands.highlighted, 2);
    grid.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(grid.hwnd()), HTCLIENT);
    EXPECT_EQ(commands.highlighted, -1);
}

TEST_F(OperatorGridTest, ModulationLinesArePaintedInTheGapsForEachLayoutInTheThemesColours)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "pixel positions are worked out at scale 1";
    ASSERT_NE(s_colourThemes[0].colour(ThemeField::connectionLineColour),
              s_colourThemes[3].colour(ThemeField::connectionLineColour));
    for (const int themeIndex : {0, 3}) {
        grid.applyTheme(themeIndex);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(grid.window(i).getThemeIndex(), themeIndex);
        const ColourTheme& theme = s_colourThemes[static_cast<std::size_t>(themeIndex)];
        const std::uint32_t line = guitest::screenOf(theme.colour(ThemeField::connectionLineColour));
        for (const int alg : {0, 6}) {
            setAlgorithm(test.part, alg);
            const guitest::Shot shot(grid.hwnd());
            const Editor::OperatorGridState& state = grid.layoutState();
            ASSERT_FALSE(state.connections.empty());
            const std::array<RECT, 6> rects = windowRects();
            // The middle of each line lies in the gap between the two windows it joins.
            for (const Editor::GridConnection& c : state.connections) {
                const RECT& a = rects[static_cast<std::size_t>(c.opA)];
                const RECT& b = rects[static_cast<std::size_t>(c.opB)];
                const int x = a.right < b.left   ? (a.right + b.left) / 2
                              : b.right < a.left ? (b.right + a.left) / 2
                                                 : (a.left + a.right) / 2;
                const int y = a.bottom < b.top   ? (a.bottom + b.top) / 2
                              : b.bottom < a.top ? (b.bottom + a.top) / 2
                                                 : (a.top + a.bottom) / 2;
                EXPECT_EQ(shot.at(x, y), line) << "algorithm " << alg << ": operators " << c.opA + 1
                                               << " and " << c.opB + 1 << " at " << x << "," << y;
            }
            // The margin holds no line, only the top of the background's gradient.
            EXPECT_NE(shot.at(0, shot.height / 2), line);
            EXPECT_EQ(shot.at(shot.width / 2, 0),
                      guitest::screenOf(theme.colour(ThemeField::operatorGridTop)));
        }
    }
}

// A window moved to another row keeps its background picture and redraws only its edges, where
// the panel's vertical gradient shows under the rounded corners: they must show the new row's, as
// a window drawn whole there does.
TEST_F(OperatorGridTest, AWindowMovedToAnotherRowShowsThePanelUnderItsCornersThere)
{
    constexpr int moved = 3;  // operator 4: bottom row in algorithm 1, top row in algorithm 2
    settle();
    const RECT before = childRect(grid.window(moved).hwnd());
    setAlgorithm(test.part, 1);
    settle();
    ASSERT_NE(childRect(grid.window(moved).hwnd()).top, before.top);
    const guitest::Shot there(grid.window(moved).hwnd());
    grid.window(moved).onThemeChanged();  // drawn whole
    settle();
    const guitest::Shot whole(grid.window(moved).hwnd());
    ASSERT_FALSE(there.pixels.empty());
    ASSERT_EQ(there.pixels.size(), whole.pixels.size());
    for (const POINT p : {POINT{0, 0}, POINT{there.width - 1, 0}, POINT{0, there.height - 1},
                          POINT{there.width - 1, there.height - 1}})
        EXPECT_EQ(there.at(p.x, p.y), whole.at(p.x, p.y)) << "corner " << p.x << "," << p.y;
    EXPECT_EQ(there.pixels, whole.pixels);
}

TEST_F(OperatorGridTest, ScreenshotsOfEachLayoutInTwoThemes)
{
    for (const int themeIndex : {0, 3}) {
        grid.applyTheme(themeIndex);
        for (const int alg : {0, 6}) {
            setAlgorithm(test.part, alg);
            const std::string name =
                "OperatorGrid-algorithm" + std::to_string(alg) + "-theme" + std::to_string(themeIndex);
            const guitest::Shot shot(host.hwnd(), grid.hwnd());
            EXPECT_FALSE(shot.save(name.c_str()).empty());
            EXPECT_EQ(shot.at(shot.width / 2, 0),
                      guitest::screenOf(s_colourThemes[static_cast<std::size_t>(themeIndex)].colour(
                          ThemeField::operatorGridTop)))
                << name;
        }
    }
}

TEST_F(OperatorGridTest, DestroyedAndCreatedAgainTheGridLaysOutThePartAnew)
{
    setAlgorithm(test.part, 11);
    grid.destroyWindow();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(grid.window(i).hwnd(), nullptr);
    setAlgorithm(test.part, 7);  // while the panel has no window
    const SIZE size = OperatorGrid::getDesignSize();
    ASSERT_TRUE(grid.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                              guitest::scaled(RECT{0, 0, size.cx, size.cy}), host.hwnd(), 0));
    EXPECT_EQ(grid.shownAlgorithm().algorithm, 7);
    EXPECT_EQ(grid.layoutState().grid.layout, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(IsWindowVisible(grid.window(i).hwnd()));
    if (guitest::atDesignScale())
        expectCells(1, Cells{{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}});
}
