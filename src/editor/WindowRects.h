#pragma once

#include "editor/logic/PixelRect.h"

#include <windows.h>

namespace Editor {

// The portable logic's rectangle as the window API takes it.
inline RECT toRect(const PixelRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace Editor
