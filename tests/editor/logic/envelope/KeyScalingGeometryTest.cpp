// The keyboard-scaling view's geometry as tables: where its parts lie in each layout and at
// another scale, the handle and value maps both ways, the hit test with its radius and ties, a
// drag, a fine drag from its anchor and the wheel's steps (with the guard for a depth whose
// display range is empty), the curve and the handles' drawing order.
#include "editor/logic/envelope/KeyScalingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Editor::KeyPoint;
using Editor::PixelRect;

// The envelope panel's amplitude view at scale 1: 63 x 47.
Editor::KeyScalingLayout ampView(int mode = 1)
{
    // The envelope panel's view uses mode 1, where the caption stands above the two text lines to
    // the right of the graph.
    return Editor::keyScalingLayout(mode, 63, 47, 1.0f, 1.0f);
}

}  // namespace

TEST(KeyScalingLayout, TheTextStripSitsBesideTheGraphAsEachModeSays)
{
    struct Case
    {
        int mode, width;
        PixelRect graph, line1, line2, caption;
    };
    const Case cases[] = {
        {1, 63, {0, 0, 40, 47}, {40, 14, 63, 25}, {40, 25, 63, 36}, {40, 0, 63, 14}},
        // Even: the last column goes.
        {1, 64, {0, 0, 40, 47}, {40, 14, 63, 25}, {40, 25, 63, 36}, {40, 0, 63, 14}},
        {0, 63, {0, 0, 40, 47}, {40, 0, 63, 11}, {40, 11, 63, 22}, {}},
        {2, 63, {0, 0, 40, 47}, {40, 25, 63, 36}, {40, 36, 63, 47}, {}},
        {3, 63, {23, 0, 63, 47}, {0, 0, 23, 11}, {0, 11, 23, 22}, {}},
        {4, 63, {23, 0, 63, 47}, {0, 14, 23, 25}, {0, 25, 23, 36}, {0, 0, 23, 14}},
    };
    for (const Case& c : cases) {
        const Editor::KeyScalingLayout l = Editor::keyScalingLayout(c.mode, c.width, 47, 1.0f, 1.0f);
        EXPECT_EQ(l.graphRect, c.graph) << "mode " << c.mode;
        EXPECT_EQ(l.textLine1, c.line1) << "mode " << c.mode;
        EXPECT_EQ(l.textLine2, c.line2) << "mode " << c.mode;
        EXPECT_EQ(l.caption, c.caption) << "mode " << c.mode;
        // The text area reaches from the first line's top left to the second line's bottom right
        // and leaves the caption out.
        EXPECT_EQ(l.textArea, (PixelRect{c.line1.left, c.line1.top, c.line2.right, c.line2.bottom}));
    }
}

TEST(KeyScalingLayout, HandlesTravelInsideTheGraphWithHalfAHandleToSpare)
{
    const Editor::KeyScalingLayout l = ampView();
    EXPECT_EQ(l.handleSize, 5);
    EXPECT_FLOAT_EQ(l.hitRadius, 4.0f);
    // The handle centre keeps 3.5 pixels from the top and the bottom, which leaves a travel of 40
    // pixels for the depths.
    EXPECT_FLOAT_EQ(l.yTop, 3.5f);
    EXPECT_FLOAT_EQ(l.yBottom, 43.5f);
    EXPECT_FLOAT_EQ(l.yMid, 23.5f);
    EXPECT_FLOAT_EQ(l.xLeft, 3.5f);
    EXPECT_FLOAT_EQ(l.xRight, 36.0f);
    // Depths move only up and down, the breakpoint only sideways.
    EXPECT_FLOAT_EQ(l.bounds[0].left, l.bounds[0].right);
    EXPECT_FLOAT_EQ(l.bounds[2].left, 36.0f);
    EXPECT_FLOAT_EQ(l.bounds[1].top, l.bounds[1].bottom);
    // The breakpoint stops one pixel short of the columns of the two depth handles, 3.5 and 36.
    EXPECT_FLOAT_EQ(l.bounds[1].left, 4.5f);
    EXPECT_FLOAT_EQ(l.bounds[1].right, 35.0f);
    EXPECT_EQ(l.restingHandles[1], (KeyPoint{20.0f, 23.5f}));

    // At 1.5 every measure grows, rounded half away from zero.
    const Editor::KeyScalingLayout big = Editor::keyScalingLayout(4, 95, 71, 1.5f, 1.5f);
    EXPECT_EQ(big.textStripWidth, 35);  // 34.5
    EXPECT_EQ(big.handleSize, 8);       // 7.5
    EXPECT_EQ(big.textLine1, (PixelRect{0, 21, 35, 38}));
    EXPECT_EQ(big.graphRect, (PixelRect{35, 0, 95, 71}));
}

