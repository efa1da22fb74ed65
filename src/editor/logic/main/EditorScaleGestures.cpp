/*
 * Turns a wheel step, a corner drag or a logo double-click into a new scale factor and the client
 * size that follows from it. The factor itself is kept by Controls, so nothing is stored here. For
 * a drag the caller takes an offset from cornerDragOffset at the press and passes that same offset
 * to every cornerDragMove.
 */
#include "editor/logic/main/EditorScaleGestures.h"

#include "Parameters/GuiServices.h"
#include "controls/drawing/ScaleMaths.h"

#include <cstdlib>

namespace Editor {

namespace {

PixelSize sizeAtFactor(const float dpiScale[2])
{
    const float factor = Controls::getScaleFactor();
    const float uiScale[2] = {dpiScale[0] * factor, dpiScale[1] * factor};
    return editorSizeAt(uiScale);
}

}  // namespace

std::optional<PixelSize> wheelZoom(int delta, bool bDownIsPositive, const float dpiScale[2])
{
    const int turn = bDownIsPositive ? -delta : delta;
    if (!Controls::stepScaleFactor(turn <= 0 ? -1 : 1))
        return std::nullopt;
    return sizeAtFactor(dpiScale);
}

bool isInGripZone(PixelPoint p, PixelSize client)
{
    return p.x > client.width - s_gripZone && p.y > client.height - s_gripZone;
}

PixelPoint cornerDragOffset(PixelPoint p, PixelSize client)
{
    return {p.x - client.width, p.y - client.height};
}

std::optional<PixelSize> cornerDragMove(PixelPoint p, PixelPoint offset, PixelSize client,
                                        const float dpiScale[2])
{
    // Removing the offset makes a pointer that has not moved give 0 for both. With a client of
    // 1169 x 668 pressed at (1165, 660) the offset is (-4, -8); a move to (1170, 700) gives dx 5
    // and dy 40, so x decides and the wanted width is 1174.
    const int dx = p.x - offset.x - client.width;
    const int dy = p.y - offset.y - client.height;
    const float before = Controls::getScaleFactor();
    float w = 0.0f;
    float h = 0.0f;
    float factor = 0.0f;
    if (std::abs(dx) < std::abs(dy)) {
        factor = Controls::setScaleFactor(static_cast<float>(p.x - offset.x) /
                                          static_cast<float>(s_editorDesignWidth) / dpiScale[0]);
        // Sized from the factor setScaleFactor returned, not from the pointer, so the size stops
        // at the factor's limits.
        w = static_cast<float>(s_editorDesignWidth) * factor * dpiScale[0];
        h = w / s_editorAspect;
    } else {
        factor = Controls::setScaleFactor(static_cast<float>(p.y - offset.y) /
                                          static_cast<float>(s_editorDesignHeight) / dpiScale[1]);
        h = static_cast<float>(s_editorDesignHeight) * factor * dpiScale[1];
        w = h * s_editorAspect;
    }
    if (factor == before)
        return std::nullopt;
    return PixelSize{Controls::roundHalfAway(w), Controls::roundHalfAway(h)};
}

std::optional<PixelSize> logoDoubleClick(PixelPoint p, const PixelRect& logo, PixelSize client,
                                         const float dpiScale[2])
{
    if (p.x < logo.left || p.x >= logo.right || p.y < logo.top || p.y >= logo.bottom)
        return std::nullopt;
    Controls::setScaleFactor(1.0f);
    const PixelSize size = sizeAtFactor(dpiScale);
    if (size == client)
        return std::nullopt;
    return size;
}

}  // namespace Editor
