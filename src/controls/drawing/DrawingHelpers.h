#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/Gdip.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

// The shared drawing helpers of the controls and panels: the bevel frame painter with its cache
// of rendered frames, fills that also set the alpha channel, pillow shading, gradients, the GDI+
// bevel box, the start and shut-down of GDI+, and PNG images from the module's resources. A GDI
// or GDI+ call that fails makes the drawing poorer, never a crash or a leak. GUI thread only.

// A bevel frame around rect, unit pixels wide (the control's pixel unit: 1 at scale 1, n at about
// n times the size). colours[0] is the top-left colour and, when count is 2 or more, colours[1]
// the bottom-right. Kinds: 0 line frame shaded +-0.1, the lines inside it shaded less; 1 cached
// gradient frame with edges brightened +0.09 and -0.08; 2 cached gradient frame in the colours as given; 3
// flat line frame in colours[0]. raised picks the light side.
void drawCachedShape(ui::Dc* dc, const RECT* rect, int unit, const COLORREF* colours, int count, bool raised,
                     int kind);
// The cache key of a gradient frame.
std::uint64_t shapeKey(COLORREF c0, COLORREF c1, int unit, int width, int height);

// A 1 x 1 32-bit DIB holding value, stretched over rect with the raster operation.
void fillRectRaw(ui::Dc* dc, const RECT* rect, std::uint32_t value, DWORD rop);
// Every pixel becomes exactly value, alpha byte included (which FillRect cannot do).
void fillRect32(ui::Dc* dc, const RECT* rect, std::uint32_t value);
// ORs alpha into every pixel of rect (GDI drawing leaves alpha 0).
void setRectAlpha(ui::Dc* dc, const RECT* rect, std::uint8_t alpha);
// From (left, top) in colours[0] to (right, bottom) in colours[1]; mode GRADIENT_FILL_RECT_H or _V.
void gradientFillRect(ui::Dc* dc, const RECT* rect, const COLORREF colours[2], ULONG mode);
// Vertical, from c at the top to 7/8 of each channel at the bottom.
void gradientFillDarken(ui::Dc* dc, const RECT* rect, COLORREF c);

// Fills the 32-bit bitmap selected into dc with colour, darkened by 9 percent per pixel toward
// its edges outside a central band, fully opaque.
void applyPillowShading(ui::Dc* dc, COLORREF colour);

// A box over the whole of a GDI+ bitmap: a gradient along the diagonal, four one-pixel edges in
// the greys of edgeGreys (top from its highest byte, then right, bottom, left), an optional glow
// (the image blurred in place) and highlight lines. A failed call is kept as the image's last
// status and the drawing goes on; a failed lock skips the glow.
void drawBevelBox(ui::gdip::Image& image, bool coloursAsGiven, const COLORREF colours[2], int extraLength,
                  const float blendPositions[4], std::uint32_t edgeGreys, float glowRadius,
                  bool drawHighlight, const COLORREF highlight[2]);

// One line of text centred up and down in r, as DT_VCENTER centres it, except that in a box lower
// than the font's cell a text with descenders moves up, by at most the cell's internal leading
// (the room for accents above the capitals), until the descenders end inside the box: centring
// the whole cell left them a pixel below a box just tall enough for the glyphs. Texts without
// descenders stay where DT_VCENTER puts them, unless that cuts their ink in a box that can hold it
// (a "0" of 5 rows in a box of 5, its cell of 8 rounded a row high): then their ink is centred in
// the box (Controls::inkCentredCellTop). Across, the text goes where the format's alignment puts it,
// unless that leaves its ink over an edge of a box as wide as the ink or wider: then the ink moves
// inside (Controls::inkShiftInside) and is drawn clipped to the box. format is DrawText's;
// DT_SINGLELINE is added.
int drawTextCentredKeepingDescenders(ui::Dc& dc, const char* text, int length, RECT r, UINT format);

// Where a glyph's ink lies when DrawText centres its cell both ways in box (DT_VCENTER's rounding
// taken as (height - cell) / 2), from its outline's metrics in the context's font, and how high its
// cell is; false when the font cannot measure it.
bool centredGlyphInk(HDC dc, char c, const RECT& box, RECT& ink, int& cellHeight);
// Two single glyphs drawn centred both ways in their boxes (DT_SINGLELINE | DT_VCENTER |
// DT_CENTER), the first above the second and both inside room: where their inks would stand on one
// line closer than two texts may (Controls::textGapFor), as the boxes of a small control's glyphs
// overlap at small factors, each box becomes the place of its glyph's cell that keeps the inks
// apart, a row between them where room holds it, and their format loses DT_VCENTER. Answers whether
// they moved.
bool stackGlyphsApart(HDC dc, char first, RECT& firstBox, char second, RECT& secondBox, const RECT& room,
                      UINT& format);
// A line of text centred across textBox and a glyph centred in glyphBox to its right, on one line:
// where their inks would stand closer than two texts may, the text's box moves left and the
// glyph's right, each ink staying inside its own box (a source's name beside its "+" at 0.75).
// Answers whether they moved.
bool spreadTextFromGlyph(HDC dc, std::string_view text, RECT& textBox, char glyph, RECT& glyphBox);

// Runs draw() with the font and colour the window's parent gives its static labels (its answer to
// WM_CTLCOLORSTATIC) on a transparent ground, then gives dc its state back: for a label that a
// control draws in its own window, since a label window of its own would lie over the control.
template <typename Draw> void drawAsParentsLabel(ui::Dc& dc, HWND hWnd, Draw&& draw)
{
    const HWND parent = GetParent(hWnd);
    if (parent == nullptr)
        return;
    const int saved = SaveDC(dc.get());
    dc.setBkMode(TRANSPARENT);
    SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                 reinterpret_cast<LPARAM>(hWnd));
    draw();
    RestoreDC(dc.get(), saved);
}

// GDI+ runs from the first editor window's creation to the last editor object's deletion.
bool startGdiplus();
// Empties the frame cache (its contexts and bitmaps) and every panel cache, then shuts GDI+ down.
void releaseGdiCaches();

// The module's resource id of type "PNG" as a 32-bit top-down DIB section with straight (not
// premultiplied) alpha, owned by the caller; null when the resource is missing or undecodable.
HBITMAP loadPngResource(UINT id);

// 0x00BBGGRR with an alpha as GDI+'s 0xAARRGGBB.
constexpr std::uint32_t argbOf(COLORREF c, std::uint8_t alpha = 255)
{
    return (static_cast<std::uint32_t>(alpha) << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) |
           ((c >> 16) & 0xFFu);
}
