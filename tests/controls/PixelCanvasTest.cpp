/*
 * Draws simple shapes on small canvases and compares the pixels with areas worked out by hand.
 * Most drawing tests use opaque colours on a transparent canvas, so alpha is the share of a pixel
 * that is covered and its sum is the drawn area in pixels. Single pixels are then checked where
 * the position matters. Blending and blur kernels are tested on their own, without drawing.
 */
#include "controls/drawing/PixelCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Alpha is the top byte of the pixel, scaled to 0 to 1.
float alphaOf(std::uint32_t p)
{
    return static_cast<float>(p >> 24) / 255.0f;
}

// For an opaque colour on a clear canvas this is the covered area, apart from rounding each pixel
// to a byte.
float totalAlpha(const PixelCanvas& c)
{
    float sum = 0.0f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            sum += alphaOf(c.at(x, y));
    return sum;
}

const std::uint32_t s_white = 0xFFFFFFFFu;

}  // namespace

TEST(PixelCanvas, StorageAndEmptyCanvases)
{
    PixelCanvas c(3, 2, 0x11223344u);
    ASSERT_NE(c.pixels, nullptr);
    EXPECT_EQ(c.storage.size(), 6u);
    EXPECT_EQ(c.at(2, 1), 0x11223344u);
    // Either extent being 0 leaves the canvas without pixels, and the drawing calls below have to
    // cope with that null pointer.
    PixelCanvas none(0, 5, 0);
    EXPECT_EQ(none.pixels, nullptr);
    PixelCanvas none2(5, 0, 0);
    EXPECT_EQ(none2.pixels, nullptr);
    none.blur(3.0f);  // nothing to do, nothing touched
    none.drawLine(std::array<FloatPoint, 2>{{{0, 0}, {4, 4}}}.data(), s_white, 1, 2.0f);
}

