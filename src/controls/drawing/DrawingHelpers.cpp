/*
 * Draws the editor's frames, fills, shaded boxes and tightly fitted text with GDI and GDI+. Most
 * solid fills go through one raw fill that writes whole 32-bit pixels, because the alpha byte
 * matters wherever a bitmap is blended later. Frames are either drawn directly as lines or
 * rendered once into a shared bitmap cache and blended from there. The text functions first
 * measure where glyphs really leave ink, then move boxes or the text cell so that ink neither
 * touches a neighbour nor gets cut. The caches have to be released before GDI+ is shut down.
 */
#include "controls/drawing/DrawingHelpers.h"

#include "controls/colour/ColourMaths.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/drawing/PanelCache.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/TextPlacement.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/ErrorLog.h"
#include "platform/ui/Module.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// With a single pixel there is no row order or padding to consider, and BI_RGB at 32 bits needs no
// colour table or masks, so a caller's 32-bit value serves directly as the pixel data.
BITMAPINFO oneByOneDib()
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// A glyph's outline metrics in the context's font, untransformed; false where the font cannot
// measure it.
bool glyphMetrics(HDC dc, char c, GLYPHMETRICS& glyph)
{
    // FIXED stores the fraction first and the whole part second, so {0, 1} is 1.0 and this is the
    // identity matrix, which GetGlyphOutline requires even for metrics alone. The cast to unsigned
    // char below keeps codes above 127 from being sign-extended into a different character.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    return GetGlyphOutlineA(dc, static_cast<unsigned char>(c), GGO_METRICS, &glyph, 0, nullptr, &identity) !=
           GDI_ERROR;
}

// The rows a line's glyphs ink above and below the baseline, from their outlines' metrics as the
// font draws them; none where no glyph can be measured.
Controls::LineInk lineInk(HDC dc, std::string_view text, const TEXTMETRICA& metrics)
{
    Controls::LineInk ink;
    ink.cellHeight = static_cast<int>(metrics.tmHeight);
    ink.ascent = static_cast<int>(metrics.tmAscent);
    for (const char c : text) {
        GLYPHMETRICS glyph{};
        // A space leaves no ink, and '&' is normally DrawText's prefix mark rather than a drawn
        // glyph. A glyph that cannot be measured is skipped without giving up the rest of the
        // line.
        if (c == ' ' || c == '&' || !glyphMetrics(dc, c, glyph))
            continue;
        ink.above = std::max(ink.above, static_cast<int>(glyph.gmptGlyphOrigin.y));
        // The origin's y is the height of the outline's top row above the baseline, so what
        // remains of the box lies below it: an origin of 7 with a box 9 rows high gives 2 rows
        // below.
        ink.below = std::max(ink.below,
                             static_cast<int>(glyph.gmBlackBoxY) - static_cast<int>(glyph.gmptGlyphOrigin.y));
    }
    return ink;
}

// Linear mix per channel: t = 0 gives a and t = 1 gives b. The mask clears the top byte, so the
// result is a plain 0x00BBGGRR colour.
COLORREF mixChannels(COLORREF a, COLORREF b, float t)
{
    const Float4 fa = colourToFloat4(a), fb = colourToFloat4(b);
    Float4 out;
    for (int i = 0; i < 4; ++i)
        out.v[i] = fa.v[i] + t * (fb.v[i] - fa.v[i]);
    return float4ToColour(clampFloat4(out)) & 0xFFFFFFu;
}

TRIVERTEX vertex(int x, int y, COLORREF c)
{
    TRIVERTEX v{};
    v.x = x;
    v.y = y;
    // TRIVERTEX channels are 16 bits wide with the 8-bit value in the high byte, so 0x80 becomes
    // 0x8000. Alpha stays 0, so a caller that needs opaque pixels has to set the alpha byte after
    // the gradient fill.
    v.Red = static_cast<COLOR16>((c & 0xFFu) << 8);
    v.Green = static_cast<COLOR16>(((c >> 8) & 0xFFu) << 8);
    v.Blue = static_cast<COLOR16>(((c >> 16) & 0xFFu) << 8);
    v.Alpha = 0;
    return v;
}

