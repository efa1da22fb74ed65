/*
 * Checks the arithmetic that lists and their popups do on row numbers, with FakeListModel as the
 * source. ListRows::of reads the model's counts, after which a row number is turned into the
 * model's own index and the item fetched through it. The popup functions work on such rows or on
 * plain counts. The last test covers the number column's width and the selection colours.
 */
#include "controls/lists/ListRows.h"
#include "FakeListModel.h"
#include "controls/colour/ColourMaths.h"

#include <gtest/gtest.h>

using Controls::ListRows;

TEST(ListRows, RowsMapToExtraRowsAndItemsWithTheModelsIndexes)
{
    FakeListModel model;
    model.leading = FakeListModel::named({"Up", "Root"});
    model.items = FakeListModel::named({"A", "B", "C"});
    model.trailing = FakeListModel::named({"New"});
    const ListRows rows = ListRows::of(model, 0);
    EXPECT_EQ(rows.total(), 6);
    struct Case
    {
        int row;
        int modelIndex;
        const char* text;
    };
    // Rows 2 and 5 both have model index 0, one an item and the other a trailing row, so the index
    // alone does not identify a row.
    for (const Case& c :
         {Case{0, -2, "Up"}, Case{1, -1, "Root"}, Case{2, 0, "A"}, Case{4, 2, "C"}, Case{5, 0, "New"}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(rows.modelIndex(c.row), c.modelIndex);
        Controls::ListItem* item = rows.rowItem(model, 0, c.row);
        ASSERT_NE(item, nullptr);
        // The text has to be read before the next rowItem call, which re-points the same object.
        EXPECT_EQ(item->text(0), c.text);
    }
    EXPECT_EQ(rows.rowItem(model, 0, -1), nullptr);
    EXPECT_EQ(rows.rowItem(model, 0, 6), nullptr);

    // Without extra rows row r is item r.
    FakeListModel plain;
    plain.items = FakeListModel::named({"X", "Y"});
    const ListRows p = ListRows::of(plain, 0);
    EXPECT_EQ(p.leading, 0);
    EXPECT_EQ(p.modelIndex(1), 1);
    EXPECT_EQ(p.rowItem(plain, 0, 1)->text(0), "Y");
}

TEST(ListRows, ItemsAreFlyweightsAndASnapshotNeverReachesRemovedRows)
{
    FakeListModel model;
    model.items = FakeListModel::named({"A", "B", "C"});
    ListRows rows = ListRows::of(model, 0);
    Controls::ListItem* a = rows.rowItem(model, 0, 0);
    // Called only for its effect on the shared item, so the result is dropped.
    rows.rowItem(model, 0, 1);
    EXPECT_EQ(a->text(0), "B");  // the pointer now describes the row read last

    model.replaceItems(FakeListModel::named({"A"}), Controls::listContentsChanged, false);
    // The counts have to be read again after a replacement; here they drop from three items to
    // one.
    rows = ListRows::of(model, 0);
    EXPECT_EQ(rows.total(), 1);
    EXPECT_FALSE(rows.contains(2));
    EXPECT_EQ(rows.rowItem(model, 0, 2), nullptr);
}

TEST(ListRows, PopupSpanKeepsTheAnchoredRowAndLimitsEachSide)
{
    struct Case
    {
        int total, anchor, eachSide, maxAbove, maxBelow;
        int first, last;
    };
    // An eachSide of 0 and a maximum of -1 set no limit. In the fourth case anchor 10 with 4 above
    // and 2 below gives rows 6 to 12.
    for (const Case& c : {
             Case{20, 0, 3, -1, -1, 0, 3},     // first row at the anchor
             Case{20, 19, 3, -1, -1, 16, 19},  // last row at the anchor
             Case{5, 2, 0, -1, -1, 0, 4},      // every row
             Case{20, 10, 0, 4, 2, 6, 12},     // as many as fit on the screen
             Case{1, 0, 3, -1, -1, 0, 0},
         }) {
        SCOPED_TRACE(c.total * 100 + c.anchor);
        const Controls::PopupSpan span =
            Controls::popupSpan(c.total, c.anchor, c.eachSide, c.maxAbove, c.maxBelow);
        EXPECT_EQ(span.first(), c.first);
        EXPECT_EQ(span.last(), c.last);
    }
}

TEST(ListRows, TheWheelSkipsDisabledItemsButNeverLeavesTheList)
{
    FakeListModel model;
    model.leading = FakeListModel::named({"Up"});
    model.items = FakeListModel::numbered(5);
    // The leading row shifts the items by one, so disabled items 1 and 4 are rows 2 and 5.
    model.items[1].enabled = false;
    model.items[4].enabled = false;
    const ListRows rows = ListRows::of(model, 0);
    // Dereferences the item unchecked, so popupWheelMove may ask only about rows inside the list.
    auto enabled = [&](int row) { return rows.rowItem(model, 0, row)->isEnabled(); };
    // The result is a distance, not a row: from row 1 past disabled row 2 to row 3 is 2.
    EXPECT_EQ(Controls::popupWheelMove(rows, 1, 1, 1, enabled), 2);    // over disabled item 1
    EXPECT_EQ(Controls::popupWheelMove(rows, 4, 4, 1, enabled), 0);    // only a disabled item below
    EXPECT_EQ(Controls::popupWheelMove(rows, 1, 1, -1, enabled), -1);  // the leading row, enabled or not
    EXPECT_EQ(Controls::popupWheelMove(rows, 0, 0, -1, enabled), 0);
    EXPECT_EQ(Controls::popupWheelMove(rows, 1, 1, 3, enabled), 3);
    EXPECT_EQ(Controls::popupWheelMove(rows, 3, 3, 3, enabled), 0);   // limited to 2 rows, which are disabled
    EXPECT_EQ(Controls::popupWheelMove(rows, 3, 0, -3, enabled), 0);  // the anchor is already at the top
}

TEST(ListRows, NumberColumnAndSelectionColours)
{
    EXPECT_EQ(Controls::numberColumnDigits(9), 1);
    EXPECT_EQ(Controls::numberColumnDigits(10), 2);
    EXPECT_EQ(Controls::numberColumnDigits(99), 2);
    EXPECT_EQ(Controls::numberColumnDigits(100), 3);
    // The item list's selection colour without focus and its cursor colour.
    EXPECT_EQ(adjustColourSaturation(0xBD2A17, -0.3f), 0xBD5649u);
    // Starts from the previous result, so the reduction is applied twice. Red stays at 189 while
    // the lowest channel's distance from it shrinks to 0.7 each time: 166, 116, 81.
    EXPECT_EQ(adjustColourSaturation(0xBD5649, -0.3f), 0xBD756Cu);
}
