#include "controls/drawing/TextPlacement.h"

namespace Controls {

bool inkFitsAt(const LineInk& ink, int cellTop, int boxHeight)
{
    const int baseline = cellTop + ink.ascent;
    return baseline - ink.above >= 0 && baseline + ink.below <= boxHeight;
}

int inkCentredCellTop(const LineInk& ink, int boxHeight)
{
    const int rows = ink.above + ink.below;
    const int spare = boxHeight - rows;
    // Floor division: a spare row goes below the ink, as below a text without descenders.
    const int inkTop = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
    return inkTop + ink.above - ink.ascent;
}

}  // namespace Controls
