#pragma once

#include "editor/logic/PixelRect.h"

// Whether two rectangles share at least one pixel.
inline bool overlap(const Editor::PixelRect& a, const Editor::PixelRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
