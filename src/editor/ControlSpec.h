#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ui {
class Wnd;
}

namespace Editor {

// One child window described at scale 1: the main window and the panels keep a table of these,
// create every child from it when their own window is created and move every child from it when
// their size changes.
struct ControlSpec
{
    std::int32_t id;          // the control's identifier (0 for most)
    RECT rect;                // in the parent's client coordinates at scale 1
    DWORD style;              // window style
    const char* text;         // window text, or null
    const char* windowClass;  // class name, or null for the target's own class
    ui::Wnd* target;          // the member object whose window is created
};

// The part rows' form, with an extended style of their own.
struct RowControlSpec
{
    ControlSpec spec;
    DWORD exStyle;
};

// Children lie at their rectangles times scale (x, y), those apart in the design kept apart
// (Controls::keepApartAsInDesign) and those overlapping overlapping no more than their edges
// scaled (Controls::keepOverlapsAsInDesign).
//
// Creates every child under parent at its rectangle times scale, with WS_EX_NOPARENTNOTIFY;
// answers how many were created. A child that fails is skipped and the others still made, so one
// missing control costs a control, not the window.
int createControls(std::span<const ControlSpec> specs, HWND parent, const float scale[2]);
int createControls(std::span<const RowControlSpec> specs, HWND parent, const float scale[2]);
// Moves every child that has a window to its rectangle times scale, without redrawing each.
void moveControls(std::span<const ControlSpec> specs, const float scale[2]);
// Where createControls and moveControls put each child, in the order of specs.
std::vector<RECT> scaledPlaces(std::span<const ControlSpec> specs, const float scale[2]);
std::vector<RECT> scaledPlaces(std::span<const RowControlSpec> specs, const float scale[2]);
// The rectangle times scale: origin and size rounded separately, half away from zero.
RECT scaledRect(const RECT& rect, const float scale[2]);

}  // namespace Editor
