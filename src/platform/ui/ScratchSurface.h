#pragma once

#include "platform/ui/BitmapDc.h"

#include <cstdint>

namespace ui {

// A 32-bit top-down picture kept between paints, for pictures made and put on the screen or
// blended at once (a composed window, a tinted icon, a slider's glow): under Wine each new bitmap
// costs a mapping of fresh memory and a memory context, and a re-laid editor made hundreds of them
// a paint. It grows to the largest size asked and stays until released. GUI thread only; one
// picture at a time.
class ScratchSurface
{
public:
    // The surface's context with at least width x height pixels, the area (0, 0, width, height)
    // cleared to transparent black and GDI's pending drawing flushed; null when it cannot be made.
    MemDc* take(HDC compatibleWith, int width, int height);
    // Row y of the area taken, for reading and writing pixels (blue, green, red, alpha) once GDI's
    // drawing into it is flushed (GdiFlush).
    std::uint32_t* row(int y) const { return _bits + static_cast<std::ptrdiff_t>(y) * _stride; }
    void release();

private:
    BitmapDc _dc;
    std::uint32_t* _bits = nullptr;
    int _stride = 0;
    int _height = 0;
};

}  // namespace ui
