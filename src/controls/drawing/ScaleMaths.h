#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The arithmetic of the user's scale: design pixels at scale 1 become device pixels at the screen's
// DPI scale times the user's scale factor. Free of Windows, so it is tested natively; the window
// forms (which read a window's DPI) are in Scaling.h.
namespace Controls {

// Half away from zero: add 0.5 to a value at or above zero, subtract it from a negative one, then
// truncate toward zero.
constexpr int roundHalfAway(float v)
{
    return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// The wheel's gesture steps the factor by 1 / 20.
constexpr int s_scaleStepsPerUnit = 20;

// Adds +0.05 for a positive direction, else -0.05, limits like setScaleFactor and stores;
// answers whether the stored value changed. From a factor on the steps' grid (k x 0.05) it lands
// exactly on the next one, as the settings file gives it back.
bool stepScaleFactor(int direction);
// round(n x scale factor).
int scaleInt(int n);
// round(tenths x dpiY / 720 x scale factor).
int pointsToPixelsAt(float dpiY, int tenthsOfPoint);
// round(pixels / dpiY x 720), without the scale factor.
int pixelsToPointsAt(float dpiY, int pixels);
// The em height in pixels of a font of tenthsOfPoint (already times the scale factor) at dpiY,
// rounded down: the rooms its text is drawn in round to the nearest pixel, and an em rounded up
// grows faster than they do (11.6 px to 12 in a room of 18.9 px to 19) until the text outgrows
// its room. Sizes within a tenth of a pixel below a whole one count as that one, so that a size
// which came from whole pixels (pixelsToPointsAt) gives back its pixels.
int fontPixelsAt(float dpiY, int tenthsOfPoint);
// The room, at scale, of a text laid out in designRoom pixels for a font of designFontPixels that
// is drawn in fontPixels: the scale's own rounding of the room, or more where the font came out
// larger against the room than in the design (a hinted font's glyphs widen in whole pixels, and
// 8.3 points at 0.9 and 96 DPI are 10 px, a "100" of 18 px in a room of 16.2 -> 16). The two
// sizes may as well be the widths of one run of glyphs in the two fonts.
int textRoomAt(int designRoom, float scale, int fontPixels, int designFontPixels);

// Origin and size are rounded separately, so that adjacent design rectangles stay adjacent at
// every scale and a rectangle's size does not depend on where it lies. Works on RECT and on any
// rectangle with the four members.
template <typename Rect> Rect& scaleRect(Rect& out, const float scale[2], const Rect& in)
{
    const int left = roundHalfAway(static_cast<float>(in.left) * scale[0]);
    const int top = roundHalfAway(static_cast<float>(in.top) * scale[1]);
    const int width = roundHalfAway(static_cast<float>(in.right - in.left) * scale[0]);
    const int height = roundHalfAway(static_cast<float>(in.bottom - in.top) * scale[1]);
    out.left = left;
    out.top = top;
    out.right = left + width;
    out.bottom = top + height;
    return out;
}

// Rectangles apart in the design stay apart at scale: rounded on their own, a rectangle that ends
// where another begins may reach a pixel over it, and a text there loses its first row or column
// (a slider's value under the slider above it at 0.55). Where scaled[i] overlaps scaled[j] while
// design[j] lies wholly right of or below design[i], scaled[i] ends where scaled[j] begins, never
// thinner than a pixel. Rectangles that overlap in the design (a label reaching under a box) keep
// their overlap.
template <typename Rect> void keepApartAsInDesign(const Rect* design, Rect* scaled, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j) {
            Rect& a = scaled[i];
            const Rect& b = scaled[j];
            if (i == j || a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom)
                continue;
            if (design[j].top >= design[i].bottom && b.top > a.top)
                a.bottom = b.top;
            else if (design[j].left >= design[i].right && b.left > a.left)
                a.right = b.left;
        }
}

// Rectangles that overlap in the design keep no more of their overlap at scale than their edges,
// each rounded on its own, give: where design[i] reaches under design[j] from the left (or from
// above), scaled[i] ends no further than design[i]'s right (bottom) edge times scale. Rounded
// origin and size, a label reaching under a selector reached a column further, over the first
// column of the selector's text, at 0.55. Never thinner than a pixel.
template <typename Rect>
void keepOverlapsAsInDesign(const Rect* design, Rect* scaled, std::size_t count, const float scale[2])
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j) {
            const Rect& a = design[i];
            const Rect& b = design[j];
            if (i == j || a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom)
                continue;
            Rect& out = scaled[i];
            // The edge where the design edge lands at scale, never before the start plus a pixel.
            const auto endNoLaterThan = [](auto start, auto end, auto designEdge, float s) {
                const auto scaledEdge =
                    static_cast<decltype(end)>(roundHalfAway(static_cast<float>(designEdge) * s));
                return std::max(start + 1, std::min(end, scaledEdge));
            };
            if (a.left < b.left && a.right > b.left && a.right <= b.right)
                out.right = endNoLaterThan(out.left, out.right, a.right, scale[0]);
            if (a.top < b.top && a.bottom > b.top && a.bottom <= b.bottom)
                out.bottom = endNoLaterThan(out.top, out.bottom, a.bottom, scale[1]);
        }
}

template <typename Point> Point& scalePoint(Point& out, const float scale[2], const Point& in)
{
    const int x = roundHalfAway(static_cast<float>(in.x) * scale[0]);
    const int y = roundHalfAway(static_cast<float>(in.y) * scale[1]);
    out.x = x;
    out.y = y;
    return out;
}

// The key a button presses on: Enter, Space and the letters.
constexpr bool isPressKey(unsigned virtualKey)
{
    return virtualKey == 0x0D || virtualKey == 0x20 || (virtualKey >= 0x41 && virtualKey <= 0x5A);
}

}  // namespace Controls
