#include "controls/drawing/ScaleMaths.h"

#include "Parameters/GuiServices.h"

namespace Controls {

bool stepScaleFactor(int direction)
{
    const float before = getScaleFactor();
    const float after = setScaleFactor(before + (direction > 0 ? 0.05f : -0.05f));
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

}  // namespace Controls
