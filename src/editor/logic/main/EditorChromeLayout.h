#pragma once

#include "controls/colour/ColourMaths.h"
#include "editor/logic/PixelRect.h"
#include "editor/logic/main/EditorLayout.h"

// The main editor window's own drawing, free of Windows: where its background, logo and corner
// grip lie at a scale, the size of its start-phase icons and the colour of a label at its place.
// The window only reads its children's rectangles and hands them here, so the geometry is tested
// natively.
namespace Editor {

// The editor's design width over its height (1169 x 668) as one single-precision value, so every
// gesture keeps the same ratio.
inline constexpr float s_editorAspect =
    static_cast<float>(s_editorDesignWidth) / static_cast<float>(s_editorDesignHeight);
// The corner grip: a square of this many device pixels at the client's bottom-right corner.
inline constexpr int s_gripZone = 14;
// The logo's design rectangle: 130 and 161 below the operator tabs' design height of 455.
inline constexpr PixelRect s_logoDesignRect{990, 455 + 130, 1141, 455 + 161};
// The label identifier of the section titles (drawn larger).
inline constexpr int s_titleLabelId = 1006;

// The design rectangle scaled like every child (origin and size rounded half away from zero).
PixelRect scaleDesignRect(const PixelRect& design, const float scale[2]);
// The whole editor's client size at a scale.
PixelSize editorSizeAt(const float uiScale[2]);

struct BackgroundGeometry
{
    PixelRect upperBackground;  // from the operator tabs' bottom to the part list strip
    PixelRect background;       // from the operator tabs' bottom to the client's bottom
    PixelRect logo;
};
// tabRect is the operator tabs' rectangle in the editor's client coordinates; the client is
// width x height; the part list strip is partListHeight high at the bottom.
BackgroundGeometry backgroundGeometry(const PixelRect& tabRect, PixelSize client, int partListHeight,
                                      const float uiScale[2]);

// The corner grip's line in the background bitmap's coordinates (its top at the background's top),
// from (x0, y0) at the bottom to (x1, y1) at the right edge; k = round(14 x the user's factor).
struct GripLine
{
    int x0, y0, x1, y1;
};
GripLine gripLine(PixelSize client, int backgroundTop, float scaleFactor);

// The start-phase selectors are 22 x 15 design pixels; their icons are drawn inside a frame of
// round(sx) pixels on each side.
PixelSize startPhaseIconSize(const float uiScale[2]);

// A label's text colour: the label gradient's top colour to its bottom colour at the label's
// bottom edge over the client's height. Only the bottom edge counts, so a row of labels shares
// one colour.
Colour labelColourAt(Colour top, Colour bottom, int labelBottom, int clientHeight);

}  // namespace Editor