TEST(PixelCanvas, BlendModes)
{
    // The fourth value is alpha, and the colours are not multiplied by it: half-transparent white
    // over nothing stays 1 in colour with alpha 0.5.
    const Float4 halfWhite{{1, 1, 1, 0.5f}};
    const Float4 over = blendPixel(zeroFloat4(), halfWhite, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(over.v[i], 1.0f, 1e-6f);
    EXPECT_NEAR(over.v[3], 0.5f, 1e-6f);
    EXPECT_EQ(blendPixel(zeroFloat4(), zeroFloat4(), 1).v[3], 0.0f);
    // In mode 2 the alphas add up to 1 and the colours are weighted by them: 0 x 0.5 + 1 x 0.5 =
    // 0.5.
    const Float4 mix = blendPixel(Float4{{0, 0, 0, 0.5f}}, halfWhite, 2);
    EXPECT_NEAR(mix.v[0], 0.5f, 1e-6f);
    EXPECT_NEAR(mix.v[3], 1.0f, 1e-6f);
    // Mode 3 keeps the colour with the larger alpha, here the canvas's 0.6 against 0.5.
    const Float4 keepDst = blendPixel(Float4{{0, 0, 0, 0.6f}}, halfWhite, 3);
    EXPECT_EQ(keepDst.v[0], 0.0f);
    EXPECT_EQ(blendPixel(Float4{{0, 0, 0, 0.5f}}, halfWhite, 3).v[0],
              1.0f);  // a tie goes to the drawn colour
}

TEST(PixelCanvas, BlurKernels)
{
    struct Case
    {
        float radius;
        int size;
        float sigma;
    };
    // Sigma is 0.4 times the radius, and the size is one centre tap plus the rounded radius on
    // both sides: 1.1 gives 1 + 2 x 1 = 3, and 1.5 gives 1 + 2 x 2 = 5.
    for (const Case& c :
         {Case{1.1f, 3, 0.44f}, Case{2.0f, 5, 0.8f}, Case{0.0f, 1, 0.0f}, Case{1.5f, 5, 0.6f}}) {
        const BlurKernel k = blurKernel(c.radius);
        EXPECT_EQ(k.size, c.size) << c.radius;
        EXPECT_NEAR(k.sigma, c.sigma, 1e-6f) << c.radius;
    }
}

TEST(PixelCanvas, BlurSpreadsAPointSymmetricallyAndKeepsItsSum)
{
    PixelCanvas c(9, 9, 0);
    // Opaque black, so the blur shows in alpha alone.
    c.at(4, 4) = 0xFF000000u;
    PixelCanvas untouched(9, 9, 0);
    untouched.at(4, 4) = 0xFF000000u;
    untouched.blur(0.0f);
    EXPECT_EQ(untouched.at(4, 4), 0xFF000000u);

    c.blur(2.0f);
    EXPECT_LT(alphaOf(c.at(4, 4)), 1.0f);
    EXPECT_GT(alphaOf(c.at(4, 4)), alphaOf(c.at(5, 4)));
    // Compared exactly, as mirrored pixels have to come out identical and not merely close.
    EXPECT_EQ(c.at(3, 4), c.at(5, 4));
    EXPECT_EQ(c.at(4, 3), c.at(4, 5));
    EXPECT_EQ(c.at(3, 3), c.at(5, 5));
    EXPECT_NEAR(totalAlpha(c), 1.0f, 0.1f);  // truncation to bytes loses a little
    EXPECT_EQ(c.at(0, 0), 0u);               // 5 taps reach two pixels only
}

TEST(PixelCanvas, AThickLineCoversItsArea)
{
    struct Case
    {
        FloatPoint a, b;
        float width;
    };
    for (const Case& k : {Case{{2, 10}, {30, 10}, 2.0f}, Case{{2.5f, 3.25f}, {27.5f, 20.75f}, 3.0f},
                          Case{{10, 2}, {12, 28}, 1.5f}, Case{{5, 5}, {25, 25}, 0.5f}}) {
        PixelCanvas c(32, 32, 0);
        const FloatPoint seg[2] = {k.a, k.b};
        c.drawLine(seg, s_white, 1, k.width);
        const float length = std::hypot(k.b.x - k.a.x, k.b.y - k.a.y);
        // The expected area is length times width: 28 x 2 = 56 for the first case, with a
        // tolerance of 0.02 x 56 + 0.5 = 1.62.
        EXPECT_NEAR(totalAlpha(c), length * k.width, 0.02f * length * k.width + 0.5f)
            << k.a.x << "," << k.a.y;
        // Coverage scales alpha only: every touched pixel keeps the white colour.
        for (std::uint32_t p : c.storage) {
            if (p != 0) {
                EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
            }
        }
    }
}

TEST(PixelCanvas, AHorizontalLineOnPixelEdgesIsExact)
{
    PixelCanvas c(10, 6, 0);
    const FloatPoint seg[2] = {{1, 3}, {8, 3}};
    c.drawLine(seg, s_white, 0, 2.0f);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 6; ++y) {
            // Width 2 around y = 3 spans 2 to 4, which is rows 2 and 3 whole, and x from 1 to 8 is
            // columns 1 to 7. No pixel is partly covered, so exact equality holds.
            const bool inside = x >= 1 && x < 8 && (y == 2 || y == 3);
            EXPECT_EQ(c.at(x, y), inside ? s_white : 0u) << x << "," << y;
        }
}

TEST(PixelCanvas, DashesAreStretchedToFillTheLength)
{
    // Width 2, length 10: dash 3, gap 2.4, m = 1.296: one gap and two dashes of 3.8.
    PixelCanvas c(14, 4, 0);
    const FloatPoint seg[2] = {{1, 2}, {11, 2}};
    // The line starts at x = 1, so the dashes span 1 to 4.8 and 7.2 to 11. Columns 2 and 9 lie
    // wholly inside them.
    c.drawDashedLine(seg, s_white, 0, 2.0f);
    EXPECT_EQ(alphaOf(c.at(2, 2)), 1.0f);
    EXPECT_EQ(c.at(6, 2), 0u);  // inside the gap 4.8..7.2
    EXPECT_EQ(alphaOf(c.at(9, 2)), 1.0f);
    EXPECT_NEAR(totalAlpha(c), 2 * 3.8f * 2.0f, 0.05f);

    PixelCanvas vertical(4, 14, 0);
    const FloatPoint down[2] = {{2, 1}, {2, 11}};
    vertical.drawDashedLine(down, s_white, 0, 2.0f);
    // The same length and width drawn downwards has no gaps, so the full 10 x 2 is covered.
    EXPECT_NEAR(totalAlpha(vertical), 10.0f * 2.0f, 0.05f);  // solid
}

