/*
 * Scales design rectangles to device pixels and derives from them and the client size the window
 * size, background areas, corner grip line, icon size and label colours. The functions keep no
 * state, so they can be called in any order, and each result depends only on the arguments and the
 * design constants.
 */
#include "editor/logic/EditorChromeLayout.h"

#include "controls/ScaleMaths.h"

namespace Editor {

namespace {
// The part list's design top 625 plus its height 43 make the height.
constexpr int s_designWidth = 1169;
constexpr int s_designHeight = 668;
}  // namespace

using Controls::roundHalfAway;

PixelRect scaleDesignRect(const PixelRect& design, const float scale[2])
{
    PixelRect out;
    return Controls::scaleRect(out, scale, design);
}

PixelSize editorSizeAt(const float uiScale[2])
{
    const PixelRect r = scaleDesignRect({0, 0, s_designWidth, s_designHeight}, uiScale);
    return {r.right - r.left, r.bottom - r.top};
}

BackgroundGeometry backgroundGeometry(const PixelRect& tabRect, PixelSize client, int partListHeight,
                                      const float uiScale[2])
{
    BackgroundGeometry g;
    g.upperBackground = {0, tabRect.bottom, client.cx, client.cy - partListHeight};
    g.background = {0, tabRect.bottom, client.cx, client.cy};
    g.logo = scaleDesignRect(s_logoDesignRect, uiScale);
    return g;
}

GripLine gripLine(PixelSize client, int backgroundTop, float scaleFactor)
{
    // The line cuts the bottom right corner at 45 degrees, with y counted from backgroundTop: k =
    // 10, client 1169 x 668 and top 28 give (1159, 640) to (1169, 630).
    const int k = roundHalfAway(static_cast<float>(s_gripZone) * scaleFactor);
    const int h = client.cy - backgroundTop;
    return {client.cx - k, h, client.cx, h - k};
}

PixelSize startPhaseIconSize(const float uiScale[2])
{
    // The frame takes the horizontal scale on both axes; scale 1.5 gives 2, hence 33 - 4 = 29 by
    // 23 - 4 = 19.
    const int frame = roundHalfAway(uiScale[0]);
    return {roundHalfAway(22.0f * uiScale[0]) - 2 * frame, roundHalfAway(15.0f * uiScale[1]) - 2 * frame};
}

Colour labelColourAt(Colour top, Colour bottom, int labelBottom, int clientHeight)
{
    const float t =
        clientHeight > 0 ? static_cast<float>(labelBottom) / static_cast<float>(clientHeight) : 0.0f;
    return mixColours(top, bottom, t);
}

}  // namespace Editor
