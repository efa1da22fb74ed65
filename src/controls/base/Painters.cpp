/*
 * Paints two looks that widgets share: a mask tinted in one colour, and a framed face coloured
 * from the widget's own colour or from its parent's background. The mask path builds premultiplied
 * pixels in a scratch bitmap and blends them stretched onto the target. The face path only chooses
 * one or two colours and leaves the drawing to drawCachedShape. The mask buffer is static and
 * reused between calls, so two threads must not be in here at once.
 */
#include "controls/base/Painters.h"

#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "platform/ui/GdiObjects.h"

#include <algorithm>
#include <vector>

void drawTintedMask(HBITMAP mask, ui::Dc* dc, const RECT* clip, const RECT* dest, const COLORREF colours[2],
                    float opacity, bool fill)
{
    // The gradient goes down before the mask is checked, so a null or empty mask still leaves dest
    // filled.
    if (fill)
        gradientFillDarken(dc, dest, colours[0]);
    BITMAP info{};
    if (mask == nullptr || GetObjectA(mask, sizeof info, &info) == 0 || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return;
    const int w = info.bmWidth;
    const int h = info.bmHeight;
    // The mask's alpha only is read; its pixels come as rows top down.
    static std::vector<std::uint32_t> s_mask;
    // Each pixel takes four bytes and rows have no padding, so the row arithmetic below holds for
    // a 32-bit mask.
    s_mask.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (GetBitmapBits(mask, static_cast<LONG>(s_mask.size() * 4), s_mask.data()) == 0)
        return;
    ui::MemDc* mem = s_tintScratch.take(dc->get(), w, h);
    if (mem == nullptr)
        return;
    Float4 tint = colourToFloat4(colours[1] | 0xFF000000u);
    // A COLORREF's bytes are red, green, blue: a pixel's are blue, green, red.
    std::swap(tint.v[0], tint.v[2]);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* source =
            s_mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        std::uint32_t* target = s_tintScratch.row(y);
        for (int x = 0; x < w; ++x) {
            // Mask alpha 51 at opacity 0.5 gives a = 0.1. The tint starts with full alpha, so
            // multiplying all four channels by a also premultiplies the colour, which AC_SRC_ALPHA
            // requires.
            const float a = static_cast<float>(source[x] >> 24) / 255.0f * opacity;
            Float4 p = tint;
            for (float& ch : p.v)
                ch *= a;
            target[x] = float4ToColour(clampFloat4(p));
        }
    }
    dc->alphaBlend(dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, *mem, 0, 0, w,
                   h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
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
    if ((widget.source.flags & 0x0C) == 0) {
        // The widget keeps its own hue but takes its brightness from the parent: with a parent
        // value of 0.5 and an own value of 0.7, v is 0.35 and the ratio 0.5, so a channel of 100
        // becomes 50.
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
            // An own colour of value zero has nothing to scale and would divide by zero, so a grey
            // of brightness v replaces it; v = 0.35 gives 89.
            const int grey = static_cast<int>(v * 255.0f + 0.5f);
            colour = RGB(grey, grey, grey);
        }
        drawCachedShape(dc, face, widget.frameWidth, &colour, 1, raised, kind);
        return;
    }
    COLORREF colours[2] = {provider->getPixel(wnd, &origin), 0};
    int count = 1;
    if ((widget.source.flags & 0x08) != 0) {
        const POINT corner{face->right, face->bottom};
        colours[1] = provider->getPixel(wnd, &corner);
        count = 2;
    }
    drawCachedShape(dc, face, widget.frameWidth, colours, count, raised, kind);
}
