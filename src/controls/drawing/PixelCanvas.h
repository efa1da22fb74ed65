#pragma once

#include "controls/colour/ColourMaths.h"

#include <cstdint>
#include <functional>
#include <vector>

struct FloatPoint
{
    float x, y;
};

// Two corners, not a size.
struct FloatRect
{
    float left, y1, right, y2;
};

// A curve's stroke and fill; the fill is used only when count is 2 or more.
struct ColourPair
{
    std::uint32_t stroke;
    std::uint32_t fill;
    std::uint8_t count;
};

// The course of a curve: asked with mode 0 it answers a property in its first value (1.0: a
// straight line, or a shape centred on the middle of its area); asked with any other mode it
// answers its normalised heights (0..1) at four positions along the curve (0..1).
using ShapeFunction = std::function<Float4(int mode, const Float4& x)>;

// A 32-bit pixel buffer: pixel (x, y) is word x + y x width, with the bytes blue, green, red,
// alpha. It owns its storage, or a lock lays it over a bitmap's pixels (BitmapPixelLock,
// GdipPixelLock). The drawing routines compute for each pixel they touch the area of its square
// that the shape covers and draw the colour with its alpha scaled by that coverage (never the
// colour channels); pixels outside the canvas are skipped.
//
// GUI thread only: the line and fill routines remember the last segment for the joins of the
// next, shared by every canvas of the process.
class PixelCanvas
{
public:
    PixelCanvas() = default;
    // A zero-sized canvas owns no storage and has a null pixel pointer.
    PixelCanvas(int w, int h, std::uint32_t fill);
    virtual ~PixelCanvas() = default;
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;

    std::uint32_t& at(int x, int y) { return pixels[x + y * width]; }
    std::uint32_t at(int x, int y) const { return pixels[x + y * width]; }

    // Writes one pixel, blended by mode, when it lies inside the canvas.
    void plotPixel(int row, int col, Float4 colour, int mode);
    void drawLine(const FloatPoint seg[2], std::uint32_t colour, int mode, float w);
    // An anti-aliased band of width w (perpendicular to the line) from seg[0] to seg[1]; joined[i]
    // marks an end that continues the segment drawn before, cut square at a whole pixel so that
    // the pieces of a polyline meet without overlap.
    void drawThickSegment(const FloatPoint seg[2], Float4 colour, int mode, float w, const int joined[2]);
    // Dashes of 1.5 x width with gaps of 1.2 x width, stretched to fill the length; solid when
    // too short or vertical. The end with the smaller x comes first.
    void drawDashedLine(const FloatPoint seg[2], std::uint32_t colour, int mode, float w);
    // Fills the region between a segment one pixel column wide (at most) and a horizontal
    // baseline with exact-area anti-aliasing.
    void fillToBaseline(const FloatPoint seg[2], float baseline, bool keepCentreLine, Float4 colour,
                        int mode);
    // A curve from seg[0] to seg[1] along a shape, stroked and, with a fill colour, filled to the
    // baseline.
    void drawGradientLine(const FloatPoint seg[2], const ShapeFunction& shape, const ColourPair& colours,
                          float w, bool fillFirstPartialColumn, float baseline, const int joined[2]);
    // Fills the area under a shape across a rectangle, coverage into the alpha channel.
    void renderShaded(const FloatRect& area, const ShapeFunction& shape, std::uint32_t colour);
    // Separable Gaussian blur in place: kernel round(2r + 1) made odd, sigma 0.4 r.
    void blur(float radius);

    int height = 0;
    int width = 0;
    std::uint32_t* pixels = nullptr;
    std::vector<std::uint32_t> storage;

protected:
    // Lays the canvas over memory it does not own.
    void layOver(std::uint32_t* p, int w, int h)
    {
        pixels = p;
        width = w;
        height = h;
    }

private:
    struct Poly;
    void fillPolygon(const FloatPoint* points, int count, Float4 colour, int mode);
    void fillBaselineQuad(float x0, float y0, float x1, float y1, float baseline, Float4 colour, int mode);
};

// Mode 1 over, 2 alpha-share mix, 3 larger alpha; mode 0 (replace) is never blended.
Float4 blendPixel(Float4 dst, Float4 src, int mode);

// The kernel of PixelCanvas::blur: its size (odd) and sigma.
struct BlurKernel
{
    int size;
    float sigma;
};
BlurKernel blurKernel(float radius);