TEST(KeyScalingMaps, ValuesAndHandlesMapBothWaysAndAnEmptyRangeKeepsAOnePixelStep)
{
    const Editor::KeyScalingLayout l = ampView();
    struct Case
    {
        int item;
        float value;
        KeyPoint handle;
    };
    // The y axis points down, so a depth of 1 is at the top: 0.25 gives 43.5 - 0.25 * 40 = 33.5.
    // The breakpoint runs from 4.5 to 35, a travel of 30.5. Each row is checked in both
    // directions, so the two maps have to stay inverses.
    const Case cases[] = {
        {0, 1.0f, {3.5f, 3.5f}},  {0, 0.0f, {3.5f, 43.5f}},  {0, 0.5f, {3.5f, 23.5f}},
        {1, 0.0f, {4.5f, 23.5f}}, {1, 1.0f, {35.0f, 23.5f}}, {2, 0.25f, {36.0f, 33.5f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Editor::keyHandleFromValue(l, c.item, c.value), c.handle) << c.item << " " << c.value;
        EXPECT_FLOAT_EQ(Editor::keyValueFromHandle(l, c.item, c.handle), c.value) << c.item;
    }

    const Editor::KeyScalingSteps steps = Editor::keyScalingSteps(l, {-100, 100});
    // The breakpoint's travel of 30.5 pixels is spread over 127 note steps.
    EXPECT_FLOAT_EQ(steps.perNote, 30.5f / 127.0f);
    // 40 pixels of travel over a display range of 200 give 0.2 pixels a step.
    EXPECT_FLOAT_EQ(steps.perStep, 0.2f);
    // Equal ends make the range 0 whatever their value, and dividing the travel by it would give
    // infinity.
    for (const std::pair<int, int>& empty : {std::pair{0, 0}, std::pair{5, 5}}) {
        const Editor::KeyScalingSteps guarded = Editor::keyScalingSteps(l, empty);
        EXPECT_FLOAT_EQ(guarded.perStep, 1.0f);
        EXPECT_TRUE(std::isfinite(guarded.perStep));
    }
}

TEST(KeyScalingPointer, TheNearestHandleWithinTheRadiusWinsAndTiesGoToTheFirst)
{
    const std::array<KeyPoint, 3> handles = {KeyPoint{3.5f, 10.0f}, KeyPoint{8.0f, 12.0f},
                                             KeyPoint{36.0f, 30.0f}};
    struct Case
    {
        KeyPoint point;
        int item;
    };
    // The radius holds for each axis by itself: {40, 34} is 4 away both across and down, about 5.7
    // in a straight line, and still hits. At 40.5 the distance across is 4.5 and misses. {5.75,
    // 11} is the midpoint of the first two handles.
    const Case cases[] = {
        {{3.5f, 10.0f}, 0},  {{7.0f, 12.0f}, 1},   {{5.75f, 11.0f}, 0},  // equal distance: the first
        {{40.0f, 34.0f}, 2}, {{40.5f, 30.0f}, -1}, {{20.0f, 20.0f}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::hitKeyHandle(handles, c.point, 4.0f), c.item) << c.point.x << "," << c.point.y;
}

TEST(KeyScalingPointer, ADragFollowsThePointerInBoundsAndAFineDragATenthFromItsAnchor)
{
    const Editor::KeyScalingLayout l = ampView();
    KeyPoint handle{3.5f, 23.5f};
    KeyPoint anchor = Editor::s_noAnchor;
    // The call changes the handle and the anchor in place and returns whether the handle moved.
    EXPECT_TRUE(Editor::dragKeyHandle(handle, {12.0f, -5.0f}, false, anchor, l.bounds[0]));
    EXPECT_EQ(handle, (KeyPoint{3.5f, 3.5f}));  // to the top, never sideways
    EXPECT_FLOAT_EQ(Editor::keyValueFromHandle(l, 0, handle), 1.0f);
    // The pointer is where the handle already is, so the answer is false.
    EXPECT_FALSE(Editor::dragKeyHandle(handle, {3.5f, 3.5f}, false, anchor, l.bounds[0]));

    // Ctrl held from y 23.5: the handle moves a tenth as far as the pointer, from the anchor.
    handle = {3.5f, 23.5f};
    EXPECT_TRUE(Editor::dragKeyHandle(handle, {3.5f, 13.5f}, true, anchor, l.bounds[0]));
    // The first fine call stores the place the handle had before it moved.
    EXPECT_EQ(anchor, (KeyPoint{3.5f, 23.5f}));
    EXPECT_FLOAT_EQ(handle.y, 22.5f);
    // Measured from the anchor at 23.5, 20 pixels of pointer travel give 2 of handle travel.
    // Starting from the present 22.5 instead would give 20.6, and the handle would creep with
    // every call.
    Editor::dragKeyHandle(handle, {3.5f, 3.5f}, true, anchor, l.bounds[0]);
    EXPECT_FLOAT_EQ(handle.y, 21.5f);
    // Released: the anchor goes and the handle follows the pointer again.
    Editor::dragKeyHandle(handle, {3.5f, 13.5f}, false, anchor, l.bounds[0]);
    EXPECT_EQ(anchor, Editor::s_noAnchor);
    EXPECT_FLOAT_EQ(handle.y, 13.5f);
}

TEST(KeyScalingPointer, AWheelStepIsAPixelOrANoteOrADisplayStep)
{
    // The two sizes differ from each other and from one pixel, so each result shows which step was
    // taken.
    const Editor::KeyScalingSteps steps{0.25f, 2.0f};
    const KeyPoint at{10.0f, 20.0f};
    struct Case
    {
        int item;
        bool bPositive, bLarge;
        KeyPoint to;
    };
    // A large step uses perNote for the breakpoint and perStep for the depths. Positive moves the
    // breakpoint right and a depth up, so y goes from 20 to 18 with a step of 2.
    const Case cases[] = {
        {1, true, false, {11.0f, 20.0f}}, {1, false, false, {9.0f, 20.0f}},  {1, true, true, {10.25f, 20.0f}},
        {0, true, false, {10.0f, 19.0f}}, {2, false, false, {10.0f, 21.0f}}, {2, true, true, {10.0f, 18.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::keyWheelTarget(at, c.item, c.bPositive, c.bLarge, steps), c.to) << c.item;
}

TEST(KeyScalingCurve, SidesAreStraightOrQuadraticWithTheFlatEndAtTheBreakpoint)
{
    struct Case
    {
        int side;
        bool bExp;
        float p, progress;
    };
    // Side 0 meets the breakpoint at p = 1 and side 1 at p = 0, so the quadratic is turned round:
    // 1 - 0.5 * 0.5 = 0.75 on side 0, and 0.5 * 0.5 = 0.25 on side 1.
    const Case cases[] = {{0, false, 0.3f, 0.3f}, {0, true, 0.5f, 0.75f}, {0, true, 1.0f, 1.0f},
                          {1, true, 0.5f, 0.25f}, {1, false, 0.5f, 0.5f}, {1, true, 0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Editor::keyScalingCurve(c.side, c.bExp, c.p), c.progress);
    // With 0 as first argument the shape gives a fixed level, 1 for side 0 and 0 for side 1. With
    // 1 it sends each value through the curve, as the 0.25 below shows.
    EXPECT_EQ(Editor::keyScalingShape(0, false)(0, {}).v[0], 1.0f);
    EXPECT_EQ(Editor::keyScalingShape(1, true)(0, {}).v[0], 0.0f);
    EXPECT_FLOAT_EQ(Editor::keyScalingShape(1, true)(1, {{0.5f, 1.0f, 0.0f, 0.1f}}).v[0], 0.25f);

    // The item passed in comes last and so is painted over the other two, which keep their order.
    EXPECT_EQ(Editor::keyHandleDrawOrder(0), (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(Editor::keyHandleDrawOrder(1), (std::array<int, 3>{0, 2, 1}));
    EXPECT_EQ(Editor::keyHandleDrawOrder(2), (std::array<int, 3>{0, 1, 2}));
}
