/*
 * Computes sizes, positions and label colours for the editor window's own drawing as pure
 * functions of the values passed in. Design rectangles are scaled through scaleDesignRect(), while
 * the background follows the actual client size and the tabs' bottom edge.
 */
#include "editor/logic/main/EditorChromeLayout.h"

#include "controls/drawing/ScaleMaths.h"

namespace Editor {

using Controls::roundHalfAway;

PixelRect scaleDesignRect(const PixelRect& design, const float scale[2])
{
    PixelRect out;
    return Controls::scaleRect(out, scale, design);
}

PixelSize editorSizeAt(const float uiScale[2])
{
    const PixelRect r = scaleDesignRect({0, 0, s_editorDesignWidth, s_editorDesignHeight}, uiScale);
    return {r.right - r.left, r.bottom - r.top};
}

BackgroundGeometry backgroundGeometry(const PixelRect& tabRect, PixelSize client, int partListHeight,
                                      const float uiScale[2])
{
    BackgroundGeometry g;
    g.upperBackground = {0, tabRect.bottom, client.width, client.height - partListHeight};
    g.background = {0, tabRect.bottom, client.width, client.height};
    g.logo = scaleDesignRect(s_logoDesignRect, uiScale);
    return g;
}

GripLine gripLine(PixelSize client, int backgroundTop, float scaleFactor)
{
    // At factor 1.5, k is 21. For a 1000 x 700 client with the background at 400, the line runs
    // from (979, 300) to (1000, 279).
    const int k = roundHalfAway(static_cast<float>(s_gripZone) * scaleFactor);
    const int h = client.height - backgroundTop;
    return {client.width - k, h, client.width, h - k};
}

PixelSize startPhaseIconSize(const float uiScale[2])
{
    // The horizontal scale sets the frame on both axes. At 1.5 the frame is 2, giving 33 - 4 = 29
    // by 23 - 4 = 19.
    const int frame = roundHalfAway(uiScale[0]);
    return {roundHalfAway(22.0f * uiScale[0]) - 2 * frame, roundHalfAway(15.0f * uiScale[1]) - 2 * frame};
}

Colour labelColourAt(Colour top, Colour bottom, int labelBottom, int clientHeight)
{
    // An empty client takes the top of the gradient instead of dividing by zero.
    const float t =
        clientHeight > 0 ? static_cast<float>(labelBottom) / static_cast<float>(clientHeight) : 0.0f;
    return mixColours(top, bottom, t);
}

}  // namespace Editor
