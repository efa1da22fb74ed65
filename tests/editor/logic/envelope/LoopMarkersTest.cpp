// The loop bar's marker moves as tables: which marker a press takes, where each may go (its
// candidates, the reach of a quarter of the bar, the first-met rule on ties) and the marker
// image's opacity.
#include "editor/logic/envelope/LoopMarkers.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Editor::LoopMarker;

// Boundaries 0..6 of a bar 200 pixels wide: a pointer reaches 49 pixels.
constexpr std::array<int, 7> s_x = {0, 10, 40, 80, 120, 140, 180};

}  // namespace

TEST(LoopMarkers, APressTakesTheStrictlyNearerMarkerAndTiesGoToTheStart)
{
    // The distances are 30 and 70, so the start is nearer.
    EXPECT_EQ(Editor::pickLoopMarker(30, 0, 100), LoopMarker::Start);
    EXPECT_EQ(Editor::pickLoopMarker(70, 0, 100), LoopMarker::End);
    EXPECT_EQ(Editor::pickLoopMarker(50, 0, 100), LoopMarker::Start);
    EXPECT_EQ(Editor::pickLoopMarker(40, 40, 40), LoopMarker::Start);
    // Far outside the bar, two markers on one boundary are still equally far away, so the tie rule
    // decides here too.
    EXPECT_EQ(Editor::pickLoopMarker(300, 40, 40), LoopMarker::Start);
}

TEST(LoopMarkers, EachMarkerGoesOnlyToItsCandidatesWithinAQuarterOfTheBar)
{
    // The start may go to boundaries 0 to 3 and 5, below the end marker; the end may go to 2, 3, 4
    // and 6, above the start marker.
    struct Case
    {
        LoopMarker marker;
        int x, start, end, width, target;
        const char* why;
    };
    // A target counts only if it is nearer than width / 4, not equal to it. At 200 and at 203 the
    // quarter is 50, so 50 pixels is too far; at 204 it is 51. For the start at 122, boundary 4 is
    // 2 pixels away but barred, and 5 wins with 18 over 3 with 42. The start at 25 is 15 from both
    // 1 and 2 and takes 1, because its search runs upwards.
    const Case cases[] = {
        {LoopMarker::Start, 45, 0, 6, 200, 2, "nearest boundary"},
        {LoopMarker::Start, 140, 0, 6, 200, 5, "the start may reach the release alone"},
        {LoopMarker::Start, 122, 0, 6, 200, 5, "never boundary 4: boundary 5 is nearer than 3"},
        {LoopMarker::Start, 100, 0, 6, 200, 3, "never boundary 4: boundary 3 wins"},
        {LoopMarker::Start, 140, 0, 3, 200, -1, "only boundaries below the end, none within reach"},
        {LoopMarker::Start, 85, 0, 3, 200, 2, "onto the end marker: the nearest allowed instead"},
        {LoopMarker::Start, 25, 0, 6, 200, 1, "a tie goes to the boundary met first"},
        {LoopMarker::End, 140, 0, 6, 200, 4, "never boundary 5"},
        {LoopMarker::End, 12, 0, 6, 200, 2, "never boundary 1"},
        {LoopMarker::End, 45, 2, 6, 200, 3, "onto the start marker: the nearest allowed instead"},
        {LoopMarker::End, 100, 0, 6, 200, 4, "a tie goes to the boundary met first (from 6 down)"},
        {LoopMarker::End, 180, 6, 6, 200, -1, "nothing above a start at the last boundary"},
        {LoopMarker::Start, 5, 0, 0, 200, -1, "nothing below an end at the first boundary"},
        {LoopMarker::End, 229, 0, 6, 200, 6, "49 pixels away is within reach"},
        {LoopMarker::End, 230, 0, 6, 200, -1, "50 pixels away is not"},
        {LoopMarker::End, 230, 0, 6, 203, -1, "the quarter is an integer division"},
        {LoopMarker::End, 230, 0, 6, 204, 6, "a quarter of 51 reaches 50 pixels"},
        {LoopMarker::None, 40, 0, 6, 200, -1, "no marker dragged"},
    };
    // The boundaries come from s_x in every case, and only the width changes, which moves the
    // reach without moving the targets.
    for (const Case& c : cases)
        EXPECT_EQ(Editor::loopMarkerTarget(c.marker, c.x, s_x, c.start, c.end, c.width), c.target) << c.why;
}

TEST(LoopMarkers, TheMarkerImageIsBrightestInItsMiddleColumnAndFaintAtItsEnds)
{
    struct Case
    {
        int column, row, width, height, alpha;
    };
    // Column and row factors multiply and the result is cut to a whole number. At 3 x 6 the corner
    // {0, 5} has 0.6 * 0.4 * 255 = 61.2, giving 61. At 5 x 9 the pixel {1, 0} has 0.8 * 0.4 * 255
    // = 81.6, giving 81. An image one pixel wide has only a middle column, so just its row dims
    // it.
    const Case cases[] = {
        {0, 1, 3, 6, 153}, {1, 1, 3, 6, 255}, {2, 1, 3, 6, 153}, {1, 0, 3, 6, 102}, {0, 5, 3, 6, 61},
        {1, 0, 5, 9, 81},  {2, 4, 5, 9, 255}, {0, 0, 1, 4, 102}, {0, 2, 1, 4, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::loopMarkerAlpha(c.column, c.row, c.width, c.height), c.alpha)
            << c.column << "," << c.row << " of " << c.width << "x" << c.height;
}
