#include "editor/logic/operator/OperatorGridLayout.h"

#include "records/AlgID.h"

#include <gtest/gtest.h>

#include "editor/PixelRectChecks.h"
#include <cstdlib>
#include <set>
#include <tuple>

using namespace Editor;

namespace {


}  // namespace

TEST(OperatorGridLayout, CellsAtScaleOneFillTheDesignSize)
{
    EXPECT_EQ(operatorGridDesignSize(), (PixelSize{1169, 455}));
    const OperatorGridGeometry g = operatorGridGeometry(1.0f, 1.0f);
    EXPECT_EQ(g.cellSize[0], (PixelSize{385, 223}));
    EXPECT_EQ(g.cellSize[1], (PixelSize{580, 147}));

    // Layout 0: the top row is row 1 (indices 3..5).
    const int x0[3] = {2, 392, 782};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(g.layoutRects[0][3 + c], (PixelRect{x0[c], 2, x0[c] + 385, 225})) << c;
        EXPECT_EQ(g.layoutRects[0][c], (PixelRect{x0[c], 230, x0[c] + 385, 453})) << c;
    }
    // Layout 1: the top row is row 2.
    const int y1[3] = {306, 154, 2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(g.layoutRects[1][r * 2 + c],
                      (PixelRect{c == 0 ? 2 : 587, y1[r], (c == 0 ? 2 : 587) + 580, y1[r] + 147}))
                << r << "," << c;
}

TEST(OperatorGridLayout, CellsAtOtherScalesKeepEqualGapsAndStayApart)
{
    for (const auto& [sx, sy] : {std::pair{1.25f, 1.25f}, std::pair{1.5f, 1.5f}, std::pair{2.5f, 2.0f}}) {
        const OperatorGridGeometry g = operatorGridGeometry(sx, sy);
        for (int layout = 0; layout < s_gridLayoutCount; ++layout) {
            const GridShape shape = gridShape(layout);
            const auto& rects = g.layoutRects[layout];
            for (int i = 0; i < s_gridOperatorCount; ++i) {
                EXPECT_EQ(rects[i].right - rects[i].left, g.cellSize[layout].width);
                EXPECT_EQ(rects[i].bottom - rects[i].top, g.cellSize[layout].height);
                for (int j = i + 1; j < s_gridOperatorCount; ++j)
                    EXPECT_FALSE(overlap(rects[i], rects[j]))
                        << sx << " layout " << layout << ": " << i << " " << j;
                const int row = i / shape.columns, column = i % shape.columns;
                if (column > 0) {
                    EXPECT_EQ(rects[i].left - rects[i - 1].right, g.gapX);
                }
                if (row > 0) {  // the row above stands higher on the screen
                    EXPECT_EQ(rects[i - shape.columns].top - rects[i].bottom, g.gapY);
                }
            }
            EXPECT_EQ(rects[0].left, g.marginX);
            EXPECT_EQ(rects[(shape.rows - 1) * shape.columns].top, g.marginY);
        }
        // Both layouts cover the same area, so a layout change keeps the panel's size.
        EXPECT_LE(std::abs(g.layoutRects[0][2].right - g.layoutRects[1][1].right), 1) << sx;
        EXPECT_LE(std::abs(g.layoutRects[0][0].bottom - g.layoutRects[1][0].bottom), 2) << sy;
    }
}

