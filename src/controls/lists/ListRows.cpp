/*
 * Turns a model's counts into row ranges, finds the item behind a row, and works out how many rows
 * a drop-down shows on each side of its anchored row; negative counts from the model are taken as
 * 0.
 */
#include "controls/lists/ListRows.h"

#include <algorithm>

namespace Controls {

ListRows ListRows::of(ListModel& model, std::uint64_t key)
{
    const ExtraRowCounts extra = model.extraRows(key);
    ListRows rows;
    rows.leading = std::max(extra.leading, 0);
    rows.trailing = std::max(extra.trailing, 0);
    rows.items = std::max(model.itemCount(key, false), 0);
    return rows;
}

ListItem* ListRows::rowItem(ListModel& model, std::uint64_t key, int row) const
{
    if (isItem(row))
        return model.item(key, row - leading);
    if (isLeading(row) || isTrailing(row))
        return model.extraRow(key, modelIndex(row));
    return nullptr;
}

// With total 20, anchorRow 5 and rowsEachSide 8, above stays 5 and below drops from 14 to 8, so
// rows 0 to 13 show.
PopupSpan popupSpan(int total, int anchorRow, int rowsEachSide, int maxAbove, int maxBelow)
{
    PopupSpan span;
    span.anchorRow = anchorRow;
    span.above = std::max(anchorRow, 0);
    span.below = std::max(total - anchorRow - 1, 0);
    if (rowsEachSide > 0) {
        span.above = std::min(span.above, rowsEachSide);
        span.below = std::min(span.below, rowsEachSide);
    }
    if (maxAbove >= 0)
        span.above = std::min(span.above, maxAbove);
    if (maxBelow >= 0)
        span.below = std::min(span.below, maxBelow);
    return span;
}

}  // namespace Controls
