/*
 * Places the six operator windows in a grid chosen per algorithm and works out the lines between
 * them. A constant table gives each algorithm a shape and one cell per operator; the geometry
 * holds the pixel rectangles of both shapes for one scale. layOutGrid joins the two in the
 * caller's state and reports what moved, which gridWindowRepaint turns into a repaint decision.
 * When only the scale changes, placeGridWindows recomputes the rectangles from the cells already
 * in the state, so layOutGrid has to run first.
 */
#include "editor/logic/operator/OperatorGridLayout.h"

#include "controls/drawing/ScaleMaths.h"
#include "editor/logic/operator/AlgorithmLayout.h"
#include "records/AlgID.h"

#include <algorithm>

namespace Editor {

namespace {

using Controls::roundHalfAway;

constexpr int s_algCount = Synth::AlgID::s_algorithmCount;
// Columns, rows, then the shape's own index. That index has to equal the position in this array,
// because layOutGrid copies the shape into the state and later compares and indexes by its layout.
constexpr std::array<GridShape, s_gridLayoutCount> s_shapes = {{{3, 2, 0}, {2, 3, 1}}};

// The window size of layout 0 at scale 1; layout 1 follows from it.
constexpr int s_designWidth = 385;
constexpr int s_designHeight = 223;
constexpr int s_designGap = 5;
constexpr int s_designMargin = 2;

// Carriers sit in the bottom row, each modulator near what it modulates, so most lines are short
// and straight; the three algorithms with long two-carrier stacks take the tall layout.
constexpr std::array<GridLayoutRow, s_algCount> s_rows = {{
    {0, {{{0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 2}, {1, 2}}}},  // 0
    {0, {{{0, 1}, {0, 0}, {1, 0}, {0, 2}, {1, 2}, {1, 1}}}},  // 1
    {0, {{{0, 1}, {0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 2
    {0, {{{0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}}},  // 3
    {0, {{{0, 1}, {0, 0}, {1, 1}, {0, 2}, {1, 0}, {1, 2}}}},  // 4
    {0, {{{0, 1}, {0, 0}, {1, 1}, {0, 2}, {1, 0}, {1, 2}}}},  // 5
    {1, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 1}, {2, 0}}}},  // 6
    {1, {{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}}},  // 7
    {0, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}}},  // 8
    {0, {{{0, 0}, {0, 2}, {1, 0}, {1, 1}, {0, 1}, {1, 2}}}},  // 9
    {0, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}}},  // 10
    {1, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}}},  // 11
    {0, {{{0, 1}, {0, 2}, {0, 0}, {1, 0}, {1, 1}, {1, 2}}}},  // 12
    {0, {{{0, 1}, {0, 2}, {0, 0}, {1, 1}, {1, 0}, {1, 2}}}},  // 13
    {0, {{{0, 1}, {0, 2}, {0, 0}, {1, 1}, {1, 0}, {1, 2}}}},  // 14
    {0, {{{0, 1}, {0, 2}, {0, 0}, {1, 1}, {1, 0}, {1, 2}}}},  // 15
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 16
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 17
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 18
    {0, {{{0, 1}, {0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 19
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 20
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {1, 1}}}},  // 21
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 22
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 23
    {0, {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}}},  // 24
    {0, {{{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 0}, {1, 2}}}},  // 25
    {0, {{{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 0}, {1, 2}}}},  // 26
    {0, {{{0, 1}, {0, 0}, {1, 1}, {0, 2}, {1, 0}, {1, 2}}}},  // 27
    {0, {{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}}},  // 28
    {0, {{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}}},  // 29
    {0, {{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}}},  // 30
    {0, {{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}}},  // 31
    {0, {{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}}},  // 32
    {0, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}}},  // 33
    {0, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}}},  // 34
    {0, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}}},  // 35
    {0, {{{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}}}},  // 36
    {0, {{{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}}}},  // 37
    {0, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}}},  // 38
}};

// Every row fills the six cells of its shape, each cell once.
constexpr bool rowsFillTheirShapes()
{
    for (const GridLayoutRow& row : s_rows) {
        if (row.layout >= s_gridLayoutCount)
            return false;
        const GridShape shape = s_shapes[row.layout];
        unsigned used = 0;
        for (const GridCell& cell : row.cells) {
            if (cell.row >= shape.rows || cell.column >= shape.columns)
                return false;
            // Each cell has its own bit, for example row 1, column 2 of the wide shape is bit 5.
            // Six cells can only give the full mask 63 when no cell is used twice.
            used |= 1u << (cell.row * shape.columns + cell.column);
        }
        if (used != (1u << s_gridOperatorCount) - 1)
            return false;
    }
    return true;
}
// Checked at compile time, so a mistyped table entry stops the build and the functions below can
// index rectangles by cell without range checks.
static_assert(rowsFillTheirShapes());

}  // namespace

