/*
 * Checks the envelope panel's fixed table of children and the look of its background: the colour
 * position of labels and the coverage of each pixel along the rounded outline. The table is in
 * unscaled pixels, while the coverage works from the real width and height. The corner squares and
 * the coverage must agree, since a partly covered pixel outside the squares would be missed by
 * code that treats only those squares.
 */
#include "editor/logic/envelope/EnvelopePanelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace Editor;

TEST(EnvelopePanelLayout, TheChildrenLieInsideThePanelWithTheGraphLast)
{
    int labels = 0;
    for (const EnvPanelChild& c : s_envPanelChildren) {
        EXPECT_GE(c.rect.left, 0);
        EXPECT_GE(c.rect.top, 0);
        EXPECT_LE(c.rect.right, s_envPanelWidth);
        EXPECT_LE(c.rect.bottom, s_envPanelHeight);
        EXPECT_LT(c.rect.left, c.rect.right);
        EXPECT_LT(c.rect.top, c.rect.bottom);
        // Only plain labels are counted; stage and bold labels carry text too but stay out of
        // s_envPanelLabelCount.
        if (c.part == EnvPanelPart::Label)
            ++labels;
        // Labels carry their text, controls none.
        const bool isLabel = c.part == EnvPanelPart::Label || c.part == EnvPanelPart::StageLabel ||
                             c.part == EnvPanelPart::BoldLabel;
        EXPECT_EQ(c.text != nullptr, isLabel);
    }
    EXPECT_EQ(labels, s_envPanelLabelCount);
    EXPECT_EQ(s_envPanelChildren.back().part, EnvPanelPart::Graph);
    EXPECT_EQ(s_envPanelChildren.back().rect, (PixelRect{0, 0, 243, 91}));
    EXPECT_EQ(s_envPanelChildren.back().id, 10);
}

TEST(EnvelopePanelLayout, LabelsShadeDownThePanel)
{
    EXPECT_FLOAT_EQ(envLabelColourPosition(0, 131), 0.0f);
    EXPECT_FLOAT_EQ(envLabelColourPosition(131, 131), 1.0f);
    EXPECT_FLOAT_EQ(envLabelColourPosition(200, 131), 1.0f);
    // The position is the height down the panel as a fraction: 115 / 131 = 0.878. Past the bottom
    // it stays at 1.
    EXPECT_NEAR(envLabelColourPosition(115, 131), 0.878f, 1e-3f);
    EXPECT_FLOAT_EQ(envLabelColourPosition(10, 0), 0.0f);  // a panel of no height
}

TEST(EnvelopePanelLayout, ThreeCornersAreRoundedAndTheTopLeftIsSquare)
{
    const int w = 312, h = 131;
    struct Case
    {
        int x, y;
        float low, high;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},      // square corner
        {w - 1, 0, 0.0f, 0.2f},  // the rounded corners leave their outermost pixel almost bare
        {w - 1, h - 1, 0.0f, 0.2f}, {0, h - 1, 0.0f, 0.2f}, {w - 4, 0, 0.9f, 1.0f},  // one radius in, the
                                                                                     // edge is whole again
        {w - 1, 5, 1.0f, 1.0f},     {150, 60, 1.0f, 1.0f},  {w, 10, 0.0f, 0.0f},    {-1, 10, 0.0f, 0.0f},
    };
    // Ranges stand in for exact values at the corners, where the coverage is fractional. Points
    // outside the panel must give exactly 0.
    for (const Case& c : cases) {
        const float a = envPanelCoverage(c.x, c.y, w, h);
        EXPECT_GE(a, c.low) << c.x << "," << c.y;
        EXPECT_LE(a, c.high) << c.x << "," << c.y;
    }
}

TEST(EnvelopePanelLayout, EveryPixelCoveredInPartLiesInARoundedCornerSquare)
{
    // The larger sizes are the panel at 1.5 and 2.5 times, with 196.5 and 327.5 rounded up.
    for (const auto& [w, h] : {std::pair{312, 131}, std::pair{468, 197}, std::pair{780, 328}}) {
        const std::array<PixelRect, 3> corners = envPanelRoundedCorners(w, h);
        int partial = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixels with no coverage at all count here as well, not just the blended ones.
                if (envPanelCoverage(x, y, w, h) >= 1.0f)
                    continue;
                ++partial;
                EXPECT_TRUE(std::any_of(corners.begin(), corners.end(), [&](const PixelRect& r) {
                    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                })) << x << "," << y << " of " << w << "x" << h;
            }
        // Without this count the test would pass on a panel with no rounding at all.
        EXPECT_GT(partial, 3);
    }
}
