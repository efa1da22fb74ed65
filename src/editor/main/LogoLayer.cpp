/*
 * Keeps a tinted, scaled copy of the logo in a memory DC, ready to be blended over the window's
 * background. The PNG resource is decoded once and shared; build copies its pixels, renders a
 * gradient of the same size, merges the two and scales the result with GDI+ into the layer's own
 * bitmap. blendTo and pixel then read that bitmap. A change of size or tint needs release before
 * the next build.
 */
#include "editor/main/LogoLayer.h"

#include "ResourceIds.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "editor/logic/main/LogoTint.h"
#include "platform/ui/Gdip.h"

#include <cstring>
#include <vector>

namespace Editor {

namespace {

// The logo's straight-alpha pixels, top row first.
std::vector<std::uint32_t> sourcePixels(const ui::Bitmap& source, SIZE size)
{
    DIBSECTION dib{};
    if (GetObjectA(source.get(), sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr ||
        dib.dsBm.bmBitsPixel != 32)
        return {};
    // GDI may batch its drawing, so it is flushed before the bitmap's memory is read directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy));
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    const bool bBottomUp = dib.dsBmih.biHeight > 0;
    for (int y = 0; y < size.cy; ++y) {
        // A positive height means the last row is stored first: with 10 rows, output row 0 is read
        // from stored row 9.
        const int row = bBottomUp ? size.cy - 1 - y : y;
        std::memcpy(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.cx)],
                    bits + static_cast<std::ptrdiff_t>(row) * dib.dsBm.bmWidthBytes,
                    static_cast<std::size_t>(size.cx) * 4);
    }
    return pixels;
}

// The tint gradient over the logo's size: the first colour to the second over the left 70 %,
// back over the rest.
std::vector<std::uint32_t> tintPixels(SIZE size, const COLORREF tint[2])
{
    // The gradient runs horizontally, so its rows are alike and their order in memory does not
    // matter. An empty result reports failure.
    ui::Bitmap bitmap;
    void* bits = nullptr;
    ui::MemDc dc(nullptr);
    if (!bitmap.create32(size.cx, size.cy, &bits) || dc.get() == nullptr)
        return {};
    const HGDIOBJ previous = dc.selectObject(bitmap.get());
    const int split = logoTintSplit(size.cx);
    const RECT left{0, 0, split, size.cy}, right{split, 0, size.cx, size.cy};
    const COLORREF back[2] = {tint[1], tint[0]};
    if (split > 0)
        gradientFillRect(&dc, &left, tint, GRADIENT_FILL_RECT_H);
    if (split < size.cx)
        gradientFillRect(&dc, &right, back, GRADIENT_FILL_RECT_H);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(p, p + static_cast<std::size_t>(size.cx) *
                                                 static_cast<std::size_t>(size.cy));
    // The bitmap must be out of the DC before it is deleted.
    dc.selectObject(previous);
    return pixels;
}

}  // namespace

const ui::Bitmap& logoSource()
{
    // Loaded at the first call; after a failed load the next call tries again.
    if (!s_logoBitmap)
        s_logoBitmap.reset(loadPngResource(IDR_LOGO_PNG));
    return s_logoBitmap;
}

bool LogoLayer::build(SIZE size, const COLORREF tint[2])
{
    // A built layer is kept as it is, even if size or tint differ from before.
    if (isBuilt())
        return true;
    const ui::Bitmap& source = logoSource();
    if (!source || size.cx <= 0 || size.cy <= 0)
        return false;
    const SIZE logoSize = source.size();
    std::vector<std::uint32_t> logo = sourcePixels(source, logoSize);
    const std::vector<std::uint32_t> tints = tintPixels(logoSize, tint);
    // A failed gradient is empty, so the size comparison catches it too.
    if (logo.empty() || tints.size() != logo.size())
        return false;
    tintLogoPixels(logo.data(), tints.data(), static_cast<int>(logo.size()));

    void* bits = nullptr;
    if (!_bitmap.create32(size.cx, size.cy, &bits) || !_dc.createCompatible(nullptr)) {
        release();
        return false;
    }
    _previous = _dc.selectObject(_bitmap.get());
    _pPixels = static_cast<std::uint32_t*>(bits);
    _size = size;
    if (!ui::gdip::isRunning())
        startGdiplus();
    // The inner scope ends the GDI+ objects before release can free the pixels they draw into.
    bool bDrawn = false;
    {
        // Straight alpha in, premultiplied out: the layer is ready for AlphaBlend.
        ui::gdip::Image from = ui::gdip::Image::overPixels(logoSize.cx, logoSize.cy, logoSize.cx * 4,
                                                           PixelFormat32bppARGB, logo.data());
        ui::gdip::Image to =
            ui::gdip::Image::overPixels(size.cx, size.cy, size.cx * 4, PixelFormat32bppPARGB, bits);
        ui::gdip::Graphics g(to);
        if (from && g) {
            // Source copy replaces the target pixels, so what the new bitmap held does not show
            // through.
            g.setCompositing(Gdiplus::CompositingModeSourceCopy);
            g.setInterpolation(Gdiplus::InterpolationModeHighQualityBicubic);
            g.setPixelOffset(Gdiplus::PixelOffsetModeHighQuality);
            bDrawn = g.drawImage(from, 0, 0, size.cx, size.cy) == Gdiplus::Ok;
        }
    }
    if (!bDrawn) {
        release();
        return false;
    }
    GdiFlush();
    return true;
}

void LogoLayer::release()
{
    // A bitmap still selected into a DC cannot be deleted, so the previous one goes back first.
    // This also clears up after a build that stopped halfway.
    if (_dc.get() != nullptr && _previous != nullptr)
        _dc.selectObject(_previous);
    _previous = nullptr;
    _dc.deleteDc();
    _bitmap.reset();
    _pPixels = nullptr;
    _size = SIZE{};
}

void LogoLayer::blendTo(ui::Dc* dc, int x, int y) const
{
    if (!isBuilt())
        return;
    // Source and target sizes match, so nothing is scaled. A premultiplied channel of 64 at alpha
    // 128 over 200 gives 64 + 200 * 127 / 255, about 164.
    dc->alphaBlend(x, y, _size.cx, _size.cy, _dc.get(), 0, 0, _size.cx, _size.cy,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
}

std::uint32_t LogoLayer::pixel(int x, int y) const
{
    // Outside the layer, or before a build, the answer is 0, the same as a fully transparent
    // pixel.
    if (_pPixels == nullptr || x < 0 || y < 0 || x >= _size.cx || y >= _size.cy)
        return 0;
    GdiFlush();
    // Rows follow each other without gaps: in a layer 100 wide, pixel (3, 2) is element 203.
    return _pPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_size.cx) +
                    static_cast<std::size_t>(x)];
}

}  // namespace Editor
