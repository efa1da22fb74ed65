#include "editor/logic/operator/AlgorithmLayout.h"

#include "records/AlgID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using namespace Editor;

namespace {

constexpr int s_algorithms = Synth::AlgID::s_algorithmCount;

// The diagram's area at the scales it is drawn at: its right edge, its height, the vertical scale.
struct DiagramSize
{
    int right, height;
    float sy;
};
constexpr DiagramSize s_diagramSizes[] = {{81, 57, 1.0f}, {101, 71, 1.25f}, {122, 86, 1.5f}, {203, 143, 2.5f}};

Synth::AlgID idOf(int alg)
{
    return {static_cast<std::int8_t>(alg), -1};
}

// The diagram at scale 1: 104 x 57 with the slider's 23 pixels at the right.
DiagramMetrics designMetrics()
{
    return diagramMetrics(81, 57, 1.0f);
}

bool contains(const PixelRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Every pixel a segment draws (its end point excluded); segments are horizontal or vertical.
std::vector<std::pair<int, int>> pixelsOf(const DiagramSegment& s)
{
    std::vector<std::pair<int, int>> out;
    const int dx = (s.x1 > s.x0) - (s.x1 < s.x0), dy = (s.y1 > s.y0) - (s.y1 < s.y0);
    for (int x = s.x0, y = s.y0; x != s.x1 || y != s.y1; x += dx, y += dy)
        out.emplace_back(x, y);
    return out;
}

}  // namespace

TEST(AlgorithmLayout, MetricsAtScaleOneFollowTheDiagramsSize)
{
    const DiagramMetrics m = designMetrics();
    EXPECT_EQ(m.boxWidth, 11);  // (81 - 9) / 6 = 12, even, so one less
    EXPECT_EQ(m.boxHeight, 10);
    for (int i = 0; i < s_diagramColumnCount; ++i)
        EXPECT_EQ(m.columnX[i], 5 + 6 * i) << i;
    const DiagramBoxes b = placeDiagramBoxes(m, 0);
    EXPECT_EQ(b.boxes[0].top, 43);                       // row 0
    EXPECT_EQ(b.boxes[1].top, 30);                       // row 1
    EXPECT_EQ(b.boxes[3].top, 17);                       // row 2
    EXPECT_EQ(placeDiagramBoxes(m, 1).boxes[5].top, 4);  // row 3

    // An odd width stays; the six boxes stay centred at a larger size.
    const DiagramMetrics wide = diagramMetrics(122, 86, 1.5f);
    EXPECT_EQ(wide.boxWidth, 17);
    EXPECT_EQ(wide.boxHeight, (86 - 8) / 4 - 3);
    EXPECT_EQ(wide.topInset, 6);
    EXPECT_EQ(wide.columnX[0], (122 - 6 * 17 - 5) / 2);
    EXPECT_EQ(wide.columnX[10] + wide.boxWidth, wide.columnX[0] + 6 * 17 + 5);
}

TEST(AlgorithmLayout, EveryAlgorithmsBoxesStayInsideTheAreaWithoutOverlapAtEveryScale)
{
    for (const DiagramSize s : s_diagramSizes) {
        const DiagramMetrics m = diagramMetrics(s.right, s.height, s.sy);
        for (int alg = 0; alg < s_algorithms; ++alg) {
            SCOPED_TRACE(testing::Message() << "algorithm " << alg << " at " << s.sy);
            const DiagramBoxes b = placeDiagramBoxes(m, alg);
            for (int j = 0; j < 6; ++j) {
                const PixelRect& r = b.boxes[j];
                EXPECT_GE(r.left, 0);
                EXPECT_LE(r.right, s.right);
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.bottom, s.height);
                for (int k = 0; k < j; ++k) {
                    const PixelRect& o = b.boxes[k];
                    EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                        << "boxes " << k << " and " << j;
                }
            }
        }
    }
}

