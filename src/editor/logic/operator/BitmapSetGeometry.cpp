/*
 * Derives the five bars from the icon's size alone: the widths follow from the spacing, the tops
 * and the common length from elevenths of the height.
 */
#include "editor/logic/operator/BitmapSetGeometry.h"

#include "controls/drawing/ScaleMaths.h"

namespace Editor {

BitmapSetGeometry bitmapSetGeometry(int width, int height)
{
    using Controls::roundHalfAway;
    BitmapSetGeometry g;
    g.spacing = static_cast<int>(static_cast<float>(width - 4) * 0.25f);
    g.thinWidth = static_cast<float>(roundHalfAway(static_cast<float>(g.spacing) * 0.25f));
    g.emphasisWidth = roundHalfAway(g.thinWidth * 1.5f);
    // Centres the four spacings: width 24 gives spacing 5 and firstX 2, so the bars stand at 2, 7,
    // 12, 17 and 22.
    g.firstX = (width - 4 * g.spacing) / 2;
    const float h = static_cast<float>(height);
    const int s3 = roundHalfAway(3.0f * h / 11.0f);
    const int s1 = roundHalfAway(h / 11.0f);
    const int s5 = roundHalfAway(5.0f * h / 11.0f);
    g.tops = {s3, s1, s3, s5, s3};
    // Measured from the lowest top, s5, so that bar ends exactly at height.
    g.barLength = height - s5;
    return g;
}

}  // namespace Editor
