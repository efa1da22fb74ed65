/*
 * Lends out one cached bitmap, enlarged on demand and cleared for each use.
 */
#include "platform/ui/ScratchSurface.h"

#include <algorithm>
#include <cstring>

namespace ui {

MemDc* ScratchSurface::take(HDC compatibleWith, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (_bits == nullptr || width > _stride || height > _height) {
        // Neither side ever shrinks: a 100 x 50 surface asked for 60 x 80 becomes 100 x 80.
        const int w = std::max(width, _stride);
        const int h = std::max(height, _height);
        void* bits = nullptr;
        if (!_dc.create32(compatibleWith, w, h, &bits)) {
            release();
            return nullptr;
        }
        _bits = static_cast<std::uint32_t*>(bits);
        _stride = w;
        _height = h;
    }
    GdiFlush();
    // Rows lie _stride pixels apart, so only the requested part of each is cleared.
    for (int y = 0; y < height; ++y)
        std::memset(row(y), 0, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    return &_dc;
}

void ScratchSurface::release()
{
    _dc.reset();
    _bits = nullptr;
    _stride = 0;
    _height = 0;
}

}  // namespace ui
