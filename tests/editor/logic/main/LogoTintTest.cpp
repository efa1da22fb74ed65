#include "editor/logic/main/LogoTint.h"

#include <gtest/gtest.h>

TEST(LogoTint, ChannelsScaleByTheTintAndTransparentPixelsStay)
{
    std::uint32_t pixels[] = {0xFFFFFFFFu, 0x80402010u, 0x00FFFFFFu, 0x01000000u};
    const std::uint32_t tint[] = {0x00FFFFFFu, 0x00800000u, 0x00808080u, 0x00FFFFFFu};
    Editor::tintLogoPixels(pixels, tint, 4);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);  // 255 under 255 keeps 255, no wrap at c + 1 = 256
    EXPECT_EQ(pixels[1], 0x80200000u);  // (0x40 + 1) x 0x80 >> 8 = 0x20; a zero tint clears
    EXPECT_EQ(pixels[2], 0x00FFFFFFu);  // alpha 0: untouched
    EXPECT_EQ(pixels[3], 0x01000000u);  // black under white: (0 + 1) x 255 >> 8 = 0
}

TEST(LogoTint, TheGradientTurnsAtSevenTenths)
{
    EXPECT_EQ(Editor::logoTintSplit(151), 106);  // 105.7
    EXPECT_EQ(Editor::logoTintSplit(15), 11);    // 10.5 rounds away from zero
    EXPECT_EQ(Editor::logoTintSplit(0), 0);
}
