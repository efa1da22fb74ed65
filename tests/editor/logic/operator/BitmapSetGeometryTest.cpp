#include "editor/logic/operator/BitmapSetGeometry.h"

#include <gtest/gtest.h>

using Editor::bitmapSetGeometry;

TEST(BitmapSetGeometry, BarsOfTheOperatorWindowsSetAtScaleOne)
{
    const Editor::BitmapSetGeometry g = bitmapSetGeometry(21, 11);
    EXPECT_EQ(g.spacing, 4);
    EXPECT_FLOAT_EQ(g.thinWidth, 1.0f);
    EXPECT_EQ(g.emphasisWidth, 2);  // 1.5 rounds away from zero
    EXPECT_EQ(g.firstX, 2);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(g.barX(k), 2 + 4 * k);
    EXPECT_EQ(g.tops, (std::array<int, 5>{3, 1, 3, 5, 3}));
    EXPECT_EQ(g.barLength, 6);
}

TEST(BitmapSetGeometry, LargerAndTinyIcons)
{
    // The main window's set at scale 2: 22 x 15 less 4 each way.
    const Editor::BitmapSetGeometry big = bitmapSetGeometry(40, 26);
    EXPECT_EQ(big.spacing, 9);
    EXPECT_FLOAT_EQ(big.thinWidth, 2.0f);
    EXPECT_EQ(big.emphasisWidth, 3);
    EXPECT_EQ(big.firstX, 2);
    EXPECT_EQ(big.tops, (std::array<int, 5>{7, 2, 7, 12, 7}));
    EXPECT_EQ(big.barLength, 14);
    // Below 8 pixels the bars crowd together but every number stays usable.
    const Editor::BitmapSetGeometry tiny = bitmapSetGeometry(6, 4);
    EXPECT_EQ(tiny.spacing, 0);
    EXPECT_EQ(tiny.firstX, 3);
    EXPECT_GE(tiny.barLength, 1);
}
