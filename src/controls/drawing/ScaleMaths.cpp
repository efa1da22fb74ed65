#include "controls/drawing/ScaleMaths.h"

#include "Parameters/GuiServices.h"

#include <algorithm>
#include <cmath>

namespace Controls {

bool stepScaleFactor(int direction)
{
    const float before = getScaleFactor();
    // A factor on the steps' grid lands on the grid's own value, k / 20, as the settings file
    // writes and reads it: float sums would drift a little further at every step (twenty steps up
    // from 1 gave 1.999999), and a layout that rounds a half pixel would follow the drift. A
    // factor off the grid (a corner drag's) keeps its offset.
    const float perUnit = static_cast<float>(s_scaleStepsPerUnit);
    const float stepped = before + (direction > 0 ? 1.0f : -1.0f) / perUnit;
    const float steps = std::round(stepped * perUnit);
    const bool bOnGrid = std::fabs(stepped * perUnit - steps) < 1e-3f;
    const float after = setScaleFactor(bOnGrid ? steps / perUnit : stepped);
    return after != before;
}

int scaleInt(int n)
{
    return roundHalfAway(static_cast<float>(n) * getScaleFactor());
}

int pointsToPixelsAt(float dpiY, int tenthsOfPoint)
{
    return roundHalfAway(static_cast<float>(tenthsOfPoint) * dpiY / 720.0f * getScaleFactor());
}

int pixelsToPointsAt(float dpiY, int pixels)
{
    return roundHalfAway(static_cast<float>(pixels) / dpiY * 720.0f);
}

int fontPixelsAt(float dpiY, int tenthsOfPoint)
{
    constexpr float wholePixelAllowance = 0.1f;
    return static_cast<int>(
        std::floor(static_cast<float>(tenthsOfPoint) * dpiY / 720.0f + wholePixelAllowance));
}

int textRoomAt(int designRoom, float scale, int fontPixels, int designFontPixels)
{
    const int scaled = roundHalfAway(static_cast<float>(designRoom) * scale);
    if (designRoom <= 0 || fontPixels <= 0 || designFontPixels <= 0)
        return scaled;
    const int followingTheFont = (designRoom * fontPixels + designFontPixels - 1) / designFontPixels;
    return std::max(scaled, followingTheFont);
}

}  // namespace Controls
