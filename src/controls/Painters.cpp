/*
 * Paints a mask bitmap in one tint by way of an intermediate 32-bit bitmap, and a widget's face
 * through drawCachedShape. The face's colours come from the widget itself or from pixels sampled
 * from its background provider, depending on the provider, the highlight and the source flags.
 */
#include "controls/Painters.h"

#include "controls/ColourMaths.h"
#include "controls/DrawingHelpers.h"
#include "controls/PixelLocks.h"
#include "platform/ui/GdiObjects.h"

#include <algorithm>

void drawTintedMask(HBITMAP mask, ui::Dc* dc, const RECT* clip, const RECT* dest, const COLORREF colours[2],
                    float opacity, bool fill)
{
    if (fill)
        gradientFillDarken(dc, dest, colours[0]);
    // The fill comes first, so a null or unreadable mask still leaves it painted.
    BITMAP info{};
    if (mask == nullptr || GetObjectA(mask, sizeof info, &info) == 0)
        return;
    ui::Bitmap tinted;
    if (!tinted.create32(info.bmWidth, info.bmHeight))
        return;
    Float4 tint = colourToFloat4(colours[1] | 0xFF000000u);
    // A COLORREF's bytes are red, green, blue: a pixel's are blue, green, red.
    std::swap(tint.v[0], tint.v[2]);
    {
        // This block destroys both locks before the new bitmap is selected into a DC and blended.
        BitmapPixelLock source(mask);
        BitmapPixelLock target(tinted);
        if (source.pixels == nullptr || target.pixels == nullptr)
            return;
        for (int x = 0; x < source.width; ++x)
            for (int y = 0; y < source.height; ++y) {
                // The mask's top byte is its coverage: 128 at opacity 0.5 gives about 0.25. Colour
                // channels are scaled along with alpha because AC_SRC_ALPHA expects premultiplied
                // pixels.
                const float a = static_cast<float>(source.at(x, y) >> 24) / 255.0f * opacity;
                Float4 p = tint;
                for (float& ch : p.v)
                    ch *= a;
                target.at(x, y) = float4ToColour(clampFloat4(p));
            }
    }
    ui::MemDc mem(dc->get());
    ui::SelectGuard selected(mem, tinted);
    dc->alphaBlend(dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, mem, 0, 0,
                   info.bmWidth, info.bmHeight, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
}

void paintWidgetBackground(const WidgetBackground& widget, ui::Wnd* wnd, ui::Dc* dc, const RECT* face,
                           std::uint8_t frameStyle)
{
    const int kind = frameStyle != 0 ? 1 : 3;
    const bool raised = frameStyle == 1;
    Controls::BackgroundProvider* provider = widget.source.provider;
    if (provider == nullptr || widget.highlighted == 1) {
        drawCachedShape(dc, face, widget.frameWidth, &widget.currentBackground, 1, raised, kind);
        return;
    }
    const POINT origin{face->left, face->top};
    // With neither 0x04 nor 0x08 set, the widget keeps its own colour proportions and takes its
    // brightness from the provider: a sampled value of 0.8 gives v = 0.56, and against an own
    // value of 0.7 a channel of 100 becomes 80.
    if ((widget.source.flags & 0x0C) == 0) {
        const float v = colourValue(provider->getPixel(wnd, &origin)) * 0.7f;
        const float w = colourValue(widget.currentBackground);
        COLORREF colour;
        if (w != 0.0f) {
            const float ratio = v / w;
            auto scaled = [ratio](int ch) {
                return std::min(255, static_cast<int>(static_cast<float>(ch) * ratio + 0.5f));
            };
            colour =
                RGB(scaled(GetRValue(widget.currentBackground)), scaled(GetGValue(widget.currentBackground)),
                    scaled(GetBValue(widget.currentBackground)));
        } else {
            // A value of 0 leaves nothing to divide by, so the result is a neutral grey.
            const int grey = static_cast<int>(v * 255.0f + 0.5f);
            colour = RGB(grey, grey, grey);
        }
        drawCachedShape(dc, face, widget.frameWidth, &colour, 1, raised, kind);
        return;
    }
    COLORREF colours[2] = {provider->getPixel(wnd, &origin), 0};
    int count = 1;
    // 0x04 alone passes one colour; 0x08 adds a second, sampled at the face's bottom right.
    if ((widget.source.flags & 0x08) != 0) {
        const POINT corner{face->right, face->bottom};
        colours[1] = provider->getPixel(wnd, &corner);
        count = 2;
    }
    drawCachedShape(dc, face, widget.frameWidth, colours, count, raised, kind);
}
