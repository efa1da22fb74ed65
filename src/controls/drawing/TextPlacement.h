#pragma once

// Where one line of text goes up and down in a box lower than its font's cell, free of Windows so
// that it is tested natively; DrawingHelpers draws by it.
//
// A cell holds the accents' room above the capitals and the descenders' below the baseline, so a
// box lower than the cell may still hold a text's ink (a "0" of 5 rows in a box of 5 at 0.55,
// where the font's cell is 8): centring the whole cell, as DT_VCENTER does, rounds it a row too
// high or too low and cuts the ink's first or last row.
namespace Controls {

// A line's ink against its cell: the cell's height and ascent (rows above the baseline), and the
// rows the text's glyphs ink above and below the baseline.
struct LineInk
{
    int cellHeight = 0, ascent = 0;
    int above = 0, below = 0;
};

// Whether the ink lies inside a box of boxHeight rows when the cell's top is cellTop rows below the
// box's top.
bool inkFitsAt(const LineInk& ink, int cellTop, int boxHeight);
// The cell's top, in rows below the box's top, that centres the ink in the box (the odd row below
// it); the ink's own rows are boxHeight or fewer.
int inkCentredCellTop(const LineInk& ink, int boxHeight);

// Texts side by side in one control keep their inks this far apart, or a fifth of the lower one's
// ink height where that is more: closer, two glyphs read as one.
int textGapFor(int inkHeight);

// A run of columns, begin included, end not.
struct ColumnSpan
{
    int begin = 0, end = 0;
};
// How far a line's ink moves across its box (negative left) to lie inside it where the pen DrawText
// aligns left, centred or right leaves it over an edge: a glyph's ink may reach past its advance,
// and a text a column wider than its box by advance may still ink no wider than the box ("0.0dB"
// in a room of 27 at 0.9 and 96 DPI). A centred ink is centred, the odd column on the left;
// another moves only as far as it must. 0 where the ink lies inside or is wider than the box.
int inkShiftInside(ColumnSpan ink, ColumnSpan box, bool bCentred);

// Two texts side by side, each centred in a room of its own: how far the first moves left and the
// second right (both at least 0) so that their inks lie `gap` columns apart where centring left
// them closer, each ink staying inside its room; the shortfall is shared, the odd column taken
// from the first. Where the rooms cannot hold the gap they move as far as they can.
struct Spread
{
    int left = 0, right = 0;
};
Spread spreadApart(ColumnSpan firstInk, ColumnSpan firstRoom, ColumnSpan secondInk, ColumnSpan secondRoom,
                   int gap);

}  // namespace Controls