// The constant alpha of 255 leaves the per-pixel alpha alone in charge. AC_SRC_ALPHA expects
// premultiplied colours, so a fully transparent source pixel must have zero colour as well.
constexpr BLENDFUNCTION s_perPixelAlpha{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// unit lines, the outer one in c0 (top and left) and c1 (bottom and right), the ones inside it
// in inner's pair or, without it, in steps from the outer colours toward each other.
void lineFrame(ui::Dc* dc, const RECT& r, int unit, COLORREF c0, COLORREF c1, const COLORREF* inner)
{
    ui::SelectGuard pen(dc->get(), GetStockObject(DC_PEN));
    auto polyline = [dc](COLORREF c, POINT a, POINT b, POINT e) {
        dc->setDcPenColor(c);
        dc->moveTo(a.x, a.y);
        dc->lineTo(b.x, b.y);
        dc->lineTo(e.x, e.y);
    };
    // A unit of zero or less still draws one line.
    const int lines = std::max(unit, 1);
    for (int k = 0; k < lines; ++k) {
        const RECT l{r.left + k, r.top + k, r.right - k, r.bottom - k};
        if (l.right - l.left < 1 || l.bottom - l.top < 1)
            break;
        // With three lines and no inner pair, t is 0.25 and then 0.5 for the two inner lines, so
        // the light side moves from c0 toward c1 while the dark side moves from c1 toward c0, and
        // they meet at the midpoint.
        const float t = static_cast<float>(k) / static_cast<float>(lines + 1);
        const COLORREF light = k == 0 ? c0 : inner != nullptr ? inner[0] : mixChannels(c0, c1, t);
        const COLORREF dark = k == 0 ? c1 : inner != nullptr ? inner[1] : mixChannels(c0, c1, 1.0f - t);
        // LineTo leaves out its end point, so the corner coordinates differ by one on purpose. The
        // light stroke owns the left column and the top row, including the bottom-left and
        // top-right pixels; the dark stroke starts one row lower and stops one column short, so
        // neither overwrites the other.
        polyline(light, {l.left, l.bottom - 1}, {l.left, l.top}, {l.right, l.top});
        polyline(dark, {l.right - 1, l.top + 1}, {l.right - 1, l.bottom - 1}, {l.left, l.bottom - 1});
    }
}

// Renders the gradient frame of the entry at the rectangle's size: unit pixels wide, the inside
// left transparent.
bool renderFrame(ShapeBitmap& entry, HDC compatibleWith, int width, int height, int unit, COLORREF c0,
                 COLORREF c1)
{
    if (!entry.bitmap.create32(width, height) || !entry.dc.createCompatible(compatibleWith))
        return false;
    // The bitmap stays selected after rendering, because drawCachedShape later blends straight
    // from this context.
    SelectObject(entry.dc, entry.bitmap);
    const COLORREF a = mixChannels(c0, c1, 0.35f);
    const COLORREF b = mixChannels(c0, c1, 0.65f);
    // Two triangles split along the rising diagonal: the upper left runs from c0 to the 35% mix
    // and the lower right from the 65% mix to c1, which leaves a visible step between the light
    // and dark sides.
    TRIVERTEX vertices[6] = {vertex(0, 0, c0),         vertex(width - 1, 0, a), vertex(0, height - 1, a),
                             vertex(0, height - 1, b), vertex(width - 1, 0, b), vertex(width, height, c1)};
    GRADIENT_TRIANGLE triangles[2] = {{0, 1, 2}, {3, 4, 5}};
    entry.dc.gradientFill(vertices, 6, triangles, 2, GRADIENT_FILL_TRIANGLE);
    // The two corners where the triangles meet are set explicitly, so their colour does not depend
    // on which edge pixels the triangle fill covers.
    entry.dc.setPixel(width - 1, 0, a);
    entry.dc.setPixel(0, height - 1, a);
    const RECT all{0, 0, width, height};
    // The gradient leaves alpha at 0, so ORing 0xFF000000 makes every pixel opaque without
    // touching its colour. The AND with 0 further down then clears colour and alpha of the inside.
    // The order matters: the other way round, the inside would end up opaque black.
    fillRectRaw(&entry.dc, &all, 0xFF000000u, SRCPAINT);
    const int w = std::max(unit, 1);
    const RECT inside{w, w, width - w, height - w};
    // When the borders meet or overlap, as with a unit of 5 in a shape 10 wide, there is no inside
    // to clear and the whole shape stays filled.
    if (inside.right > inside.left && inside.bottom > inside.top)
        fillRectRaw(&entry.dc, &inside, 0, SRCAND);
    return true;
}

}  // namespace

