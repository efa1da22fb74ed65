#pragma once

namespace Editor {

// The bands of shade the library's lists draw, so that a long list can be read across: inside a
// bank every other ten rows from row 10 on; in a folder ten rows at a time from the first patch
// (after the folders and banks), the first ten shaded.
constexpr bool isShadedRow(bool bInBank, int firstPatchRow, int row)
{
    if (row < 0)
        return false;
    if (bInBank)
        return (row / 10) % 2 == 1;
    return firstPatchRow >= 0 && row >= firstPatchRow && ((row - firstPatchRow) / 10) % 2 == 0;
}

static_assert(!isShadedRow(true, -2, 9) && isShadedRow(true, -2, 10) && isShadedRow(true, -2, 19) &&
              !isShadedRow(true, -2, 20) && isShadedRow(true, -2, 30));
// Three folders, then twenty-five patches: rows 3-12 and 23-27 shaded.
static_assert(!isShadedRow(false, 3, 2) && isShadedRow(false, 3, 3) && isShadedRow(false, 3, 12) &&
              !isShadedRow(false, 3, 13) && !isShadedRow(false, 3, 22) && isShadedRow(false, 3, 23) &&
              isShadedRow(false, 3, 27));
static_assert(!isShadedRow(false, -1, 5));

// The first-patch-row cache of the models: to be computed, or none in this view.
constexpr int s_firstPatchRowUnknown = -2;
constexpr int s_noFirstPatchRow = -1;

// The leading rows of a view below the root: "go back", then the shown node's heading.
constexpr int s_goBackRow = -2;
constexpr int s_headingRow = -1;

}  // namespace Editor
