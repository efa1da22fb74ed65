/*
 * Computes the pixel geometry of the algorithm diagram: six operator boxes, the modulation lines
 * between them and the feedback loops. A table gives each operator a row, a column and sometimes a
 * fixed feedback offset, and is checked against the topology at compile time. diagramMetrics turns
 * the client size into box sizes and column positions, placeDiagramBoxes applies them to the
 * table, and diagramLines works from both results and the feedback sources. Metrics, boxes and
 * algorithm must belong together through these steps.
 */
#include "editor/logic/operator/AlgorithmLayout.h"

#include "controls/drawing/ScaleMaths.h"
#include "records/AlgID.h"
#include "records/AlgTopology.h"

#include <algorithm>
#include <cstdlib>

namespace Editor {

namespace {

using Synth::AlgID;
using Synth::AlgTopology;

constexpr int s_algCount = AlgID::s_algorithmCount;
constexpr int s_opCount = s_diagramOperatorCount;

// {row, column, feedback offset} of operators 1 to 6, one row per algorithm "1-1" .. "6-1".
constexpr std::array<DiagramLayoutRow, s_algCount> s_layouts = {{
    {{{0, 5, 0}, {1, 2, 2}, {1, 5, 2}, {2, 5, 4}, {1, 8, 2}, {2, 8, 4}}},     // 1-1
    {{{0, 5, 0}, {1, 2, 2}, {1, 5, 2}, {1, 8, 2}, {2, 8, 4}, {3, 8, 6}}},     // 1-2
    {{{0, 5, 0}, {1, 2, -2}, {1, 8, 2}, {2, 2, -4}, {2, 5, 0}, {2, 8, 4}}},   // 1-A
    {{{0, 5, 0}, {1, 2, -2}, {2, 1, -2}, {2, 3, 1}, {1, 8, 2}, {2, 8, 4}}},   // 1-B
    {{{0, 5, 0}, {1, 1, -2}, {1, 5, 3}, {1, 9, 2}, {2, 3, 0}, {2, 7, 0}}},    // 1-C
    {{{0, 5, 0}, {1, 1, -2}, {1, 3, 1}, {1, 8, 2}, {2, 2, 0}, {2, 8, 4}}},    // 1-D
    {{{0, 3, 0}, {0, 7, 0}, {1, 3, 2}, {1, 7, 2}, {2, 7, 4}, {3, 7, 6}}},     // 2-1
    {{{0, 3, 0}, {0, 7, 0}, {1, 3, 2}, {2, 3, 4}, {1, 7, 2}, {2, 7, 4}}},     // 2-2
    {{{0, 3, 0}, {0, 7, 0}, {1, 3, 2}, {1, 6, -2}, {1, 8, 2}, {2, 8, 4}}},    // 2-3
    {{{0, 3, 0}, {0, 7, 0}, {1, 3, -2}, {2, 3, -4}, {1, 6, -2}, {1, 8, 2}}},  // 2-4
    {{{0, 2, 0}, {0, 7, 0}, {1, 2, 2}, {1, 5, -2}, {1, 7, 1}, {1, 9, 2}}},    // 2-5
    {{{0, 3, 0}, {0, 7, 0}, {1, 3, 2}, {1, 7, 2}, {2, 6, -2}, {2, 8, 2}}},    // 2-6
    {{{0, 3, 0}, {0, 8, 0}, {1, 2, -2}, {1, 4, 2}, {1, 7, -2}, {1, 9, 2}}},   // 2-A
    {{{0, 2, 0}, {0, 8, 0}, {1, 2, -2}, {1, 5, 0}, {2, 2, -4}, {1, 8, 2}}},   // 2-B
    {{{0, 2, 0}, {0, 8, 0}, {1, 2, -2}, {1, 5, 2}, {2, 3, 0}, {1, 8, 2}}},    // 2-C
    {{{0, 3, 0}, {0, 7, 0}, {1, 2, -2}, {1, 4, 2}, {2, 3, 0}, {1, 7, 2}}},    // 2-D
    {{{0, 2, 0}, {0, 5, 0}, {0, 8, 0}, {1, 2, 2}, {1, 5, 2}, {1, 8, 2}}},     // 3-1
    {{{0, 3, 0}, {0, 6, 0}, {0, 8, 0}, {1, 3, -2}, {2, 3, -4}, {1, 7, 0}}},   // 3-2
    {{{0, 2, 0}, {0, 4, 0}, {0, 8, 0}, {1, 3, 0}, {1, 7, -2}, {1, 9, 2}}},    // 3-3
    {{{0, 1, 0}, {0, 4, 0}, {0, 8, 0}, {1, 4, 2}, {1, 7, -2}, {1, 9, 2}}},    // 3-4
    {{{0, 2, 0}, {0, 5, 0}, {0, 8, 0}, {1, 2, 2}, {1, 5, 2}, {2, 5, 4}}},     // 3-5
    {{{0, 1, 0}, {0, 5, 0}, {0, 9, 0}, {1, 3, -1}, {1, 7, 1}, {2, 5, 0}}},    // 3-A
    {{{0, 1, 0}, {0, 5, 0}, {0, 9, 0}, {1, 3, 0}, {2, 3, 0}, {1, 7, 0}}},     // 3-B
    {{{0, 2, 0}, {0, 4, 0}, {0, 8, 0}, {1, 3, 0}, {2, 3, 0}, {1, 8, 2}}},     // 3-C
    {{{0, 2, 0}, {0, 5, 0}, {0, 8, 0}, {1, 2, -2}, {1, 5, 0}, {1, 8, 2}}},    // 3-D
    {{{0, 2, 0}, {0, 4, 0}, {0, 7, 0}, {0, 9, 0}, {1, 3, 0}, {1, 8, 0}}},     // 4-1
    {{{0, 2, 0}, {0, 5, 0}, {0, 7, 0}, {0, 9, 0}, {1, 2, 2}, {1, 7, 0}}},     // 4-2
    {{{0, 1, 0}, {0, 4, 0}, {0, 7, 0}, {0, 9, 0}, {1, 4, 2}, {1, 8, 0}}},     // 4-3
    {{{0, 0, 0}, {0, 3, 0}, {0, 6, 0}, {0, 9, 0}, {1, 6, 2}, {1, 9, 2}}},     // 4-4
    {{{0, 0, 0}, {0, 3, 0}, {0, 6, 0}, {0, 9, 0}, {1, 6, 2}, {2, 6, 4}}},     // 4-5
    {{{0, 2, 0}, {0, 4, 0}, {0, 6, 0}, {0, 8, 0}, {1, 5, 0}, {2, 5, 0}}},     // 4-A
    {{{0, 1, 0}, {0, 4, 0}, {0, 6, 0}, {0, 8, 0}, {1, 6, 0}, {2, 6, 0}}},     // 4-B
    {{{0, 1, 0}, {0, 4, 0}, {0, 7, 0}, {0, 9, 0}, {1, 8, 0}, {2, 8, 0}}},     // 4-C
    {{{0, 0, 0}, {0, 3, 0}, {0, 6, 0}, {0, 8, 0}, {0, 10, 0}, {1, 8, 0}}},    // 5-1
    {{{0, 1, 0}, {0, 3, 0}, {0, 5, 0}, {0, 8, 0}, {0, 10, 0}, {1, 9, 0}}},    // 5-2
    {{{0, 1, 0}, {0, 3, 0}, {0, 5, 0}, {0, 7, 0}, {0, 9, 0}, {1, 9, 2}}},     // 5-3
    {{{0, 0, 0}, {0, 3, 0}, {0, 5, 0}, {0, 7, 0}, {0, 9, 0}, {1, 6, 0}}},     // 5-A
    {{{0, 1, 0}, {0, 3, 0}, {0, 5, 0}, {0, 7, 0}, {0, 9, 0}, {1, 5, 0}}},     // 5-B
    {{{0, 0, 0}, {0, 2, 0}, {0, 4, 0}, {0, 6, 0}, {0, 8, 0}, {0, 10, 0}}},    // 6-1
}};

// Every box stands in the row of its depth, inside the eleven columns, and no two boxes of a row
// overlap (their columns are at least a box pitch, two columns, apart).
constexpr bool layoutsAgreeWithTopology()
{
    // The same number indexes both tables, so their lengths must agree.
    static_assert(AlgTopology::s_algorithmCount == s_algCount);
    for (int alg = 0; alg < s_algCount; ++alg)
        for (int op = 0; op < s_opCount; ++op) {
            const DiagramPlace& p = s_layouts[alg][op];
            // Row 3 is the highest allowed: placeDiagramBoxes counts rows down from 3, and a
            // larger one would land above the top inset.
            if (p.row != AlgTopology::s_depths[alg][op] || p.row > 3 || p.column < 0 ||
                p.column >= s_diagramColumnCount)
                return false;
            for (int other = 0; other < op; ++other) {
                const DiagramPlace& q = s_layouts[alg][other];
                if (q.row == p.row && (q.column - p.column < 2 && p.column - q.column < 2))
                    return false;
            }
        }
    return true;
}
static_assert(layoutsAgreeWithTopology(), "a diagram layout row contradicts its algorithm");

// Zero counts as positive; the callers deal with equal columns before they ask.
int sign(int v)
{
    return v < 0 ? -1 : 1;
}

// The rules for algorithms whose legs would otherwise cross a box or another loop; 0 when the
// algorithm has none for this loop.
int specialLegOffset(int alg, int j, int u, int w, const DiagramMetrics& m)
{
    // The cases are table rows counted from 0, so 4 is "1-C" and 37 is "5-B"; j and u count
    // operators from 0 as well. A positive result puts the leg right of box j, a negative one left
    // of it. feedbackLegOffset comes here only for operators whose table offset is 0.
    const DiagramLayoutRow& row = s_layouts[alg];
    const int dc = row[u].column - row[j].column;
    const bool bSameColumn = dc == 0;
    const int halfUp = (w + 1) / 2;
    switch (alg) {
    case 4:
        // Operators 5 and 6 stand between the boxes of the row below, so each leg goes down on the
        // side where its source stands.
        if (j == 4)
            return u == 1 ? -1 : 1;
        if (j == 5)
            return u == 3 ? 1 : -1;
        return 0;
    case 5:
        return u == 0 ? halfUp + 1 : (u == 1 ? -halfUp - 4 : halfUp + 3);
    case 14:
        if (u == 0 || u == 2)
            return -4 - halfUp;
        // Carries the leg past the whole box in column 8. With a box width of 21 and columns 11
        // apart from 2, operator 5 ends at 56 and the offset is 112 - 57 + 4 = 59; the leg runs at
        // 114, right of that box's edge at 111.
        return u == 3 ? 1 : m.columnX[10] - m.columnX[5] + 4;
    case 15:
        return u == 2 ? -4 - halfUp : halfUp + 4;
    case 21:
        return u == 0 ? -4 - 2 * w : (u == 2 ? 2 * w + 4 : (u == 3 ? 1 : -1));
    case 22:
        return j == 4 && u == 3 ? 3 : 0;
    case 23:
        return j == 4 && u == 3 ? 2 : 0;
    case 26:
    case 33:
        // A source two columns away has its box directly beside this one's column; a box width
        // plus 3 takes the leg round its far edge.
        return bSameColumn ? 1 : (dc > 0 ? w + 3 : -3 - w);
    case 30:
    case 36: {
        if (bSameColumn)
            return 2;
        // With w = 21 this is 12 for a source one column away and 35 for one farther off. At one
        // or three columns the leg runs just outside the source box's far edge.
        const int e = w / 2 + 2 + (std::abs(dc) > 1 ? w + 2 : 0);
        return sign(dc) * e;
    }
    case 31:
        if (j == 5 && u == 4)
            return 3;
        return bSameColumn ? 1 : (dc > 0 ? w + 3 : -3 - w);
    case 32:
        if (j == 5 && u == 4)
            return 3;
        return dc >= 0 ? w / 2 + 3 : -3 - w / 2;
    case 37:
        if (bSameColumn)
            return 1;
        return sign(dc) * (std::abs(dc) == 2 ? w + 2 : 2 * w + 4);
    default:
        return 0;
    }
}

// Derives the leg from the positions alone, for pairs that neither the table nor a special rule
// settles. The leg goes to the side where the source stands, except in a shared column, where the
// neighbouring boxes decide.
int generalLegOffset(int alg, int j, int u, int w)
{
    const DiagramLayoutRow& row = s_layouts[alg];
    const int dc = row[u].column - row[j].column;
    if (dc == 0) {
        if (std::abs(row[u].row - row[j].row) == 1)
            return 1;
        if (j == 0)
            return 2;
        // The leg must pass more than one row here, and a box one column over covers half of this
        // box's width, so a leg close by would cross it. A free right side is preferred, then the
        // left; with both taken the leg goes round the right neighbour, at offset 15 for w = 21.
        bool bLeft = false, bRight = false;
        for (int k = 0; k < j; ++k) {
            if (k == u)
                continue;
            bLeft = bLeft || row[k].column == row[j].column - 1;
            bRight = bRight || row[k].column == row[j].column + 1;
        }
        if (!bRight)
            return 2;
        return bLeft ? w / 2 + 5 : -2;
    }
    // Clears a box that reaches half a width beyond this one: 13 for w = 21.
    if (std::abs(dc) == 1)
        return dc > 0 ? w / 2 + 3 : -3 - w / 2;
    // Two columns make one box pitch, so offset 1 is the single free pixel column between the two
    // boxes.
    return sign(dc) * (std::abs(dc) == 2 ? 1 : 2);
}

// With the operator itself as the fallback, a source outside 0..5 reads as an operator feeding
// itself.
int clampOperator(int op, int fallback)
{
    return op >= 0 && op < s_opCount ? op : fallback;
}

}  // namespace

int clampAlgorithm(int algorithm)
{
    return std::clamp(algorithm, 0, s_algCount - 1);
}

const DiagramLayoutRow& diagramLayout(int algorithm)
{
    return s_layouts[static_cast<std::size_t>(clampAlgorithm(algorithm))];
}

DiagramMetrics diagramMetrics(int boxAreaRight, int clientHeight, float sy)
{
    using Controls::roundHalfAway;
    DiagramMetrics m;
    // An area of 135 gives 126 / 6 = 21; one of 130 gives 20, which becomes 19.
    m.boxWidth = (boxAreaRight - 9) / 6;
    if (m.boxWidth % 2 == 0)
        m.boxWidth -= 1;  // an odd width puts the box's centre on a pixel
    // The 3 taken off is the gap between rows, which placeDiagramBoxes adds back in its row step.
    // A height of 105 at scale 1 gives 100 / 4 - 3 = 22.
    m.boxHeight = (clientHeight - roundHalfAway(5.0f * sy)) / 4 - 3;
    m.topInset = roundHalfAway(4.0f * sy);
    // Centres six boxes with five one-pixel gaps: (135 - 126 - 5) / 2 = 2.
    const int origin = (boxAreaRight - 6 * m.boxWidth - 5) / 2;
    // Columns are half a box pitch apart. The odd width makes the pitch even, so with w = 21 each
    // step is exactly 11 pixels and boxes two columns apart keep one pixel between them.
    for (int i = 0; i < s_diagramColumnCount; ++i)
        m.columnX[static_cast<std::size_t>(i)] =
            origin + roundHalfAway(static_cast<float>(i) * 5.0f * static_cast<float>(m.boxWidth + 1) / 10.0f);
    return m;
}

DiagramBoxes placeDiagramBoxes(const DiagramMetrics& m, int algorithm)
{
    const int alg = clampAlgorithm(algorithm);
    const DiagramLayoutRow& row = s_layouts[alg];
    const AlgID id{static_cast<std::int8_t>(alg), -1};
    DiagramBoxes out;
    for (int j = 0; j < s_opCount; ++j) {
        const DiagramPlace& p = row[j];
        const int left = m.columnX[static_cast<std::size_t>(p.column)];
        // Row 0, the carriers, is at the bottom. With an inset of 4 and a box height of 22, row 3
        // starts at 4 and row 0 at 4 + 3 x 25 = 79.
        const int top = m.topInset + (3 - p.row) * (m.boxHeight + 3);
        out.boxes[j] = {left, top, left + m.boxWidth, top + m.boxHeight};
        if (id.getOperatorDepths()[j] == 0)
            continue;
        int targets = 0;
        bool bSharedTarget = false;
        for (int t = 0; t < s_opCount; ++t) {
            if (t == j || !id.getModulatorMask(t).test(j))
                continue;
            ++targets;
            bSharedTarget = bSharedTarget || id.getModulatorMask(t).count() >= 2;
        }
        // Two output ticks need two or more targets, at least one of them shared with another
        // modulator. An operator that is the sole modulator of each of its targets keeps one tick
        // in the middle.
        out.splitOutput[j] = targets >= 2 && bSharedTarget;
    }
    return out;
}

int feedbackLegOffset(int algorithm, int j, int u, const DiagramMetrics& metrics)
{
    const int alg = clampAlgorithm(algorithm);
    j = clampOperator(j, 0);
    u = clampOperator(u, j);
    // The first nonzero answer wins: the table, then the special rules, then the general ones. For
    // "3-B", operator 5 fed by operator 4 gets 3 from its special rule, where the general one
    // would say 1.
    if (const int d = s_layouts[alg][j].feedbackOffset; d != 0)
        return d;
    if (const int d = specialLegOffset(alg, j, u, metrics.boxWidth, metrics); d != 0)
        return d;
    return generalLegOffset(alg, j, u, metrics.boxWidth);
}

int feedbackLegX(int algorithm, int j, int u, const DiagramMetrics& metrics, const DiagramBoxes& boxes)
{
    j = clampOperator(j, 0);
    const int d = feedbackLegOffset(algorithm, j, u, metrics);
    // Right is the first pixel beyond the box, hence the - 1: offsets 1 and -1 both touch the box
    // from outside.
    return d > 0 ? boxes.boxes[j].right + d - 1 : boxes.boxes[j].left + d;
}

DiagramLines diagramLines(int algorithm, const DiagramMetrics& m, const DiagramBoxes& b,
                          const std::array<int, s_diagramOperatorCount>& feedbackSource)
{
    const int alg = clampAlgorithm(algorithm);
    const DiagramLayoutRow& row = s_layouts[alg];
    const AlgID id{static_cast<std::int8_t>(alg), -1};
    const int w = m.boxWidth;
    DiagramLines lines;
    auto& mod = lines.modulation;
    int firstCarrier = -1, lastCarrier = -1;
    for (int j = 0; j < s_opCount; ++j) {
        const PixelRect& box = b.boxes[j];
        const int cx = box.left + w / 2;
        if (b.splitOutput[j]) {
            mod.push_back({box.left + 2, box.bottom, box.left + 2, box.bottom + 2});
            mod.push_back({box.left + w - 3, box.bottom, box.left + w - 3, box.bottom + 2});
        } else {
            mod.push_back({cx, box.bottom, cx, box.bottom + 2});
        }
        const Synth::OperatorSet modulators = id.getModulatorMask(j);
        if (!modulators.empty()) {
            mod.push_back({cx, box.top - 1, cx, box.top - 3});
            for (const int mo : modulators) {
                const int ml = b.boxes[mo].left;
                // Rows are 3 pixels apart, so top - 2 is the middle of the gap, where the tick of
                // a modulator in the next row up passes.
                int x = ml + w / 2, y = box.top - 2;
                // A modulator straight above is reached by a line straight up, between its two
                // ticks when it has two: bent to a tick, the line would run into the other
                // modulators' lines there.
                if (row[mo].column == row[j].column)
                    y = box.top - 4;
                else if (b.splitOutput[mo])
                    x = row[mo].column < row[j].column ? ml + w - 3 : ml + 2;
                mod.push_back({cx, box.top - 2, x, y});
            }
        }
        if (id.getOperatorDepths()[j] == 0) {
            firstCarrier = firstCarrier < 0 ? j : firstCarrier;
            lastCarrier = j;
        }
    }
    // Needs an operator of depth 0; every table row puts operator 1 in row 0. The carriers also
    // stand in rising column order there, so one line from the first to the last runs under all of
    // them.
    const PixelRect& first = b.boxes[firstCarrier];
    const PixelRect& last = b.boxes[lastCarrier];
    mod.push_back({first.left + w / 2, first.bottom + 1, last.left + w / 2, last.bottom + 1});

    for (int j = 0; j < s_opCount; ++j) {
        // An operator that feeds itself, or has no valid source, gets no loop.
        const int u = clampOperator(feedbackSource[j], j);
        if (u == j)
            continue;
        const PixelRect& box = b.boxes[j];
        const PixelRect& src = b.boxes[u];
        const int cx = box.left + w / 2;
        const int x = feedbackLegX(alg, j, u, m, b);
        // One row step leads from the gap above this box to the gap below it, and each row down to
        // the source adds another. With a box height of 22 and an inset of 4, a loop from row 0 to
        // row 1 has y = 54 - 2 + 2 x 25 = 102, one pixel below the source's bottom at 101.
        const int y = box.top - 2 + (std::abs(row[u].row - row[j].row) + 1) * (m.boxHeight + 3);
        int xu = src.left + w / 2;
        // A split source is met at the tick nearer to this operator; in a shared column that is
        // the right one.
        if (b.splitOutput[u])
            xu = row[u].column > row[j].column ? src.left + 2 : src.left + w - 3;
        // The path runs from the fed operator's top centre sideways to the leg, down it, under the
        // source and up to the source's underside.
        lines.feedback.insert(lines.feedback.end(), {{cx, box.top - 1, cx, box.top - 2},
                                                     {cx, box.top - 2, x, box.top - 2},
                                                     {x, box.top - 2, x, y},
                                                     {x, y, xu, y},
                                                     {xu, y, xu, y - 2}});
    }
    return lines;
}

}  // namespace Editor