std::uint64_t shapeKey(COLORREF c0, COLORREF c1, int unit, int width, int height)
{
    const std::uint64_t colours = (static_cast<std::uint64_t>(c1) << 32) | static_cast<std::uint32_t>(c0);
    const std::uint64_t size = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(unit)) << 32) |
                               (static_cast<std::uint64_t>(static_cast<std::uint16_t>(height)) << 16) |
                               static_cast<std::uint16_t>(width);
    return colours ^ size;
}

// Kinds 0 and 3 are drawn as lines on each call; the others use a cached bitmap, with kind 1
// adjusting the brightness of both colours first. At least one colour must be given, and a single
// one serves both sides. For kinds 0 and 1, raised swaps the signs of the adjustments between the
// two sides, which turns a raised frame into a sunken one.
void drawCachedShape(ui::Dc* dc, const RECT* rect, int unit, const COLORREF* colours, int count, bool raised,
                     int kind)
{
    const COLORREF first = colours[0];
    const COLORREF second = count >= 2 ? colours[1] : colours[0];
    switch (kind) {
    case 0: {
        const COLORREF inner[2] = {shadeColour(first, raised ? 0.03f : -0.01f),
                                   shadeColour(second, raised ? -0.01f : 0.03f)};
        lineFrame(dc, *rect, unit, shadeColour(first, raised ? 0.1f : -0.1f),
                  shadeColour(second, raised ? -0.1f : 0.1f), inner);
        return;
    }
    case 3:
        lineFrame(dc, *rect, unit, first, first, nullptr);
        return;
    default:
        break;
    }
    const COLORREF c0 = kind == 1 ? adjustColourBrightness(first, raised ? 0.09f : -0.08f) : first;
    const COLORREF c1 = kind == 1 ? adjustColourBrightness(second, raised ? -0.08f : 0.09f) : second;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    const std::uint64_t key = shapeKey(c0, c1, unit, width, height);
    // try_emplace looks up and inserts in one step, so a new entry is still empty here and must be
    // rendered before use. If that fails the entry is erased; otherwise the next call would find
    // it and blend from an empty context.
    auto [it, inserted] = s_shapeBitmapCache.try_emplace(key);
    if (inserted && !renderFrame(it->second, dc->get(), width, height, unit, c0, c1)) {
        ui::logError("a frame could not be rendered");
        s_shapeBitmapCache.erase(it);
        return;
    }
    dc->alphaBlend(rect->left, rect->top, width, height, it->second.dc, 0, 0, width, height, s_perPixelAlpha);
}

