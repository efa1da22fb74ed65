#pragma once

#include "controls/base/CustomWnd.h"
#include "platform/ui/Dc.h"

#include <windows.h>

#include <cstdint>

// The painters several widgets share.

// Draws a mask in a colour: per-pixel alpha = mask alpha x opacity, colour and alpha premultiplied
// and drawn with AlphaBlend stretched to dest. With fill, dest is first filled with a vertical
// gradient from colours[0] to 7/8 of it. clip is the caller's client rectangle (not used for
// drawing). Only the mask's alpha channel is read.
void drawTintedMask(HBITMAP mask, ui::Dc* dc, const RECT* clip, const RECT* dest, const COLORREF colours[2],
                    float opacity, bool fill);

// The fields of a widget that its background painter reads.
struct WidgetBackground
{
    std::int8_t frameWidth = 1;
    std::uint8_t highlighted = 0;  // 1: the widget's own colour even over a parent's background
    COLORREF background = 0;
    COLORREF currentBackground = 0;
    Controls::BackgroundSource source;

    // The widget's own colour: shown at once unless an override colour stands in for it.
    void setColour(COLORREF colour)
    {
        background = colour;
        if (highlighted == 0)
            currentBackground = colour;
    }
    // The look of a locked parameter: a fixed colour in place of the parent's background.
    void setOverride(bool bOverridden, COLORREF colour)
    {
        highlighted = bOverridden ? 1 : 0;
        currentBackground = colour;
    }
};

// The framed face of a widget on its parent's background: kind 1 (raised for style 1) for a
// non-zero frame style, kind 3 for style 0.
void paintWidgetBackground(const WidgetBackground& widget, ui::Wnd* wnd, ui::Dc* dc, const RECT* face,
                           std::uint8_t frameStyle);
