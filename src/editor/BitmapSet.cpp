/*
 * Draws a set of four mask icons, each with five vertical bars of which a different one is
 * emphasised, and on request a fifth icon with a question mark. Each picture is drawn with GDI+,
 * copied into a 32-bit bitmap of its own and appended to the caller's list.
 */
#include "editor/BitmapSet.h"

#include "controls/drawing/PixelLocks.h"
#include "editor/logic/operator/BitmapSetGeometry.h"
#include "platform/ui/Gdip.h"

#include <algorithm>

namespace Editor {

namespace {

// The GDI+ picture copied into a 32-bit bitmap of its own; the canvas of the copy is handed to
// finish before the bits are written back.
template <typename Finish> ui::Bitmap toBitmap(ui::gdip::Image& image, int width, int height, Finish finish)
{
    ui::Bitmap bitmap;
    // A bitmap that can't be created is returned as it is, and the caller still appends it, so the
    // icons keep their positions in the list.
    if (!bitmap.create32(width, height))
        return bitmap;
    GdipPixelLock source(image);
    BitmapPixelLock target(bitmap.get());
    if (target.pixels == nullptr)
        return bitmap;
    if (source.pixels != nullptr)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                target.at(x, y) = source.at(x, y);
    finish(static_cast<PixelCanvas&>(target));
    return bitmap;
}

}  // namespace

void buildBitmapSet(std::vector<ui::Bitmap>& out, HDC dc, SIZE size, bool rasterEmphasis,
                    std::uint8_t withQuestionMark)
{
    (void)dc;  // the masks are 32-bit bitmaps whatever the screen's depth
    // Sizes of zero or less become 1, so an image is always requested with a positive size.
    const int w = std::max<int>(size.cx, 1), h = std::max<int>(size.cy, 1);
    const BitmapSetGeometry g = bitmapSetGeometry(w, h);
    out.reserve(out.size() + (withQuestionMark != 0 ? 5 : 4));
    for (int icon = 0; icon < 4; ++icon) {
        ui::gdip::Image image = ui::gdip::Image::create32(w, h);
        {
            // The inner block ends the drawing object before toBitmap locks the picture's pixels.
            ui::gdip::Graphics graphics(image);
            graphics.clear(0);
            const ui::gdip::Pen thin(0x80FFFFFFu, g.thinWidth);
            const ui::gdip::Pen wide(0xFEFEFEFEu, static_cast<float>(g.emphasisWidth));
            // There are five bars but four icons, so the last bar is never the emphasised one.
            for (int k = 0; k < 5; ++k) {
                const int x = g.barX(k);
                if (k != icon)
                    graphics.drawLine(thin, x, g.tops[k], x, g.tops[k] + g.barLength - 2);
                else if (!rasterEmphasis) {
                    // Starts one pixel above the thin bars, but not above row 1: a top of 5 gives
                    // 4, a top of 0 gives 1.
                    const int y = std::max(g.tops[k] - 1, 1);
                    graphics.drawLine(wide, x, y, x, y + g.barLength);
                }
            }
        }
        out.push_back(toBitmap(image, w, h, [&](PixelCanvas& canvas) {
            // With raster emphasis the loop above left this bar out, and it is drawn here straight
            // onto the copied pixels, 1.7 times as wide as a thin bar. Adding 0.5 puts it on the
            // centre of its pixel column.
            if (!rasterEmphasis)
                return;
            const float x = static_cast<float>(g.barX(icon)) + 0.5f;
            const FloatPoint bar[2] = {{x, static_cast<float>(g.tops[icon]) - 0.5f},
                                       {x, static_cast<float>(g.tops[icon] + g.barLength) - 1.5f}};
            canvas.drawLine(bar, 0xFFFFFFFFu, 0, g.thinWidth * 1.7f);
        }));
    }
    if (withQuestionMark == 0)
        return;
    ui::gdip::Image image = ui::gdip::Image::create32(w, h);
    {
        ui::gdip::Graphics graphics(image);
        graphics.clear(0);
        graphics.setSmoothing(Gdiplus::SmoothingModeAntiAlias);
        graphics.setCompositing(Gdiplus::CompositingModeSourceOver);
        graphics.setTextRendering(Gdiplus::TextRenderingHintAntiAliasGridFit);
        const Gdiplus::RectF layout(0.0f, 1.0f, static_cast<float>(w), static_cast<float>(h - 2));
        // The layout leaves one row free above and below. The lower limit of 1 keeps the font size
        // positive for heights of 2 or less.
        graphics.drawCentredText(L"?", L"Arial", static_cast<float>(std::max(h - 2, 1)), layout, 0xFEFEFEFEu);
    }
    out.push_back(toBitmap(image, w, h, [](PixelCanvas&) {}));
}

}  // namespace Editor