// Stretches one pixel over the rectangle, so the raster operation acts on all 32 bits, alpha
// included. The value is in pixel order, 0xAARRGGBB with blue in the low byte, not in COLORREF
// order. SRCCOPY replaces the pixels, SRCPAINT ORs the value in and SRCAND masks with it.
void fillRectRaw(ui::Dc* dc, const RECT* rect, std::uint32_t value, DWORD rop)
{
    const BITMAPINFO bi = oneByOneDib();
    StretchDIBits(dc->get(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0, 0,
                  1, 1, &value, &bi, DIB_RGB_COLORS, rop);
}

void fillRect32(ui::Dc* dc, const RECT* rect, std::uint32_t value)
{
    fillRectRaw(dc, rect, value, SRCCOPY);
}

// The alpha is ORed in, which leaves colour untouched but can only set bits: 0x80 over an alpha of
// 0 gives 0x80, while over 0x40 it gives 0xC0.
void setRectAlpha(ui::Dc* dc, const RECT* rect, std::uint8_t alpha)
{
    fillRectRaw(dc, rect, static_cast<std::uint32_t>(alpha) << 24, SRCPAINT);
}

void gradientFillRect(ui::Dc* dc, const RECT* rect, const COLORREF colours[2], ULONG mode)
{
    TRIVERTEX v[2] = {vertex(rect->left, rect->top, colours[0]),
                      vertex(rect->right, rect->bottom, colours[1])};
    GRADIENT_RECT r{0, 1};
    dc->gradientFill(v, 2, &r, 1, mode);
}

void gradientFillDarken(ui::Dc* dc, const RECT* rect, COLORREF c)
{
    // Integer arithmetic per channel, rounded down: 200 becomes 175.
    const COLORREF dark = RGB(GetRValue(c) * 7 / 8, GetGValue(c) * 7 / 8, GetBValue(c) * 7 / 8);
    const COLORREF colours[2] = {c, dark};
    gradientFillRect(dc, rect, colours, GRADIENT_FILL_RECT_V);
}

// Fills the context's bitmap with one colour that darkens toward the edges, computing the pixels
// in memory. It works only on a 32-bit bitmap; any other is put back unchanged. The size of the
// shading comes from the clip box.
void applyPillowShading(ui::Dc* dc, COLORREF colour)
{
    RECT clip{};
    dc->getClipBox(clip);
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w <= 0 || h <= 0)
        return;
    const int bx = std::max(1, std::min(4, w - 1)), by = std::max(1, std::min(4, h - 1));
    ui::Bitmap placeholder;
    if (!placeholder.createCompatible(dc->get(), 1, 1))
        return;
    // Selecting the one-pixel placeholder hands back the context's own bitmap and frees it from
    // the context while its bits are read and written. Every exit from here on must select it
    // back.
    const auto bitmap = static_cast<HBITMAP>(dc->selectObject(placeholder));
    BITMAP info{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmBitsPixel != 32) {
        dc->selectObject(bitmap);
        return;
    }
    const int bw = info.bmWidth, bh = info.bmHeight;
    // Rows of 32-bit pixels need no padding, so width times height words match the layout that
    // GetBitmapBits and SetBitmapBits use.
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size() * 4), bits.data());
    Float4 base = colourToFloat4(colour);
    std::swap(base.v[0], base.v[2]);  // a COLORREF's bytes are red, green, blue: a pixel's blue, green, red
    // The factor loses 0.09 for each pixel of the edge band. For a size of 20 and a band of 4,
    // positions 0 and 1 give 0.82 and 0.91, positions 2 to 18 give 1, and position 19 gives 0.91.
    auto factor = [](int half, int pos, int size, int band) {
        return 1.0f - 0.09f * static_cast<float>(std::max(0, std::abs(half - pos) - (size - band) / 2));
    };
    // Both loops also stop at the bitmap's size, since a clip box larger than the bitmap would
    // otherwise index past the buffer.
    for (int y = 0; y < std::min(h, bh); ++y) {
        const float fy = factor(h / 2, y, h, by);
        for (int x = 0; x < std::min(w, bw); ++x) {
            const float fx = factor(w / 2, x, w, bx);
            std::uint32_t pixel = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                // The row and column factors multiply, so a corner is darker than either edge:
                // 0.82 on both axes gives about 0.67. Adding 0.5 rounds to the nearest channel
                // value.
                const float v = std::clamp(std::clamp(base.v[ch] * fy, 0.0f, 1.0f) * fx, 0.0f, 1.0f);
                pixel |= static_cast<std::uint32_t>(static_cast<int>(v * 255.0f + 0.5f)) << (8 * ch);
            }
            bits[static_cast<std::size_t>(x + y * bw)] = pixel;
        }
    }
    SetBitmapBits(bitmap, static_cast<DWORD>(bits.size() * 4), bits.data());
    dc->selectObject(bitmap);
}

