// The operator window's background: the diagonal blend from the edge colour to the centre colour
// and back, and the rounded corners through which the container's background shows.
#include "editor/logic/operator/OperatorBackground.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Editor::operatorBackgroundBlend;
using Editor::operatorBackgroundCoverage;
using Editor::operatorBackgroundPixel;

constexpr std::uint32_t s_edge = 0x000000FF;    // red as the theme stores it (0x00BBGGRR)
constexpr std::uint32_t s_centre = 0x00FF0000;  // blue
constexpr std::uint32_t s_under = 0x00102030;   // the container's background (0x00RRGGBB)

// The whole background laid over the container's pixels in one pass.
void layWhole(std::vector<std::uint32_t>& pixels, int w, int h)
{
    const std::vector<std::uint32_t> gradient = Editor::operatorBackgroundGradient(w, h, s_edge, s_centre);
    Editor::layOperatorBackground(pixels.data(), gradient.data(), w, h, false);
}

}  // namespace

TEST(OperatorBackgroundFill, TheBlendPeaksOnTheDiagonalWithTheEasedStepsBetween)
{
    const struct
    {
        float t, blend;
    } cases[] = {{0.0f, 0.0f},   {0.125f, 0.12f}, {0.3125f, 0.375f}, {0.5f, 1.0f},
                 {0.75f, 0.22f}, {1.0f, 0.0f},    {-1.0f, 0.0f},     {2.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(operatorBackgroundBlend(c.t), c.blend, 1e-6f) << c.t;
}

TEST(OperatorBackgroundFill, PixelsRunFromTheEdgeColourAtTheCornersToTheCentreColourOnTheDiagonal)
{
    const int w = 101, h = 51;
    // The middle is the centre colour, in screen order (0x00RRGGBB); near the top left corner the
    // colour is still almost the edge's.
    EXPECT_EQ(operatorBackgroundPixel(50, 25, w, h, s_edge, s_centre, s_under), 0x000000FFu);
    const std::uint32_t nearEdge = operatorBackgroundPixel(4, 4, w, h, s_edge, s_centre, s_under);
    EXPECT_GE((nearEdge >> 16) & 0xFFu, 0xE0u);
    EXPECT_LE(nearEdge & 0xFFu, 0x20u);
}

TEST(OperatorBackgroundFill, TheCornersAreRoundedAndTheEdgesCovered)
{
    const int w = 60, h = 40;
    const struct
    {
        int x, y;
        float low, high;
    } cases[] = {
        {0, 0, 0.0f, 0.2f},          // the corner pixel lies outside the arc
        {w - 1, h - 1, 0.0f, 0.2f},  // so does the opposite one
        {30, 0, 0.4f, 0.6f},         // the top edge runs through the pixels' middle
        {30, 20, 1.0f, 1.0f},       {3, 3, 1.0f, 1.0f}, {w, 20, 0.0f, 0.0f},  // outside the window
    };
    for (const auto& c : cases) {
        const float cover = operatorBackgroundCoverage(c.x, c.y, w, h);
        EXPECT_GE(cover, c.low) << c.x << "," << c.y;
        EXPECT_LE(cover, c.high) << c.x << "," << c.y;
    }
    // Where nothing is covered the container's background shows unchanged.
    EXPECT_EQ(operatorBackgroundPixel(0, 0, w, h, s_edge, s_centre, s_under), s_under);
}

TEST(OperatorBackgroundFill, TheWholeWindowInOnePassEqualsEachPixelOnItsOwn)
{
    // Sizes whose corners' squares meet, overlap or leave no inner pixel, and usual windows.
    const struct
    {
        int w, h;
    } sizes[] = {{1, 1}, {2, 3}, {7, 7}, {8, 8}, {9, 10}, {10, 9}, {40, 23}, {187, 110}};
    for (const auto& size : sizes) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.w * size.h));
        // A container's background that differs from pixel to pixel, with a stray alpha byte.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0x5A000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0x00FFFFFFu);
        const std::vector<std::uint32_t> under = pixels;
        layWhole(pixels, size.w, size.h);
        int differ = 0;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * size.w + x);
                const std::uint32_t expected =
                    0xFF000000u |
                    operatorBackgroundPixel(x, y, size.w, size.h, s_edge, s_centre, under[i] & 0x00FFFFFFu);
                differ += pixels[i] != expected ? 1 : 0;
            }
        EXPECT_EQ(differ, 0) << size.w << " x " << size.h;
    }
}

TEST(OperatorBackgroundFill, AMovedWindowThatRedoesItsEdgesEqualsOneLaidWhole)
{
    constexpr int band = Editor::s_operatorBackgroundBand;
    const auto container = [](std::size_t n, std::uint32_t seed) {
        std::vector<std::uint32_t> pixels(n);
        for (std::size_t i = 0; i < n; ++i)
            pixels[i] = static_cast<std::uint32_t>(((i + seed) * 2654435761u) & 0x00FFFFFFu);
        return pixels;
    };
    const struct
    {
        int w, h;
    } sizes[] = {{1, 1}, {7, 7}, {8, 9}, {9, 8}, {40, 23}, {187, 110}};
    for (const auto& size : sizes) {
        const std::size_t n = static_cast<std::size_t>(size.w * size.h);
        const std::vector<std::uint32_t> gradient =
            Editor::operatorBackgroundGradient(size.w, size.h, s_edge, s_centre);
        // Laid over one part of the container, then moved: the new part shows only in the band.
        std::vector<std::uint32_t> moved = container(n, 1);
        Editor::layOperatorBackground(moved.data(), gradient.data(), size.w, size.h, false);
        const std::vector<std::uint32_t> there = container(n, 7);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                if (x < band || y < band || x >= size.w - band || y >= size.h - band)
                    moved[static_cast<std::size_t>(y * size.w + x)] =
                        there[static_cast<std::size_t>(y * size.w + x)];
        Editor::layOperatorBackground(moved.data(), gradient.data(), size.w, size.h, true);

        std::vector<std::uint32_t> whole = there;
        layWhole(whole, size.w, size.h);
        EXPECT_EQ(moved, whole) << size.w << " x " << size.h;
    }
}
