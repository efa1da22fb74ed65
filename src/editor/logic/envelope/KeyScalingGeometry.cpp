/*
 * Lays out the keyboard-scaling view and moves its three handles. The layout comes first: its
 * bounds drive the conversion between values and handle positions, its track lengths give the
 * wheel steps, and the drag step holds a handle inside the bounds it is given. Apart from the
 * handle and anchor that a drag updates in place, the functions work on their arguments alone and
 * keep no state.
 */
#include "editor/logic/envelope/KeyScalingGeometry.h"

#include "controls/drawing/ScaleMaths.h"

#include <algorithm>
#include <cmath>

namespace Editor {

KeyScalingLayout keyScalingLayout(int layoutMode, int clientWidth, int clientHeight, float sx, float sy)
{
    using Controls::roundHalfAway;
    KeyScalingLayout l;
    l.scaleX = sx;
    l.textStripWidth = roundHalfAway(23.0f * sx);
    const int lineHeight = roundHalfAway(11.0f * sy);
    const int textOffset = roundHalfAway(14.0f * sy);
    l.hitRadius = 4.0f * sx;
    l.handleSize = roundHalfAway(5.0f * sx);

    PixelRect c{0, 0, clientWidth, clientHeight};
    if (c.right % 2 == 0)
        c.right -= 1;
    l.graphRect = c;
    PixelRect line1 = c;
    const bool bStripLeft = layoutMode == 3 || layoutMode == 4;
    if (bStripLeft) {
        line1.right = c.left + l.textStripWidth;
        l.graphRect.left += l.textStripWidth;
    } else {
        line1.left = c.right - l.textStripWidth;
        l.graphRect.right -= l.textStripWidth;
    }
    PixelRect line2 = line1;
    // Mode 2 stacks the lines upwards from the bottom edge; the other modes stack them downwards
    // from the top or from under the caption.
    if (layoutMode == 2) {
        line2.top = c.bottom - lineHeight;
        line2.bottom = c.bottom;
        line1.top = line2.top - lineHeight;
        line1.bottom = line2.top;
    } else {
        const bool bCaption = layoutMode == 1 || layoutMode == 4;
        line1.top = bCaption ? textOffset : c.top;
        line1.bottom = line1.top + lineHeight;
        line2.top = line1.bottom;
        line2.bottom = line2.top + lineHeight;
        if (bCaption)
            l.caption = {line1.left, c.top, line1.right, line1.top};
    }
    l.textLine1 = line1;
    l.textLine2 = line2;
    l.textArea = {line1.left, line1.top, line2.right, line2.bottom};

    const int width = l.graphRect.right - l.graphRect.left;
    const int height = l.graphRect.bottom - l.graphRect.top;
    // Half a handle plus one pixel is kept free at the top, bottom and left, so a handle at its
    // limit is not cut off. With a handle of 5 and a graph height of 47, the centres run from 3.5
    // to 43.5.
    const float h = static_cast<float>(l.handleSize) / 2.0f;
    l.yTop = h + 1.0f;
    l.yBottom = static_cast<float>(height) - h - 1.0f;
    l.yMid = static_cast<float>(height) / 2.0f;
    l.xLeft = h + 1.0f;
    l.xRight = static_cast<float>(width - 1) - 0.5f - h;
    l.bounds[0] = {l.xLeft, l.yTop, l.xLeft, l.yBottom};
    // The breakpoint's track ends one pixel short of both depth tracks. keyScalingSteps uses the
    // same inset for its note width, so change them together.
    l.bounds[1] = {l.xLeft + 1.0f, l.yMid, l.xRight - 1.0f, l.yMid};
    l.bounds[2] = {l.xRight, l.yTop, l.xRight, l.yBottom};
    l.restingHandles = {KeyPoint{l.xLeft, l.yMid}, KeyPoint{static_cast<float>(width / 2), l.yMid},
                        KeyPoint{l.xRight, l.yMid}};
    return l;
}

KeyScalingSteps keyScalingSteps(const KeyScalingLayout& layout, std::pair<int, int> depthDisplayRange)
{
    KeyScalingSteps steps;
    // The breakpoint's track is split into 127 note steps: from 4.5 to 35 that is 30.5 / 127,
    // about 0.24 px a note.
    steps.perNote = (layout.xRight - 1.0f - (layout.xLeft + 1.0f)) / 127.0f;
    const int range = depthDisplayRange.second - depthDisplayRange.first;
    if (range != 0)
        steps.perStep = (layout.yBottom - layout.yTop) / static_cast<float>(range);
    return steps;
}

KeyPoint keyHandleFromValue(const KeyScalingLayout& layout, int item, float normalised)
{
    // The clamp keeps the index valid even for s_keyNoItem, which is then treated as the left
    // depth.
    const KeyBounds& b = layout.bounds[static_cast<std::size_t>(std::clamp(item, 0, 2))];
    if (item == s_keyBreakpoint)
        return {b.left + (b.right - b.left) * normalised, b.top};
    // Pixel rows grow downwards, so the value is turned round: on a track from 3.5 to 43.5, 0.25
    // lies at 3.5 + 40 * 0.75 = 33.5.
    return {b.left, b.top + (b.bottom - b.top) * (1.0f - normalised)};
}

float keyValueFromHandle(const KeyScalingLayout& layout, int item, KeyPoint handle)
{
    const KeyBounds& b = layout.bounds[static_cast<std::size_t>(std::clamp(item, 0, 2))];
    const float span = item == s_keyBreakpoint ? b.right - b.left : b.bottom - b.top;
    // A view too small to leave a track would divide by zero or flip the direction. The fixed
    // answers are those of a handle at the left end or at the top.
    if (span <= 0.0f)
        return item == s_keyBreakpoint ? 0.0f : 1.0f;
    return item == s_keyBreakpoint ? (handle.x - b.left) / span : 1.0f - (handle.y - b.top) / span;
}

int hitKeyHandle(const std::array<KeyPoint, 3>& handles, KeyPoint point, float radius)
{
    int winner = s_keyNoItem;
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float dx = point.x - handles[static_cast<std::size_t>(i)].x;
        const float dy = point.y - handles[static_cast<std::size_t>(i)].y;
        // Testing each axis makes the hit area a square: with a radius of 4, an offset of (4, 4)
        // still hits although its distance is 5.66.
        if (std::fabs(dx) > radius || std::fabs(dy) > radius)
            continue;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (winner == s_keyNoItem || distance < best) {
            winner = i;
            best = distance;
        }
    }
    return winner;
}