GridShape gridShape(int layout)
{
    // An unknown layout gets a default GridShape instead of an index outside the table.
    return layout >= 0 && layout < s_gridLayoutCount ? s_shapes[static_cast<std::size_t>(layout)]
                                                     : GridShape{};
}

const GridLayoutRow& operatorGridRow(int algorithm)
{
    return s_rows[static_cast<std::size_t>(clampAlgorithm(algorithm))];
}

PixelSize operatorGridDesignSize()
{
    const int w = s_designWidth, h = s_designHeight, gap = s_designGap;
    const int threeColumns = 3 * w + 2 * gap;
    // At scale 1 both shapes come to the same width: 3 * 385 + 10 = 1165, and 2 * 580 + 5 = 1165.
    // With the margins the size is 1169 x 455.
    const int twoColumns = 2 * roundHalfAway(static_cast<float>(3 * w + gap) / 2.0f) + gap;
    return {std::max(threeColumns, twoColumns) + 2 * s_designMargin, 2 * h + gap + 2 * s_designMargin};
}

OperatorGridGeometry operatorGridGeometry(float sx, float sy)
{
    OperatorGridGeometry g;
    g.gapX = roundHalfAway(s_designGap * sx);
    g.gapY = roundHalfAway(s_designGap * sy);
    g.marginX = roundHalfAway(s_designMargin * sx);
    g.marginY = roundHalfAway(s_designMargin * sy);

    const float scale[2] = {sx, sy};
    PixelRect design{0, 0, s_designWidth, s_designHeight};
    PixelRect scaled;
    // The rectangle starts at 0, 0, so its scaled right and bottom are the window's width and
    // height.
    Controls::scaleRect(scaled, scale, design);
    const int w = scaled.right, h = scaled.bottom;
    g.cellSize[0] = {w, h};
    // The tall shape has to cover the area of the wide one: two columns and one gap equal three
    // columns and two gaps, three rows and two gaps equal two rows and one gap. At scale 1 that
    // gives 580 x 147, and 3 * 147 + 10 = 451 = 2 * 223 + 5.
    g.cellSize[1] = {roundHalfAway(static_cast<float>(3 * w + g.gapX) / 2.0f),
                     roundHalfAway(static_cast<float>(2 * h - g.gapY) / 3.0f)};

    for (int layout = 0; layout < s_gridLayoutCount; ++layout) {
        const GridShape shape = s_shapes[static_cast<std::size_t>(layout)];
        const PixelSize size = g.cellSize[static_cast<std::size_t>(layout)];
        int y = g.marginY;
        // Row 0 is the bottom row, while y grows downwards, so the highest row is placed first. At
        // scale 1 row 1 of the wide shape starts at y 2 and row 0 at 230.
        for (int row = shape.rows - 1; row >= 0; --row) {
            int x = g.marginX;
            for (int column = 0; column < shape.columns; ++column) {
                // The index row * columns + column is repeated in layOutGrid and placeGridWindows;
                // the three have to change together.
                g.layoutRects[static_cast<std::size_t>(layout)][static_cast<std::size_t>(
                    row * shape.columns + column)] = {x, y, x + size.width, y + size.height};
                x += size.width + g.gapX;
            }
            y += size.height + g.gapY;
        }
    }
    return g;
}