// Works in layers whose order matters: gradient, one-pixel grey edges, blur over both, then the
// highlight lines, which stay sharp because they come after the blur. A glow radius of 0 or less
// skips the blur, and an empty image is left alone.
void drawBevelBox(ui::gdip::Image& image, bool coloursAsGiven, const COLORREF colours[2], int extraLength,
                  const float blendPositions[4], std::uint32_t edgeGreys, float glowRadius,
                  bool drawHighlight, const COLORREF highlight[2])
{
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return;
    {
        ui::gdip::Graphics g(image);
        g.setSmoothing(Gdiplus::SmoothingModeAntiAlias8x8);
        g.setPixelOffset(Gdiplus::PixelOffsetModeHighQuality);
        const COLORREF first =
            coloursAsGiven ? colours[0] : shadeColour(adjustColourSaturation(colours[0], -0.15f), -0.2f);
        const COLORREF second =
            coloursAsGiven ? colours[1] : shadeColour(adjustColourSaturation(colours[1], -0.31f), -0.31f);
        ui::gdip::Brush brush;
        image.keep(ui::gdip::Brush::linear(brush, {0.0f, 0.0f},
                                           {static_cast<float>(w + extraLength), static_cast<float>(h)},
                                           argbOf(first), argbOf(second), Gdiplus::WrapModeTile));
        // Factors 0, 0, 1, 1 hold the first colour up to blendPositions[1], ramp to the second by
        // blendPositions[2] and hold that to the end. GDI+ requires the positions to start at 0
        // and end at 1.
        const float factors[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        image.keep(brush.setBlend(factors, blendPositions, 4));
        g.fillRect(brush, 0, 0, w, h);

        g.setPixelOffset(Gdiplus::PixelOffsetModeNone);
        g.setPixelOffset(Gdiplus::PixelOffsetModeDefault);
        g.setSmoothing(Gdiplus::SmoothingModeNone);
        // edgeGreys packs one grey per edge, from the high byte down: top, right, bottom, left.
        // Multiplying by 0x010101 copies the byte into all three channels, so 0x80 becomes
        // 0xFF808080.
        auto grey = [edgeGreys](int shift) {
            const std::uint32_t v = (edgeGreys >> shift) & 0xFFu;
            return 0xFF000000u | (v * 0x010101u);
        };
        ui::gdip::Pen pen(grey(24), 1.0f);
        g.drawLine(pen, 0, 0, w - 1, 0);
        pen.setColour(grey(16));
        g.drawLine(pen, w - 1, 1, w - 1, h - 2);
        pen.setColour(grey(8));
        g.drawLine(pen, w - 1, h - 1, 0, h - 1);
        pen.setColour(grey(0));
        g.drawLine(pen, 0, h - 2, 0, 1);
    }
    if (glowRadius > 0.0f) {
        // The Graphics object above has already gone out of scope, so its drawing is finished and
        // the image is free to be locked.
        GdipPixelLock lock(image);
        if (lock.pixels != nullptr)
            lock.blur(glowRadius);
        else
            ui::logError("the glow of a box could not be drawn");
    }
    if (drawHighlight) {
        ui::gdip::Graphics g(image);
        g.setSmoothing(Gdiplus::SmoothingModeNone);
        g.setPixelOffset(Gdiplus::PixelOffsetModeDefault);
        ui::gdip::Pen pen(argbOf(highlight[0]), 1.0f);
        const Gdiplus::GpPoint light[3] = {{0, h - 1}, {0, 0}, {w - 1, 0}};
        g.drawLines(pen, light, 3);
        pen.setColour(argbOf(highlight[1]));
        // Starts and ends one pixel in from the light line's ends, so the bottom-left and
        // top-right corners keep the light colour.
        const Gdiplus::GpPoint dark[3] = {{1, h - 1}, {w - 1, h - 1}, {w - 1, 1}};
        g.drawLines(pen, dark, 3);
    }
}

bool startGdiplus()
{
    return ui::gdip::startup();
}

// GDI+ goes last, because its objects must not be deleted after it has shut down.
void releaseGdiCaches()
{
    s_shapeBitmapCache.clear();
    s_tintScratch.release();
    s_glowScratch.release();
    Controls::PanelCacheBase::clearAll();
    ui::gdip::shutdown();
}

// Returns a 32-bit bitmap that the caller owns and must delete, or null when the resource is
// missing or cannot be decoded.
HBITMAP loadPngResource(UINT id)
{
    const HMODULE module = ui::moduleInstance();
    const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
    if (resource == nullptr)
        return nullptr;
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (data == nullptr || size == 0)
        return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, so the resource is copied into one.
    // Until the stream exists, each failure has to free the block here; afterwards the stream owns
    // it (the TRUE argument) and releasing the stream frees it.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return nullptr;
    if (void* target = GlobalLock(block)) {
        std::memcpy(target, data, size);
        GlobalUnlock(block);
    } else {
        GlobalFree(block);
        return nullptr;
    }
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    if (!ui::gdip::isRunning())
        startGdiplus();
    HBITMAP result = nullptr;
    {
        // The image lives in an inner scope so that it is destroyed before the stream is released:
        // GDI+ may go on reading from the stream for as long as the image exists.
        ui::gdip::Image image = ui::gdip::Image::fromStream(stream);
        const int w = image.width(), h = image.height();
        ui::gdip::LockedBits bits(image);
        ui::Bitmap out;
        void* pixels = nullptr;
        if (bits.locked() && out.create32(w, h, &pixels)) {
            // Straight alpha, row by row, as the decoder gives it.
            for (int y = 0; y < h; ++y)
                std::memcpy(static_cast<std::uint32_t*>(pixels) + y * w, bits.row(y),
                            static_cast<std::size_t>(w) * 4);
            result = out.detach();
        }
    }
    stream->Release();
    return result;
}

// Finds the ink rectangle of a glyph whose cell is centred in the box; right and bottom are
// exclusive. With a box 20 high, a cell of 14 and an ascent of 11, the baseline is at row 14, so a
// glyph reaching 8 rows up with an outline 8 rows high inks rows 6 to 13. On failure the outputs
// are not usable.
bool centredGlyphInk(HDC dc, char c, const RECT& box, RECT& ink, int& cellHeight)
{
    GLYPHMETRICS glyph{};
    TEXTMETRICA metrics{};
    SIZE advance{};
    if (!glyphMetrics(dc, c, glyph) || GetTextMetricsA(dc, &metrics) == FALSE ||
        GetTextExtentPoint32A(dc, &c, 1, &advance) == FALSE)
        return false;
    cellHeight = static_cast<int>(metrics.tmHeight);
    const int baseline =
        static_cast<int>(box.top + (box.bottom - box.top - metrics.tmHeight) / 2 + metrics.tmAscent);
    ink.left = box.left + (box.right - box.left - advance.cx) / 2 + glyph.gmptGlyphOrigin.x;
    ink.right = ink.left + static_cast<LONG>(glyph.gmBlackBoxX);
    ink.top = baseline - glyph.gmptGlyphOrigin.y;
    ink.bottom = ink.top + static_cast<LONG>(glyph.gmBlackBoxY);
    return true;
}

// Moves the first glyph up and the second down when their inks share rows and stand too close side
// by side. False means that nothing was changed, neither boxes nor format.
bool stackGlyphsApart(HDC dc, char first, RECT& firstBox, char second, RECT& secondBox, const RECT& room,
                      UINT& format)
{
    RECT inks[2];
    int cellHeight = 0;
    if (!centredGlyphInk(dc, first, firstBox, inks[0], cellHeight) ||
        !centredGlyphInk(dc, second, secondBox, inks[1], cellHeight))
        return false;
    const int lower = static_cast<int>(std::min(inks[0].bottom - inks[0].top, inks[1].bottom - inks[1].top));
    const int overlap =
        static_cast<int>(std::min(inks[0].bottom, inks[1].bottom) - std::max(inks[0].top, inks[1].top));
    const int gap =
        static_cast<int>(std::max(inks[0].left, inks[1].left) - std::min(inks[0].right, inks[1].right));
    // Inks that share at most half the lower one's height already count as stacked: rows 4-12 and
    // 8-16 share 4 of 8 and stay, while 4-12 and 6-14 share 6 and go on. The gap is negative when
    // their columns overlap.
    if (overlap * 2 <= lower || gap >= Controls::textGapFor(lower))
        return false;
    const Controls::Spread spread =
        Controls::spreadApart({static_cast<int>(inks[0].top), static_cast<int>(inks[0].bottom)},
                              {static_cast<int>(room.top), static_cast<int>(room.bottom)},
                              {static_cast<int>(inks[1].top), static_cast<int>(inks[1].bottom)},
                              {static_cast<int>(room.top), static_cast<int>(room.bottom)}, 1);
    for (int i = 0; i < 2; ++i) {
        RECT& box = i == 0 ? firstBox : secondBox;
        // Each box shrinks to the text cell at its centred position plus the shift: a box 0-20
        // with a cell of 14 and an upward shift of 2 becomes 1-15. The vertical alignment flags
        // are then cleared, so the text is drawn from the new top.
        box.top += (box.bottom - box.top - cellHeight) / 2 + (i == 0 ? -spread.left : spread.right);
        box.bottom = box.top + cellHeight;
    }
    format &= ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM);
    return true;
}

