#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <vector>

// The geometry of the operator grid, free of Windows: which of the two grid shapes each algorithm
// uses and in which cell each operator stands, the cell rectangles of both shapes at a scale, the
// modulation lines joining the cells, and what an algorithm change moves and repaints. The panel
// only carries these decisions out, so the whole arrangement is tested natively for every
// algorithm.
namespace Editor {

constexpr int s_gridOperatorCount = 6;
constexpr int s_gridLayoutCount = 2;
// The layout index of a grid not laid out yet.
constexpr std::uint8_t s_noGridLayout = 2;

// Row 0 is the bottom row of the grid.
struct GridCell
{
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    bool operator==(const GridCell&) const = default;
};

struct GridShape
{
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
    std::uint8_t layout = s_noGridLayout;
    bool operator==(const GridShape&) const = default;
};

struct GridLayoutRow
{
    std::uint8_t layout;
    std::array<GridCell, s_gridOperatorCount> cells;  // operators 1 to 6
};

// Layout 0 is three columns by two rows, layout 1 two columns by three rows.
GridShape gridShape(int layout);
// Any algorithm outside 0..38 is brought into range first.
const GridLayoutRow& operatorGridRow(int algorithm);

// The panel's size at scale 1.
PixelSize operatorGridDesignSize();

// Margins, gaps, window sizes and cell rectangles of both layouts at the scale (sx, sy). The cell
// rectangles of a layout are indexed row x columns + column.
struct OperatorGridGeometry
{
    int marginX = 0, marginY = 0;
    int gapX = 0, gapY = 0;
    std::array<PixelSize, s_gridLayoutCount> cellSize{};
    std::array<std::array<PixelRect, s_gridOperatorCount>, s_gridLayoutCount> layoutRects{};
};
OperatorGridGeometry operatorGridGeometry(float sx, float sy);

// A modulation line from an anchor of operator A's window to an anchor of operator B's window.
// Anchors: 0 top-left inset corner, 1 top centre, 2 top-right inset corner, 3 left centre,
// 4 right centre, 5 bottom-left inset corner, 6 bottom centre, 7 bottom-right inset corner.
struct GridConnection
{
    int opA, anchorA, opB, anchorB;
    bool operator==(const GridConnection&) const = default;
};

// One line per direct modulation of the algorithm: for each modulated operator in turn, its
// modulators in ascending order.
std::vector<GridConnection> gridConnections(int algorithm);

struct GridPoint
{
    float x, y;
};
// The anchor's point on a window rectangle of the layout whose window size is `size`.
GridPoint gridAnchorPoint(const PixelRect& window, const PixelSize& size, int anchor);

// The grid as laid out: the algorithm (-1 before the first layout), the shape, each operator's
// cell and window rectangle, and the lines to draw.
struct OperatorGridState
{
    int algorithm = -1;
    GridShape grid{};
    std::array<GridCell, s_gridOperatorCount> cells{};
    std::array<PixelRect, s_gridOperatorCount> windowRects{};
    std::vector<GridConnection> connections;
};

struct GridLayoutChange
{
    bool layoutChanged = false;
    std::array<bool, s_gridOperatorCount> moved{};
};

// Lays the grid out for `algorithm` (which also becomes the state's algorithm): a window moves
// when the shape changed or its cell did.
GridLayoutChange layOutGrid(OperatorGridState& state, const OperatorGridGeometry& geometry, int algorithm);

// Puts every window back at its cell's rectangle after a resize.
void placeGridWindows(OperatorGridState& state, const OperatorGridGeometry& geometry);

// How a window is repainted after a layout step, and how the panel is.
enum class GridRepaint : std::uint8_t
{
    none,
    withErase,
};
// A composited ancestor repaints a window that changed shape by itself; otherwise a window is
// repainted, erased, when it moved (a new shape moves every window) or changed role, and left as
// it is otherwise.
GridRepaint gridWindowRepaint(bool composited, bool layoutChanged, bool moved, bool depthChanged);
// A new shape repaints the whole panel; otherwise only the gaps between the cells need it.
enum class GridPanelRepaint : std::uint8_t
{
    whole,
    gapsOnly,
};
constexpr GridPanelRepaint gridPanelRepaint(bool layoutChanged)
{
    return layoutChanged ? GridPanelRepaint::whole : GridPanelRepaint::gapsOnly;
}

}  // namespace Editor