std::vector<GridConnection> gridConnections(int algorithm)
{
    const GridLayoutRow& row = operatorGridRow(algorithm);
    const Synth::AlgID id{static_cast<std::int8_t>(clampAlgorithm(algorithm)), -1};
    std::vector<GridConnection> out;
    for (int i = 0; i < s_gridOperatorCount; ++i) {
        const GridCell ci = row.cells[static_cast<std::size_t>(i)];
        // Here e modulates i, so each modulator and target pair gives one connection. Which end is
        // listed first depends on the cells, not on the direction of modulation.
        for (const int e : id.getModulatorMask(i)) {
            const GridCell ce = row.cells[static_cast<std::size_t>(e)];
            if (ce.row == ci.row) {
                // A horizontal line from the left window's right edge to the right one's left edge.
                out.push_back(ce.column < ci.column ? GridConnection{e, 4, i, 3}
                                                    : GridConnection{i, 4, e, 3});
            } else if (ce.column == ci.column) {
                // A vertical line from the lower window's top edge to the upper one's bottom edge.
                out.push_back(ce.row < ci.row ? GridConnection{e, 1, i, 6} : GridConnection{i, 1, e, 6});
            } else if (ce.column < ci.column) {
                // Diagonal lines run from a bottom corner of the modulator to a top corner of its
                // target, so the table has to keep a diagonal modulator in the higher row.
                out.push_back({e, 7, i, 0});
            } else {
                out.push_back({e, 5, i, 2});
            }
        }
    }
    return out;
}

// Anchors count from the top left, row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7
// along the bottom. Right and bottom are exclusive, hence the 1 taken off. For the rectangle 2, 2,
// 387, 225 anchor 1 is (194.5, 3) and anchor 7 is (383.5, 221.5).
GridPoint gridAnchorPoint(const PixelRect& r, const PixelSize& size, int anchor)
{
    const float left = static_cast<float>(r.left), top = static_cast<float>(r.top);
    const float right = static_cast<float>(r.right), bottom = static_cast<float>(r.bottom);
    const float midX = left + static_cast<float>(size.width) / 2.0f;
    const float midY = top + static_cast<float>(size.height) / 2.0f;
    constexpr float inset = 2.5f;
    switch (anchor) {
    case 0:
        return {left + inset, top + inset};
    case 1:
        return {midX, top + 1.0f};
    case 2:
        return {right - 1.0f - inset, top + inset};
    case 3:
        return {left + 1.0f, midY};
    case 4:
        return {right - 1.0f, midY};
    case 5:
        return {left + inset, bottom - 1.0f - inset};
    case 6:
        return {midX, bottom - 1.0f};
    default:
        return {right - 1.0f - inset, bottom - 1.0f - inset};
    }
}

GridLayoutChange layOutGrid(OperatorGridState& state, const OperatorGridGeometry& geometry, int algorithm)
{
    const int a = clampAlgorithm(algorithm);
    const GridLayoutRow& row = s_rows[static_cast<std::size_t>(a)];
    GridLayoutChange change;
    // Has to be read before state.grid is overwritten below, or a change of shape would go
    // unnoticed.
    change.layoutChanged = row.layout != state.grid.layout;
    state.algorithm = a;
    state.grid = s_shapes[row.layout];
    state.connections = gridConnections(a);
    for (std::size_t i = 0; i < s_gridOperatorCount; ++i) {
        const GridCell cell = row.cells[i];
        // Compared before the new cell is stored. A new shape counts as a move for all six, since
        // the same cell then stands for another rectangle.
        change.moved[i] = change.layoutChanged || !(cell == state.cells[i]);
        state.cells[i] = cell;
        state.windowRects[i] =
            geometry.layoutRects[row.layout]
                                [static_cast<std::size_t>(cell.row * state.grid.columns + cell.column)];
    }
    return change;
}

void placeGridWindows(OperatorGridState& state, const OperatorGridGeometry& geometry)
{
    // A layout outside the table means no shape has been laid out; the rectangles stay as they are
    // rather than being read out of bounds.
    if (state.grid.layout >= s_gridLayoutCount)
        return;
    for (std::size_t i = 0; i < s_gridOperatorCount; ++i)
        state.windowRects[i] = geometry.layoutRects[state.grid.layout][static_cast<std::size_t>(
            state.cells[i].row * state.grid.columns + state.cells[i].column)];
}

// When composited, a change of shape asks for no repaint of the single window, even if it moved.
// Otherwise layoutChanged is not consulted, because moved is already true for each window then. A
// change of depth alone erases in both cases.
GridRepaint gridWindowRepaint(bool composited, bool layoutChanged, bool moved, bool depthChanged)
{
    const bool erase = moved || depthChanged;
    if (composited)
        return !layoutChanged && erase ? GridRepaint::withErase : GridRepaint::none;
    // A window that kept its cell (a new shape moves every window) and its role looks as it did:
    // repainting it would repaint its hundred controls for nothing.
    return erase ? GridRepaint::withErase : GridRepaint::none;
}

}  // namespace Editor