// Moves a centred text left and the glyph to its right further right until their inks are apart.
// Returns true only if a box moved. A font without ABC widths, such as a bitmap font, leaves both
// in place.
bool spreadTextFromGlyph(HDC dc, std::string_view text, RECT& textBox, char glyph, RECT& glyphBox)
{
    RECT glyphInk{};
    int cellHeight = 0;
    SIZE extent{};
    ABC firstAbc{}, lastAbc{};
    if (text.empty() || !centredGlyphInk(dc, glyph, glyphBox, glyphInk, cellHeight) ||
        GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &extent) == FALSE ||
        GetCharABCWidthsA(dc, static_cast<unsigned char>(text.front()),
                          static_cast<unsigned char>(text.front()), &firstAbc) == FALSE ||
        GetCharABCWidthsA(dc, static_cast<unsigned char>(text.back()),
                          static_cast<unsigned char>(text.back()), &lastAbc) == FALSE)
        return false;
    const int pen = static_cast<int>(textBox.left + (textBox.right - textBox.left - extent.cx) / 2);
    // The first character's A width and the last one's C width are the blank columns at the ends,
    // negative where ink overhangs. A text 30 wide in a box 0-40 starts at 5; with A = 1 and C = 2
    // its ink spans 6 to 33.
    const Controls::ColumnSpan textInk{pen + firstAbc.abcA, pen + static_cast<int>(extent.cx) - lastAbc.abcC};
    const int gap = Controls::textGapFor(static_cast<int>(glyphInk.bottom - glyphInk.top));
    const Controls::Spread spread =
        Controls::spreadApart(textInk, {static_cast<int>(textBox.left), static_cast<int>(textBox.right)},
                              {static_cast<int>(glyphInk.left), static_cast<int>(glyphInk.right)},
                              {static_cast<int>(glyphBox.left), static_cast<int>(glyphBox.right)}, gap);
    if (spread.left == 0 && spread.right == 0)
        return false;
    OffsetRect(&textBox, -spread.left, 0);
    OffsetRect(&glyphBox, spread.right, 0);
    return true;
}

