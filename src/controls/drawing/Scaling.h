#pragma once

#include "Parameters/GuiServices.h"
#include "controls/drawing/ScaleMaths.h"

#include <windows.h>

// The window forms of the scale and the process's fonts. The DPI is read from a client device
// context of the window given (any window of the system). GUI thread only.
namespace Controls {

struct ScalePair
{
    float v[2];
    operator const float*() const { return v; }
    float x() const { return v[0]; }
    float y() const { return v[1]; }
};

ScalePair getDpi(HWND wnd);
// (LOGPIXELSX / 96, LOGPIXELSY / 96).
ScalePair getDpiScale(HWND wnd);
// The DPI scale times the user's scale factor.
ScalePair getUIScale(HWND wnd);
int pointsToPixels(HWND wnd, int tenthsOfPoint);
int pixelsToPoints(HWND wnd, int pixels);
RECT& scaleRectForWindow(RECT& out, HWND wnd, const RECT& in);

// The font of a face (0 "Arial", 1 "Calibri", 2 "Arial Bold", 3 "Microsoft Sans Serif") at a size
// in tenths of a point, its em fontPixelsAt the screen's DPI, from the process's cache; valid until
// the module unloads. Callers pass sizes already multiplied by the scale factor where the text
// follows it. A font the system
// cannot make gives null: the text is then drawn in the context's current font.
HFONT getFont(std::uint8_t style, int size);

// Whether the process runs under Wine (then windows never use WS_EX_COMPOSITED).
bool isWine();
inline bool isNotWine()
{
    return !isWine();
}

}  // namespace Controls
