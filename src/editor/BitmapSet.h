#pragma once

#include "platform/ui/GdiObjects.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace Editor {

// Renders the masks of the phase-style icon selectors at the size given (device pixels): four
// icons of five white bars following one period of a wave, bar i emphasised in icon i, and with
// withQuestionMark a fifth icon showing "?". Bars are white with their coverage in the alpha
// byte; the selectors tint them. rasterEmphasis draws the emphasised bar with the software
// raster's anti-aliased line in place of a wider GDI+ line. Appends to out (the caller owns the
// bitmaps); a failed GDI+ call draws less, never fails the set. GUI thread; GDI+ running.
void buildBitmapSet(std::vector<ui::Bitmap>& out, HDC dc, SIZE size, bool rasterEmphasis,
                    std::uint8_t withQuestionMark);

}  // namespace Editor
