/*
 * Builds 32-bit bitmaps and pixel-sized fonts, hands each new handle to reset and reports whether
 * it is valid.
 */
#include "platform/ui/GdiObjects.h"

#include <cstring>

namespace ui {

bool Bitmap::create32(int width, int height, void** bits)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (bits != nullptr)
        *bits = _h != nullptr ? pixels : nullptr;
    return _h != nullptr;
}

SIZE Bitmap::size() const
{
    const BITMAP bm = info();
    return {bm.bmWidth, bm.bmHeight};
}

bool Font::createPixels(int pixels, const char* face)
{
    LOGFONTA lf{};
    // Negative asks for the character height rather than the cell height.
    lf.lfHeight = -pixels;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The zeroed structure keeps a cut name terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    reset(CreateFontIndirectA(&lf));
    return _h != nullptr;
}

}  // namespace ui
