#include "controls/drawing/TextPlacement.h"

#include <gtest/gtest.h>

using Controls::inkCentredCellTop;
using Controls::inkFitsAt;
using Controls::LineInk;

// The sliders' digits at 0.55 and 96 DPI: a cell of 8 rows with 6 above the baseline, a "0" inking
// the 5 rows above it. DT_VCENTER's cell two rows up cuts its first row in a box of 5 and one row up
// leaves it whole in a box of 6; centred by its ink it fills the box of 5 and leaves a row below it
// in the box of 6.
TEST(TextPlacement, InkTooTightForTheCellIsCentredInItsBox)
{
    const LineInk digits{8, 6, 5, 0};
    EXPECT_FALSE(inkFitsAt(digits, -2, 5));
    EXPECT_TRUE(inkFitsAt(digits, -1, 5));
    EXPECT_TRUE(inkFitsAt(digits, -1, 6));
    EXPECT_FALSE(inkFitsAt(digits, 1, 6));  // its last row below the box
    EXPECT_EQ(inkCentredCellTop(digits, 5), -1);
    EXPECT_EQ(inkCentredCellTop(digits, 6), -1);
    EXPECT_EQ(inkCentredCellTop(digits, 7), 0);
    // A descender's rows count: "g" inking 4 above and 2 below fills a box of 6 to both edges.
    const LineInk descender{8, 6, 4, 2};
    EXPECT_EQ(inkCentredCellTop(descender, 6), -2);
    EXPECT_TRUE(inkFitsAt(descender, -2, 6));
    // Wherever the box can hold the ink, the centred cell holds it whole.
    for (int cell = 4; cell <= 40; ++cell)
        for (int ascent = cell / 2; ascent < cell; ++ascent)
            for (int above = 1; above <= ascent; ++above)
                for (int below = 0; below <= cell - ascent; ++below)
                    for (int box = above + below; box <= cell; ++box) {
                        const LineInk ink{cell, ascent, above, below};
                        const int top = inkCentredCellTop(ink, box);
                        ASSERT_TRUE(inkFitsAt(ink, top, box))
                            << cell << " " << ascent << " " << above << " " << below << " in " << box;
                        // The spare rows split evenly, the odd one below.
                        const int rowsAbove = top + ascent - above, rowsBelow = box - (top + ascent + below);
                        ASSERT_TRUE(rowsBelow == rowsAbove || rowsBelow == rowsAbove + 1);
                    }
}

// The waveform picker's letter and digit at 0.8 and 96 DPI: an "A" of 6 columns centred in a room
// of 8, a "1" of 3 in the next room of 7, 2 columns apart; spread within their rooms they keep 3.
TEST(TextPlacement, TextsSideBySideSpreadWithinTheirRoomsToTheirGap)
{
    using Controls::spreadApart;
    EXPECT_EQ(Controls::textGapFor(5), 3);
    EXPECT_EQ(Controls::textGapFor(20), 4);
    struct Case
    {
        Controls::ColumnSpan firstInk, firstRoom, secondInk, secondRoom;
        int gap, left, right;
    };
    for (const Case& c : {
             Case{{2, 8}, {1, 9}, {10, 13}, {9, 16}, 3, 1, 0},    // one column, from the first
             Case{{2, 8}, {1, 9}, {9, 12}, {9, 16}, 3, 1, 1},     // two: one each
             Case{{1, 8}, {1, 9}, {9, 12}, {9, 16}, 3, 0, 2},     // the first cannot move
             Case{{2, 6}, {1, 6}, {6, 9}, {6, 10}, 3, 1, 1},      // the rooms run out a column short
             Case{{3, 8}, {1, 12}, {15, 18}, {12, 21}, 3, 0, 0},  // apart already: nothing moves
         }) {
        const Controls::Spread s = spreadApart(c.firstInk, c.firstRoom, c.secondInk, c.secondRoom, c.gap);
        EXPECT_EQ(s.left, c.left) << c.firstInk.begin << " " << c.secondInk.begin;
        EXPECT_EQ(s.right, c.right) << c.firstInk.begin << " " << c.secondInk.begin;
    }
}

// The part level's "0.0dB" at 0.9 and 96 DPI inks 27 columns, a column left of its room of 27 where
// DrawText centres its advance of 28: centred by its ink it fills the room.
TEST(TextPlacement, InkOverAnEdgeOfABoxThatHoldsItMovesInside)
{
    struct Case
    {
        Controls::ColumnSpan ink, box;
        bool bCentred;
        int shift;
    };
    for (const Case& c : {
             Case{{-1, 26}, {0, 27}, true, 1},   // the room's width: it fills it
             Case{{-2, 5}, {0, 10}, true, 3},    // centred, the odd column left
             Case{{2, 8}, {0, 10}, true, 0},     // inside already
             Case{{-1, 27}, {0, 27}, true, 0},   // wider than the room: left as drawn
             Case{{-1, 5}, {0, 10}, false, 1},   // left-aligned: only as far as it must
             Case{{6, 11}, {0, 10}, false, -1},  // right-aligned
         })
        EXPECT_EQ(Controls::inkShiftInside(c.ink, c.box, c.bCentred), c.shift) << c.ink.begin << " " << c.box.end;
}
