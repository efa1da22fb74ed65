#pragma once

#include "editor/logic/main/EditorChromeLayout.h"

#include <optional>

// The three gestures that change the user's scale factor of the whole editor, free of Windows:
// Ctrl+Shift+wheel, a drag of the bottom-right corner and a double-click on the logo. Each stores
// the new factor (limited to 0.5..2.0) and answers the editor's new client size, or nothing when
// the factor or the size stays, so the window resizes and repaints only on a real change. The
// window passes its DPI scale; device pixels throughout.
namespace Editor {

struct PixelPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// A wheel turn of delta with Ctrl and Shift held: a step of -0.05 when the turn, negated when a
// downward turn counts as positive, is not above 0; else +0.05.
std::optional<PixelSize> wheelZoom(int delta, bool bDownIsPositive, const float dpiScale[2]);

// Strictly inside the grip square at the client's bottom-right corner.
bool isInGripZone(PixelPoint p, PixelSize client);
// Where the pointer was, from the corner, when the drag began; kept for the drag's moves.
PixelPoint cornerDragOffset(PixelPoint p, PixelSize client);
// A pointer move while dragging the corner. A move more downward than sideways sizes by the
// pointer's x, else by its y; either way the size keeps the design's aspect ratio.
std::optional<PixelSize> cornerDragMove(PixelPoint p, PixelPoint offset, PixelSize client,
                                        const float dpiScale[2]);

// A double-click: on the logo the factor returns to 1; anywhere else nothing changes.
std::optional<PixelSize> logoDoubleClick(PixelPoint p, const PixelRect& logo, PixelSize client,
                                         const float dpiScale[2]);

}  // namespace Editor