TEST(PixelCanvas, BaselineFillIsExactArea)
{
    PixelCanvas c(4, 10, 0);
    // A segment from (1, 2) to (2, 4) above a baseline at 7.5: trapezoid of area 1 x (5.5 + 3.5) / 2.
    const FloatPoint seg[2] = {{1, 2}, {2, 4}};
    c.fillToBaseline(seg, 7.5f, false, colourToFloat4(s_white), 0);
    EXPECT_NEAR(totalAlpha(c), 4.5f, 0.02f);
    // Row 7 spans 7 to 8, and the baseline at 7.5 cuts it in half.
    EXPECT_NEAR(alphaOf(c.at(1, 7)), 0.5f, 0.01f);  // the baseline's own row, half on the fill side
    EXPECT_EQ(c.at(1, 8), 0u);

    PixelCanvas flat(4, 10, 0);
    const FloatPoint onBaseline[2] = {{1, 5}, {2, 5}};
    flat.fillToBaseline(onBaseline, 5.0f, false, colourToFloat4(s_white), 0);
    EXPECT_EQ(totalAlpha(flat), 0.0f);
    // With the flag set, a segment lying on the baseline still leaves a line one pixel thick,
    // hence an area of 1 over its length of 1.
    flat.fillToBaseline(onBaseline, 5.0f, true, colourToFloat4(s_white), 0);  // the centre line stays
    EXPECT_NEAR(totalAlpha(flat), 1.0f, 0.02f);
}

TEST(PixelCanvas, CurvesFollowTheirShapeAndFillToTheBaseline)
{
    // Evaluates four positions at once: mode 0 gives zeros, any other mode the square of the
    // position along the segment.
    const ShapeFunction rising = [](int mode, const Float4& x) {
        if (mode == 0)
            return Float4{{0, 0, 0, 0}};
        Float4 out;
        for (int k = 0; k < 4; ++k)
            out.v[k] = x.v[k] * x.v[k];
        return out;
    };
    PixelCanvas c(40, 30, 0);
    const FloatPoint seg[2] = {{2, 25}, {34, 5}};
    const int free[2] = {0, 0};
    // The height runs as 25 - 20t². At column 5 t is about 0.1 and the curve is still near 24.8;
    // at column 32 t is about 0.94 and it has reached about 7.
    c.drawGradientLine(seg, rising, ColourPair{0xFFFF0000u, 0xFF0000FFu, 2}, 1.5f, false, 25.0f, free);
    // Near the start the curve is still close to its start height: little fill above row 20.
    EXPECT_EQ(c.at(5, 10), 0u);
    EXPECT_NE(c.at(5, 24), 0u);
    // Near the end it has risen: filled far above the baseline.
    EXPECT_NE(c.at(32, 10), 0u);
    // Nothing for a segment that runs backwards.
    PixelCanvas none(10, 10, 0);
    const FloatPoint back[2] = {{8, 2}, {2, 8}};
    none.drawGradientLine(back, rising, ColourPair{0xFFFFFFFFu, 0, 1}, 1.0f, false, 8.0f, free);
    EXPECT_EQ(totalAlpha(none), 0.0f);
}

TEST(PixelCanvas, ShadedShapesPutCoverageIntoAlpha)
{
    const ShapeFunction full = [](int mode, const Float4&) {
        return mode == 0 ? Float4{{0, 0, 0, 0}} : Float4{{1, 1, 1, 1}};
    };
    PixelCanvas c(12, 12, 0);
    // The rectangle runs upwards: its second value, 10, is the baseline and its fourth, 2, the
    // height reached where the shape is 1.
    c.renderShaded(FloatRect{0, 10, 10, 2}, full, 0xFF00FF00u);
    // Every column from 1 to 10 is filled from row 2 to the baseline at 10.
    EXPECT_EQ(c.at(5, 5), 0xFF00FF00u);
    // Rows 1 and 10 border the filled span on either side and have to stay clear.
    EXPECT_EQ(c.at(5, 1), 0u);
    EXPECT_EQ(c.at(5, 10), 0u);
}