// For every algorithm: one line per direct modulation, each drawn between the facing sides or
// facing inset corners of the two windows, and only the three tall-stack algorithms use layout 1.
TEST(OperatorGridLayout, ConnectionsJoinEachModulatorToWhatItModulatesInEveryAlgorithm)
{
    const OperatorGridGeometry g = operatorGridGeometry(1.0f, 1.0f);
    for (int alg = 0; alg < Synth::AlgID::s_algorithmCount; ++alg) {
        SCOPED_TRACE(alg);
        OperatorGridState state;
        layOutGrid(state, g, alg);
        const int layout = state.grid.layout;
        EXPECT_EQ(layout, alg == 6 || alg == 7 || alg == 11 ? 1 : 0);
        const PixelSize size = g.cellSize[layout];

        const Synth::AlgID id{static_cast<std::int8_t>(alg), -1};
        std::set<std::pair<int, int>> expected, drawn;
        for (int i = 0; i < s_gridOperatorCount; ++i)
            for (const int e : id.getModulatorMask(i))
                expected.insert({e, i});

        for (const GridConnection& c : state.connections) {
            const GridCell a = state.cells[c.opA], b = state.cells[c.opB];
            const PixelRect ra = state.windowRects[c.opA], rb = state.windowRects[c.opB];
            const GridPoint pa = gridAnchorPoint(ra, size, c.anchorA);
            const GridPoint pb = gridAnchorPoint(rb, size, c.anchorB);
            const bool fromA = expected.count({c.opA, c.opB}) != 0;
            EXPECT_TRUE(drawn.insert(fromA ? std::pair{c.opA, c.opB} : std::pair{c.opB, c.opA}).second);
            if (a.row == b.row) {
                EXPECT_LT(a.column, b.column);
                EXPECT_EQ(c.anchorA, 4);
                EXPECT_EQ(c.anchorB, 3);
                EXPECT_EQ(pa.y, pb.y);
                EXPECT_EQ(pa.x, ra.right - 1);
                EXPECT_EQ(pb.x, rb.left + 1);
            } else if (a.column == b.column) {
                EXPECT_LT(a.row, b.row);  // from the lower window's top up to the upper one's bottom
                EXPECT_EQ(c.anchorA, 1);
                EXPECT_EQ(c.anchorB, 6);
                EXPECT_EQ(pa.x, pb.x);
                EXPECT_EQ(pa.y, ra.top + 1);
                EXPECT_EQ(pb.y, rb.bottom - 1);
            } else {
                ASSERT_TRUE(fromA) << "a diagonal starts at the modulator";
                // From the modulator's bottom corner on the side of the modulated window to that window's
                // facing top corner.
                EXPECT_EQ(c.anchorA, a.column < b.column ? 7 : 5);
                EXPECT_EQ(c.anchorB, a.column < b.column ? 0 : 2);
                EXPECT_EQ(pa.x < pb.x, a.column < b.column) << "the corners face each other";
            }
        }
        EXPECT_EQ(drawn, expected);
    }
}

TEST(OperatorGridLayout, AlgorithmChangesMoveOnlyWhatChanged)
{
    const OperatorGridGeometry g = operatorGridGeometry(1.0f, 1.0f);
    OperatorGridState state;

    // The first layout moves every window.
    GridLayoutChange change = layOutGrid(state, g, 0);
    EXPECT_TRUE(change.layoutChanged);
    EXPECT_EQ(change.moved, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(state.grid, (GridShape{3, 2, 0}));
    EXPECT_EQ(state.windowRects[0], g.layoutRects[0][1]);  // operator 1 in row 0, column 1

    // Algorithms 0 and 1 differ in the cells of operators 3, 4, 5 and 6 only.
    change = layOutGrid(state, g, 1);
    EXPECT_FALSE(change.layoutChanged);
    EXPECT_EQ(change.moved, (std::array<bool, 6>{false, false, true, true, true, true}));

    // The same cells move nothing.
    change = layOutGrid(state, g, 1);
    EXPECT_EQ(change.moved, (std::array<bool, 6>{}));

    // The tall layout moves and resizes every window, even one whose cell indices stay.
    change = layOutGrid(state, g, 6);
    EXPECT_TRUE(change.layoutChanged);
    EXPECT_EQ(change.moved, (std::array<bool, 6>{true, true, true, true, true, true}));
    for (const PixelRect& r : state.windowRects)
        EXPECT_EQ((PixelSize{r.right - r.left, r.bottom - r.top}), (PixelSize{580, 147}));
    EXPECT_EQ(state.grid, (GridShape{2, 3, 1}));

    // A resize puts the windows at the new scale's cells.
    const OperatorGridGeometry big = operatorGridGeometry(1.5f, 1.5f);
    placeGridWindows(state, big);
    EXPECT_EQ(state.windowRects[5], big.layoutRects[1][4]);  // operator 6 in row 2, column 0

    // A value out of range is brought into range, not read past the table.
    layOutGrid(state, g, 200);
    EXPECT_EQ(state.algorithm, Synth::AlgID::s_algorithmCount - 1);
    layOutGrid(state, g, -3);
    EXPECT_EQ(state.algorithm, 0);
}

TEST(OperatorGridLayout, RepaintsFollowTheChange)
{
    using R = GridRepaint;
    // composited, layout changed, moved, depth changed -> repaint
    const std::tuple<bool, bool, bool, bool, R> cases[] = {
        {false, false, false, false, R::none},
        {false, false, true, false, R::withErase},
        {false, false, false, true, R::withErase},
        {false, true, true, false, R::withErase},
        {true, true, true, true, R::none},
        {true, false, true, false, R::withErase},
        {true, false, false, true, R::withErase},
        {true, false, false, false, R::none},
    };
    for (const auto& [composited, layoutChanged, moved, depth, expected] : cases)
        EXPECT_EQ(gridWindowRepaint(composited, layoutChanged, moved, depth), expected)
            << composited << layoutChanged << moved << depth;
    EXPECT_EQ(gridPanelRepaint(true), GridPanelRepaint::whole);
    EXPECT_EQ(gridPanelRepaint(false), GridPanelRepaint::gapsOnly);
}
