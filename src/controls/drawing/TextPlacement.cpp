/*
 * Places a line of text by the rows and columns its glyphs ink instead of by its font's cell. The
 * functions keep no state: a caller measures the ink, asks for a cell top, a gap or a shift, and
 * draws by the answer.
 */
#include "controls/drawing/TextPlacement.h"

#include <algorithm>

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

int textGapFor(int inkHeight)
{
    return std::max(3, inkHeight / 5);
}

int inkShiftInside(ColumnSpan ink, ColumnSpan box, bool bCentred)
{
    const int inkWidth = ink.end - ink.begin;
    if (inkWidth > box.end - box.begin || (ink.begin >= box.begin && ink.end <= box.end))
        return 0;
    if (bCentred)
        return box.begin + (box.end - box.begin - inkWidth) / 2 - ink.begin;
    return ink.begin < box.begin ? box.begin - ink.begin : box.end - ink.end;
}

Spread spreadApart(ColumnSpan firstInk, ColumnSpan firstRoom, ColumnSpan secondInk, ColumnSpan secondRoom,
                   int gap)
{
    const int shortfall = gap - (secondInk.begin - firstInk.end);
    if (shortfall <= 0)
        return {};
    const int firstSlack = std::max(0, firstInk.begin - firstRoom.begin);
    const int secondSlack = std::max(0, secondRoom.end - secondInk.end);
    Spread s;
    s.left = std::min(firstSlack, (shortfall + 1) / 2);
    s.right = std::min(secondSlack, shortfall - s.left);
    // Gives the first text what the second had no room for: with a shortfall of 5 and one free
    // column on the right, left starts at 3, right gets 1, and left then grows to 4 if its slack
    // allows.
    s.left = std::min(firstSlack, shortfall - s.right);
    return s;
}

}  // namespace Controls
