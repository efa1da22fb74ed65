/*
 * Pure integer results for the part list: cell sizes round down, so an odd panel width or height
 * leaves its last pixel uncovered.
 */
#include "editor/logic/partlist/PartRowLayout.h"

#include "controls/drawing/ScaleMaths.h"

namespace Editor {

int partRowMeterRight(int clientWidth, float scaleX)
{
    return Controls::roundHalfAway(static_cast<float>(clientWidth) / scaleX) - 3;
}

PixelRect partListCell(int index, int width, int height)
{
    const int w = width / 2;
    const int h = height / 2;
    const int left = w * (index / 2);
    const int top = h * (index % 2);
    return {left, top, left + w, top + h};
}

}  // namespace Editor
