#pragma once

#include "controls/drawing/PixelCanvas.h"
#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <utility>

// The geometry of a keyboard-scaling view: a small graph of the scaling curve over the keyboard
// with three handles (the left depth at the left edge, the breakpoint on the middle line, the
// right depth at the right edge) and a text strip beside it. Where the parts lie for each layout,
// how handles and normalised values map onto each other, which handle the pointer is over, how a
// drag, a fine drag and a wheel step move a handle, the curve's shape and the handles' drawing
// order. Portable, so it is tested natively.
namespace Editor {

// The view's items, which are its handles.
constexpr int s_keyLeftDepth = 0;
constexpr int s_keyBreakpoint = 1;
constexpr int s_keyRightDepth = 2;
constexpr int s_keyNoItem = -1;

struct KeyPoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const KeyPoint&) const = default;
};

// Where a handle may move (left == right: only vertically; top == bottom: only horizontally).
struct KeyBounds
{
    float left, top, right, bottom;
};

// The parts of a view at one size and scale. Rectangles are in client coordinates; handle
// positions and bounds in graph coordinates (origin at graphRect's top-left).
struct KeyScalingLayout
{
    PixelRect graphRect, textLine1, textLine2, textArea;
    // The view's own "Key" above the lines where they start lower (modes 1 and 4); empty otherwise.
    PixelRect caption;
    int textStripWidth = 0;
    int handleSize = 0;
    float hitRadius = 0.0f;
    float scaleX = 1.0f;
    float yTop = 0.0f, yBottom = 0.0f, yMid = 0.0f, xLeft = 0.0f, xRight = 0.0f;
    std::array<KeyBounds, 3> bounds{};
    // The handles before any value is read: left, breakpoint in the middle, right.
    std::array<KeyPoint, 3> restingHandles{};
};

// Layout modes: 0, 1, 2 put the text strip on the right, 3 and 4 on the left; its two lines start
// at the top (0, 3), a little lower under the caption (1, 4) or end at the bottom (2). A client
// of even width loses its last column, so the graph has a middle pixel.
KeyScalingLayout keyScalingLayout(int layoutMode, int clientWidth, int clientHeight, float sx, float sy);

// Pixels a large wheel step moves: one note of the breakpoint, one display step of a depth. A
// depth parameter whose display range is empty keeps a step of one pixel.
struct KeyScalingSteps
{
    float perNote = 1.0f;
    float perStep = 1.0f;
};
KeyScalingSteps keyScalingSteps(const KeyScalingLayout& layout, std::pair<int, int> depthDisplayRange);

// A handle's position for its parameter's normalised value: the breakpoint moves along its
// bounds from left to right, a depth upwards as its value grows. And back.
KeyPoint keyHandleFromValue(const KeyScalingLayout& layout, int item, float normalised);
float keyValueFromHandle(const KeyScalingLayout& layout, int item, KeyPoint handle);

// The handle within the radius on both axes of the point, the nearest winning and, at equal
// distance, the one tried first (0, 1, 2); -1 when none.
int hitKeyHandle(const std::array<KeyPoint, 3>& handles, KeyPoint point, float radius);

// One step of a drag: each coordinate of the handle that differs from the pointer's follows it,
// or in fine mode moves a tenth of the pointer's way from the anchor (set to the handle where
// fine mode began; (-1, -1) while it is off), held inside the bounds. Answers whether the
// handle moved.
constexpr KeyPoint s_noAnchor{-1.0f, -1.0f};
bool dragKeyHandle(KeyPoint& handle, KeyPoint pointer, bool bFine, KeyPoint& anchor, const KeyBounds& bounds);

// Where one wheel step sends a handle before the drag step holds it in bounds: the breakpoint
// right for a positive step, a depth up; one pixel, or one note or display step when large.
KeyPoint keyWheelTarget(KeyPoint handle, int item, bool bPositive, bool bLarge, const KeyScalingSteps& steps);

// The curve of a side: linear, or quadratic with its flat end at the breakpoint (the left side
// rises as 1 - (1 - p)^2 from the left edge, the right side as p^2 from the breakpoint).
float keyScalingCurve(int side, bool bExp, float p);
// The same as the raster's shape function: asked with mode 0 it answers 1 for a straight side.
ShapeFunction keyScalingShape(int side, bool bExp);

// The order the handles are drawn in: the selected one last.
std::array<int, 3> keyHandleDrawOrder(int selected);

}  // namespace Editor
