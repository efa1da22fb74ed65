#pragma once

#include "editor/logic/PixelRect.h"

// The operator number badge's parts: the number's text area and the on/off bar under it, inside a
// frame of width inset (the horizontal scale rounded). Free of Windows, so it is tested natively.
namespace Editor {

struct BadgeLayout
{
    PixelRect text;  // the client area inside the frame, less the bar's strip at its bottom
    PixelRect bar;   // the strip of height inset under the text, inside the frame
};

BadgeLayout layoutBadge(int width, int height, int inset);

}  // namespace Editor