namespace {

// How far a line's ink moves across r to lie inside it (Controls::inkShiftInside) from where
// DrawText puts it for the format's alignment. A text whose advance leaves a column to spare on
// each side is inside; for one as wide as the box or wider the ink is found by drawing it off the
// screen in the context's font (the outlines' metrics count a column more than the hinted glyphs
// ink), with TextOut: a DrawText here would count as one more text drawn in the window.
int inkShiftAcross(HDC dc, std::string_view shown, const RECT& r, UINT format)
{
    const int width = static_cast<int>(r.right - r.left);
    // With prefix marks or an ellipsis DrawText may not show the characters as given, so a
    // measurement of them would mislead; with DT_NOCLIP the box does not cut the ink at all.
    if (shown.empty() || width <= 0 || ((format & DT_NOPREFIX) == 0 && shown.find('&') != std::string_view::npos) ||
        (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS | DT_NOCLIP)) != 0)
        return 0;
    SIZE extent{};
    TEXTMETRICA metrics{};
    if (GetTextExtentPoint32A(dc, shown.data(), static_cast<int>(shown.size()), &extent) == FALSE ||
        extent.cx + 2 <= width || GetTextMetricsA(dc, &metrics) == FALSE)
        return 0;
    // The margin on both sides makes ink that falls outside the box visible to the scan.
    const int margin = static_cast<int>(std::max(metrics.tmHeight, metrics.tmMaxCharWidth));
    const int w = width + 2 * margin, h = static_cast<int>(metrics.tmHeight);
    ui::BitmapDc mem;
    void* bits = nullptr;
    if (!mem.create32(dc, w, h, &bits))
        return 0;
    // The guard is declared after the memory context, so it puts back the old font before that
    // context is destroyed.
    const ui::SelectGuard font(mem, GetCurrentObject(dc, OBJ_FONT));
    SetTextColor(mem, RGB(255, 255, 255));
    SetBkMode(mem, TRANSPARENT);
    // DrawText's pen for the alignment, a negative spare rounded down as where the box lies right
    // of the origin.
    const int spare = width - static_cast<int>(extent.cx);
    // Plain division would round a negative spare toward zero. This form rounds down: a spare of
    // -3 gives -2, and 3 gives 1.
    const int pen = (format & DT_CENTER) != 0  ? (spare >= 0 ? spare / 2 : -((1 - spare) / 2))
                    : (format & DT_RIGHT) != 0 ? spare
                                               : 0;
    TextOutA(mem, margin + pen, 0, shown.data(), static_cast<int>(shown.size()));
    // GDI may batch its calls, so the batch must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // Begins reversed, so a scan that finds no ink leaves end below begin and no shift is made.
    // Columns are stored relative to the box, which starts at column margin of the bitmap.
    Controls::ColumnSpan ink{w, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((p[y * w + x] & 0xFFFFFFu) != 0) {
                ink.begin = std::min(ink.begin, x - margin);
                ink.end = std::max(ink.end, x + 1 - margin);
            }
    if (ink.end <= ink.begin)
        return 0;
    return Controls::inkShiftInside(ink, {0, width}, (format & DT_CENTER) != 0);
}

// A cell that fits the box is left to DrawText's own centring. Only a taller cell needs the steps
// below, which choose the cell's top row from where the ink lies.
int drawTextKeepingInkInRows(ui::Dc& dc, const char* text, int length, RECT r, UINT format)
{
    const std::string_view shown(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    TEXTMETRICA metrics{};
    const int height = r.bottom - r.top;
    if (GetTextMetricsA(dc.get(), &metrics) == FALSE || metrics.tmHeight <= height)
        return dc.drawText(text, length, r, format | DT_SINGLELINE | DT_VCENTER);
    // Where DT_VCENTER puts the cell (its rounding of an odd difference differs between systems),
    // or, for a text with descenders, where their last row ends inside the box.
    const int cellHeight = static_cast<int>(metrics.tmHeight);
    const bool bDescenders = shown.find_first_of("gjpqyQ,;()[]{}|_@$") != std::string_view::npos;
    // For a box of 10 and a cell of 13, centred is -1 and the cell ends 2 rows below the box. With
    // an internal leading of 2 the cell moves up to -3 and ends exactly at the box's edge; the
    // leading limits the move, so that only the blank rows above the letters are given up.
    const int centred = (height - cellHeight) / 2;
    const int below = centred + cellHeight - height;
    const int cellTop =
        bDescenders ? centred - std::clamp(below, 0, static_cast<int>(metrics.tmInternalLeading)) : centred;
    // Where that placement would cut the ink and the box can hold it, the ink is centred instead.
    // Below the baseline a text without descenders inks only its round glyphs' overshoot, which
    // the outlines' metrics count as a row: it needs no room of its own.
    Controls::LineInk ink = lineInk(dc.get(), shown, metrics);
    if (!bDescenders)
        ink.below = 0;
    // Ink taller than the box cannot be saved by moving it, so the placement stays. Without
    // descenders the ink must fit under each possible rounding of the centring: for 10 and 13
    // these tops are -1, -1 and -2.
    const bool bPlacementKept =
        ink.above + ink.below > height ||
        (bDescenders ? Controls::inkFitsAt(ink, cellTop, height)
                     : Controls::inkFitsAt(ink, centred, height) &&
                           Controls::inkFitsAt(ink, height / 2 - cellHeight / 2, height) &&
                           Controls::inkFitsAt(ink, (height - cellHeight - 1) / 2, height));
    if (bPlacementKept && !bDescenders)
        return dc.drawText(text, length, r, format | DT_SINGLELINE | DT_VCENTER);
    r.top += bPlacementKept ? cellTop : Controls::inkCentredCellTop(ink, height);
    // The rectangle becomes the whole cell, so DrawText's own clipping falls at the cell's edges
    // instead of cutting at the box's rows.
    r.bottom = r.top + cellHeight;
    return dc.drawText(text, length, r, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_SINGLELINE);
}

}  // namespace

int drawTextCentredKeepingDescenders(ui::Dc& dc, const char* text, int length, RECT r, UINT format)
{
    const std::string_view shown(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    const int shift = inkShiftAcross(dc.get(), shown, r, format);
    if (shift == 0)
        return drawTextKeepingInkInRows(dc, text, length, r, format);
    // Drawn where its alignment puts it in the box moved by the shift, unclipped but for the box,
    // so that the ink which reaches past its advance stays.
    const int saved = SaveDC(dc.get());
    IntersectClipRect(dc.get(), r.left, r.top, r.right, r.bottom);
    RECT moved = r;
    OffsetRect(&moved, shift, 0);
    const int result = drawTextKeepingInkInRows(dc, text, length, moved, format | DT_NOCLIP);
    RestoreDC(dc.get(), saved);
    return result;
}