TEST(AlgorithmLayout, SixCarriersShowOneRowAnOutputLineAndNoModulation)
{
    const DiagramMetrics m = designMetrics();
    const DiagramBoxes b = placeDiagramBoxes(m, 38);
    const DiagramLines lines = diagramLines(38, m, b, {0, 1, 2, 3, 4, 5});
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(b.boxes[j].top, 43);
    // Six ticks and the output line from the box of operator 1 to the box of operator 6.
    ASSERT_EQ(lines.modulation.size(), 7u);
    EXPECT_EQ(lines.modulation.back(), (DiagramSegment{5 + 5, 54, 65 + 5, 54}));
    EXPECT_TRUE(lines.feedback.empty());
    // One carrier: the output line has no length.
    const DiagramLines one = diagramLines(0, m, placeDiagramBoxes(m, 0), {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(one.modulation.back().x0, one.modulation.back().x1);
}

TEST(AlgorithmLayout, AnOutputIsSplitWhenItFeedsTwoOperatorsOneOfWhichHasAnotherModulator)
{
    struct Case
    {
        int alg;
        std::array<bool, 6> split;
    };
    const DiagramMetrics m = designMetrics();
    for (const Case& c : {
             Case{2, {false, false, false, false, true, false}},    // 1-A: 5 feeds 2 (<- 4 + 5) and 3
             Case{18, {false, false, false, false, false, false}},  // 3-3: 4 feeds 1 and 2, each alone
             Case{21, {false, false, false, true, true, false}},    // 3-A: 4 and 5 both feed 2 (<- 4 + 5)
             Case{30, {false, false, false, false, false, false}},  // 4-A: 5 feeds four single carriers
             Case{38, {false, false, false, false, false, false}},
         }) {
        SCOPED_TRACE(c.alg);
        EXPECT_EQ(placeDiagramBoxes(m, c.alg).splitOutput, c.split);
    }
}

TEST(AlgorithmLayout, ModulationLinesMeetTheOutputTicksOfTheModulatorsInEveryAlgorithm)
{
    const DiagramMetrics m = designMetrics();
    for (int alg = 0; alg < s_algorithms; ++alg) {
        SCOPED_TRACE(alg);
        const DiagramBoxes b = placeDiagramBoxes(m, alg);
        const DiagramLines lines = diagramLines(alg, m, b, {0, 1, 2, 3, 4, 5});
        std::vector<std::pair<int, int>> drawn;
        for (const DiagramSegment& s : lines.modulation)
            for (const auto& p : pixelsOf(s))
                drawn.push_back(p);
        auto isDrawn = [&](int x, int y) {
            return std::find(drawn.begin(), drawn.end(), std::pair{x, y}) != drawn.end();
        };
        for (int j = 0; j < 6; ++j) {
            const PixelRect& box = b.boxes[j];
            for (const int mo : idOf(alg).getModulatorMask(j)) {
                // The modulator stands one row up; its tick and the line into j touch in the gap.
                EXPECT_EQ(b.boxes[mo].bottom + 3, box.top) << mo << " -> " << j;
                const PixelRect& src = b.boxes[mo];
                const bool tickLeft =
                    isDrawn(src.left + 2, src.bottom) && isDrawn(src.left + 2, src.bottom + 1);
                const bool tickRight =
                    isDrawn(src.left + 8, src.bottom) && isDrawn(src.left + 8, src.bottom + 1);
                const bool tickMiddle =
                    isDrawn(src.left + 5, src.bottom) && isDrawn(src.left + 5, src.bottom + 1);
                EXPECT_TRUE(b.splitOutput[mo] ? tickLeft && tickRight : tickMiddle) << mo;
                EXPECT_TRUE(isDrawn(box.left + 5, box.top - 1)) << "stub of " << j;
            }
            // No modulation line enters a box.
            for (const auto& [x, y] : drawn)
                EXPECT_FALSE(contains(box, x, y)) << x << "," << y << " in box " << j;
        }
        // The output line joins the carriers just below their boxes.
        const int carriers = idOf(alg).getCarrierCount();
        const DiagramSegment& out = lines.modulation.back();
        EXPECT_EQ(out.x0, b.boxes[0].left + 5);
        EXPECT_EQ(out.x1, b.boxes[carriers - 1].left + 5);
        EXPECT_EQ(out.y0, 54);
    }
}

// What a user reads from the modulation lines: each connected run of line pixels (touching
// diagonally counts, as it looks joined) says that every operator whose output it leaves modulates
// every operator whose input it enters. Those pairs are exactly the algorithm's, at every size.
TEST(AlgorithmLayout, TheModulationLinesReadAsExactlyTheAlgorithmsModulationsInEveryAlgorithm)
{
    for (const DiagramSize s : s_diagramSizes) {
        const DiagramMetrics m = diagramMetrics(s.right, s.height, s.sy);
        for (int alg = 0; alg < s_algorithms; ++alg) {
            SCOPED_TRACE(testing::Message() << "algorithm " << alg << " at " << s.sy);
            const DiagramBoxes b = placeDiagramBoxes(m, alg);
            DiagramLines lines = diagramLines(alg, m, b, {0, 1, 2, 3, 4, 5});
            lines.modulation.pop_back();  // the output line joins the carriers, which modulate nothing
            std::set<std::pair<int, int>> drawn;
            for (const DiagramSegment& seg : lines.modulation)
                for (const auto& p : pixelsOf(seg))
                    drawn.insert(p);
            std::set<std::pair<int, int>> read;  // (modulator, modulated)
            std::set<std::pair<int, int>> seen;
            for (const auto& start : drawn) {
                if (seen.count(start) != 0)
                    continue;
                std::vector<std::pair<int, int>> run{start}, todo{start};
                seen.insert(start);
                while (!todo.empty()) {
                    const auto [x, y] = todo.back();
                    todo.pop_back();
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const std::pair<int, int> n{x + dx, y + dy};
                            if (drawn.count(n) != 0 && seen.insert(n).second) {
                                run.push_back(n);
                                todo.push_back(n);
                            }
                        }
                }
                std::vector<int> from, into;
                for (int j = 0; j < 6; ++j) {
                    const PixelRect& r = b.boxes[j];
                    const auto touches = [&](int y) {
                        return std::any_of(run.begin(), run.end(), [&](const std::pair<int, int>& p) {
                            return p.second == y && p.first >= r.left && p.first < r.right;
                        });
                    };
                    if (touches(r.bottom) && idOf(alg).getOperatorDepths()[j] != 0)
                        from.push_back(j);
                    if (touches(r.top - 1))
                        into.push_back(j);
                }
                for (const int mo : from)
                    for (const int j : into)
                        read.insert({mo, j});
            }
            std::set<std::pair<int, int>> real;
            for (int j = 0; j < 6; ++j)
                for (const int mo : idOf(alg).getModulatorMask(j))
                    real.insert({mo, j});
            for (const auto& [mo, j] : read)
                EXPECT_TRUE(real.count({mo, j}) != 0) << "the lines read " << mo + 1 << " -> " << j + 1;
            for (const auto& [mo, j] : real)
                EXPECT_TRUE(read.count({mo, j}) != 0) << "no line for " << mo + 1 << " -> " << j + 1;
        }
    }
}

TEST(AlgorithmLayout, FeedbackLegsFollowTheTableTheSpecialCasesAndTheGeneralRule)
{
    struct Case
    {
        int alg, j, u, d;
    };
    const DiagramMetrics m = designMetrics();  // w = 11, columns 6 apart
    for (const Case& c : {
             Case{0, 1, 0, 2},   // the table's offset
             Case{9, 3, 2, -4},  // a negative table offset
             Case{4, 4, 1, -1},  // 1-C: into 5 from 2 and from 1; into 6 from 4 and from 1
             Case{4, 4, 0, 1},
             Case{4, 5, 3, 1},
             Case{4, 5, 0, -1},
             Case{5, 4, 0, 7},  // 1-D: (w + 1) / 2 + 1, -(w + 1) / 2 - 4, (w + 1) / 2 + 3
             Case{5, 4, 1, -10},
             Case{5, 4, 2, 9},
             Case{14, 4, 0, -10},  // 2-C
             Case{14, 4, 2, -10},
             Case{14, 4, 3, 1},
             Case{14, 4, 1, 60 - 30 + 4},
             Case{15, 4, 2, -10},
             Case{15, 4, 0, 10},   // 2-D
             Case{21, 5, 0, -26},  // 3-A: two box widths out
             Case{21, 5, 2, 26},
             Case{21, 5, 3, 1},
             Case{21, 5, 1, -1},
             Case{22, 4, 3, 3},
             Case{22, 4, 0, -1},  // 3-B; beside its case the general rule
             Case{23, 4, 3, 2},
             Case{23, 4, 0, -8},  // 3-C
             Case{26, 5, 2, 1},
             Case{26, 5, 1, -14},
             Case{26, 5, 3, 14},  // 4-2
             Case{30, 5, 4, 2},
             Case{30, 4, 1, -7},
             Case{30, 4, 2, 7},
             Case{30, 4, 0, -20},  // 4-A
             Case{31, 5, 4, 3},
             Case{31, 4, 0, -14},  // 4-B
             Case{32, 5, 4, 3},
             Case{32, 4, 3, 8},
             Case{32, 4, 0, -8},  // 4-C
             Case{33, 5, 3, 1},
             Case{33, 5, 4, 14},   // 5-1 as 4-2
             Case{36, 5, 0, -20},  // 5-A as 4-A
             Case{37, 5, 2, 1},
             Case{37, 5, 1, -13},
             Case{37, 5, 0, -26},
             Case{37, 5, 4, 26},  // 5-B
             // The general rule: the next row in the same column, one, two and more columns away.
             Case{24, 4, 1, 1},
             Case{18, 3, 0, -8},
             Case{18, 3, 1, 8},
             Case{25, 4, 0, -8},
             Case{22, 4, 1, 1},
             Case{13, 3, 0, -2},
             Case{13, 3, 1, 2},
             // Further down the same column: from a carrier, and with no lower operator to the right.
             Case{0, 0, 3, 2},
             Case{2, 4, 0, 2},
         }) {
        SCOPED_TRACE(testing::Message() << "algorithm " << c.alg << " into " << c.j << " from " << c.u);
        EXPECT_EQ(feedbackLegOffset(c.alg, c.j, c.u, m), c.d);
    }
    // The leg's x: outside the right edge for d > 0, the left edge for d < 0.
    const DiagramBoxes b = placeDiagramBoxes(m, 0);
    EXPECT_EQ(feedbackLegX(0, 1, 0, m, b), b.boxes[1].right + 1);
    const DiagramBoxes b9 = placeDiagramBoxes(m, 9);
    EXPECT_EQ(feedbackLegX(9, 3, 2, m, b9), b9.boxes[3].left - 4);
}

TEST(AlgorithmLayout, AFeedbackLoopRunsFromTheSourcesOutputUpToTheOperatorInEveryAlgorithm)
{
    const DiagramMetrics m = designMetrics();
    for (int alg = 0; alg < s_algorithms; ++alg) {
        const DiagramBoxes b = placeDiagramBoxes(m, alg);
        for (int j = 0; j < 6; ++j)
            for (const int u : idOf(alg).getModulatedOperators(j)) {
                SCOPED_TRACE(testing::Message() << "algorithm " << alg << " into " << j << " from " << u);
                std::array<int, 6> sources = {0, 1, 2, 3, 4, 5};
                sources[j] = u;
                const DiagramLines lines = diagramLines(alg, m, b, sources);
                ASSERT_EQ(lines.feedback.size(), 5u);
                const DiagramSegment& leg = lines.feedback[2];
                EXPECT_EQ(leg.x0, feedbackLegX(alg, j, u, m, b));
                EXPECT_EQ(leg.y1, b.boxes[u].bottom + 1);  // one pixel below the source
                EXPECT_EQ(lines.feedback.front().y0, b.boxes[j].top - 1);
                EXPECT_EQ(lines.feedback.back().y1, b.boxes[u].bottom - 1);
                for (const DiagramSegment& s : lines.feedback)
                    for (const auto& [x, y] : pixelsOf(s)) {
                        EXPECT_TRUE(x >= 0 && x < 81 && y >= 0 && y < 57) << x << "," << y;
                        // The leg and the runs never cross a box.
                        for (int k = 0; k < 6; ++k)
                            EXPECT_FALSE(contains(b.boxes[k], x, y)) << x << "," << y << " in box " << k;
                    }
            }
    }
}

TEST(AlgorithmLayout, ValuesOutsideTheRangeAreClampedBeforeAnyTableIsRead)
{
    EXPECT_EQ(clampAlgorithm(-1), 0);
    EXPECT_EQ(clampAlgorithm(39), 38);
    EXPECT_EQ(clampAlgorithm(127), 38);
    const DiagramMetrics m = designMetrics();
    EXPECT_EQ(&diagramLayout(-128), &diagramLayout(0));
    EXPECT_EQ(placeDiagramBoxes(m, 200).boxes[5].left, placeDiagramBoxes(m, 38).boxes[5].left);
    // A feedback source outside 0..5 draws no loop.
    const DiagramLines lines = diagramLines(-5, m, placeDiagramBoxes(m, -5), {0, 9, -3, 3, 4, 5});
    EXPECT_TRUE(lines.feedback.empty());
    EXPECT_EQ(feedbackLegOffset(0, 99, -1, m), feedbackLegOffset(0, 0, 0, m));
}