bool dragKeyHandle(KeyPoint& handle, KeyPoint pointer, bool bFine, KeyPoint& anchor, const KeyBounds& bounds)
{
    // The anchor must outlive the single call, so the caller keeps it for the whole drag. Leaving
    // fine mode clears it, and entering again starts from wherever the handle is by then.
    if (!bFine)
        anchor = s_noAnchor;
    else if (anchor == s_noAnchor)
        anchor = handle;
    const KeyPoint before = handle;
    auto follow = [bFine](float at, float to, float from, float low, float high) {
        // A coordinate already equal to the pointer's is left alone, not even clamped, so a wheel
        // step along one axis does not disturb the other.
        if (to == at)
            return at;
        // Fine travel is measured from the anchor, not from the current position, so repeated
        // calls with the same pointer do not creep: anchor 10 and pointer 30 give 12 each time.
        const float target = bFine ? from + (to - from) * 0.1f : to;
        return std::clamp(target, low, high);
    };
    handle.x = follow(handle.x, pointer.x, anchor.x, bounds.left, bounds.right);
    handle.y = follow(handle.y, pointer.y, anchor.y, bounds.top, bounds.bottom);
    // Compared after clamping, so pushing against a bound the handle already touches reports no
    // move.
    return !(handle == before);
}

KeyPoint keyWheelTarget(KeyPoint handle, int item, bool bPositive, bool bLarge, const KeyScalingSteps& steps)
{
    if (item == s_keyBreakpoint) {
        const float step = bLarge ? steps.perNote : 1.0f;
        handle.x += bPositive ? step : -step;
    } else {
        const float step = bLarge ? steps.perStep : 1.0f;
        handle.y += bPositive ? -step : step;
    }
    return handle;
}

float keyScalingCurve(int side, bool bExp, float p)
{
    if (!bExp)
        return p;
    // At p = 0.5 the left side gives 0.75 and the right side 0.25; the slope is zero at p = 1 on
    // the left and at p = 0 on the right.
    return side == 0 ? 1.0f - (1.0f - p) * (1.0f - p) : p * p;
}

ShapeFunction keyScalingShape(int side, bool bExp)
{
    // Both settings are captured by value, so the function stays valid after this call returns.
    // Modes other than 0 evaluate four positions at once.
    return [side, bExp](int mode, const Float4& x) {
        if (mode == 0)
            return Float4{{bExp ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f}};
        Float4 out{};
        for (int k = 0; k < 4; ++k)
            out.v[k] = keyScalingCurve(side, bExp, x.v[k]);
        return out;
    };
}

std::array<int, 3> keyHandleDrawOrder(int selected)
{
    switch (selected) {
    case 0:
        return {1, 2, 0};
    case 1:
        return {0, 2, 1};
    // Covers the right depth and no selection alike.
    default:
        return {0, 1, 2};
    }
}

}  // namespace Editor
