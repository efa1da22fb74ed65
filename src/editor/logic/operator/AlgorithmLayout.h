#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <vector>

// The geometry of the algorithm diagram, free of Windows: where the six operator boxes of each
// algorithm stand, how the box size and the columns follow the diagram's size, which outputs are
// drawn with two ticks, and every line the diagram draws (modulation, output and feedback lines)
// as segments. The window draws these segments and nothing else, so the whole picture is tested
// natively for every algorithm.
namespace Editor {

constexpr int s_diagramOperatorCount = 6;
constexpr int s_diagramColumnCount = 11;

// One operator's place: row 0..3 from the bottom (0 the carrier row: the operator's depth),
// column 0..10 (half a box pitch apart), and the horizontal distance in unscaled pixels of the
// vertical leg of a feedback loop ending at this operator, outward from the right edge (> 0) or
// the left edge (< 0); 0 means the leg is worked out from the neighbours.
struct DiagramPlace
{
    std::int8_t row;
    std::int8_t column;
    std::int8_t feedbackOffset;
};

using DiagramLayoutRow = std::array<DiagramPlace, s_diagramOperatorCount>;

// Any value outside 0..38 (a stored text, a host, a value not yet read) is brought into range
// before it indexes a table.
int clampAlgorithm(int algorithm);
const DiagramLayoutRow& diagramLayout(int algorithm);

// Box size and columns for a box area from x 0 to boxAreaRight in a client area clientHeight high,
// at the vertical scale sy.
struct DiagramMetrics
{
    int boxWidth = 0;
    int boxHeight = 0;
    int topInset = 0;  // the top of row 3
    std::array<int, s_diagramColumnCount> columnX{};
};
DiagramMetrics diagramMetrics(int boxAreaRight, int clientHeight, float sy);

struct DiagramBoxes
{
    std::array<PixelRect, s_diagramOperatorCount> boxes{};
    // The output drawn as two ticks: a modulator with two or more targets, one of which has two
    // or more modulators, so each target's line meets a tick of its own side.
    std::array<bool, s_diagramOperatorCount> splitOutput{};
};
DiagramBoxes placeDiagramBoxes(const DiagramMetrics& metrics, int algorithm);

// The feedback leg's distance d (device pixels) for a loop into operator j from operator u, and
// the leg's x: right(j) + d - 1 for d > 0, left(j) + d for d < 0.
int feedbackLegOffset(int algorithm, int j, int u, const DiagramMetrics& metrics);
int feedbackLegX(int algorithm, int j, int u, const DiagramMetrics& metrics, const DiagramBoxes& boxes);

// A line from (x0, y0) to (x1, y1), the end point not drawn (as GDI's LineTo draws).
struct DiagramSegment
{
    int x0, y0, x1, y1;
    bool operator==(const DiagramSegment&) const = default;
};

struct DiagramLines
{
    // In the modulation-line colour: output ticks, modulation lines and the output line.
    std::vector<DiagramSegment> modulation;
    // In the feedback-line colour: one loop of five segments per operator whose feedback source
    // is another operator.
    std::vector<DiagramSegment> feedback;
};
// feedbackSource[j]: the operator whose output feeds back into j (j itself: no loop; a value
// outside 0..5 counts as j).
DiagramLines diagramLines(int algorithm, const DiagramMetrics& metrics, const DiagramBoxes& boxes,
                          const std::array<int, s_diagramOperatorCount>& feedbackSource);

}  // namespace Editor
