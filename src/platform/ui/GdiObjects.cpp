#include "platform/ui/GdiObjects.h"

#include <cstring>

namespace ui {

bool Bitmap::create32(int width, int height, void** bits)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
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

bool Font::createPoint(int tenthsOfPoint, const char* face)
{
    LOGFONTA lf{};
    const HDC screen = GetDC(nullptr);
    const int dpiY = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    lf.lfHeight = -MulDiv(dpiY, tenthsOfPoint, 720);
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    reset(CreateFontIndirectA(&lf));
    return _h != nullptr;
}

}  // namespace ui
