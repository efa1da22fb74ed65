#pragma once

#include "controls/lists/ListModel.h"

#include <cstdint>

namespace Controls {

// A list's view of its model's rows at one moment: leading extra rows, items, trailing extra
// rows, numbered 0 .. total() - 1 from the top. Lists take a fresh snapshot whenever they use a
// row, so a model that lost rows since the last paint (a scan thread removed them) never yields a
// stale index: a row outside the current total has no item.
struct ListRows
{
    int leading = 0;
    int items = 0;
    int trailing = 0;

    static ListRows of(ListModel& model, std::uint64_t key);

    int total() const { return leading + items + trailing; }
    bool contains(int row) const { return row >= 0 && row < total(); }
    bool isLeading(int row) const { return row >= 0 && row < leading; }
    bool isItem(int row) const { return row >= leading && row < leading + items; }
    bool isTrailing(int row) const { return row >= leading + items && row < total(); }
    // The index the model takes for the row: -leading .. -1 for leading rows, the item index for
    // items, 0 .. trailing - 1 for trailing rows.
    int modelIndex(int row) const { return isTrailing(row) ? row - leading - items : row - leading; }
    // The row's item (extra or not), or null for a row outside the list.
    ListItem* rowItem(ListModel& model, std::uint64_t key, int row) const;
};

// The width of the number column in digits: 1 below 10 items, 2 below 100, else 3.
constexpr int numberColumnDigits(int items)
{
    return items < 10 ? 1 : items < 100 ? 2 : 3;
}

// Where a drop-down list shows its rows around the anchored row: at most rowsEachSide rows above
// and below it (all rows when rowsEachSide <= 0), and no more than fit between the anchor and the
// screen's edges (maxAbove, maxBelow; negative = no limit).
struct PopupSpan
{
    int anchorRow = 0;
    int above = 0;
    int below = 0;
    int first() const { return anchorRow - above; }
    int last() const { return anchorRow + below; }
};
PopupSpan popupSpan(int total, int anchorRow, int rowsEachSide, int maxAbove = -1, int maxBelow = -1);

// The rows a wheel turn moves a drop-down list's hot and anchored rows by: step rows (negative
// up), limited so that neither row leaves the list, and grown past disabled items in the turn's
// direction; 0 when no enabled target is within reach. enabled(row) answers for item rows;
// extra rows are always accepted.
template <typename Enabled>
int popupWheelMove(const ListRows& rows, int hotRow, int anchorRow, int step, Enabled&& enabled)
{
    const int total = rows.total();
    const int limit = step > 0 ? total - (hotRow > anchorRow ? hotRow : anchorRow) - 1
                               : (hotRow < anchorRow ? hotRow : anchorRow);
    if (limit <= 0 || step == 0)
        return 0;
    const int direction = step > 0 ? 1 : -1;
    int move = step * direction > limit ? limit * direction : step;
    for (;;) {
        const int target = hotRow + move;
        if (!rows.isItem(target) || enabled(target))
            return rows.contains(target) ? move : 0;
        if (move * direction >= limit)
            return 0;
        move += direction;
    }
}

}  // namespace Controls
