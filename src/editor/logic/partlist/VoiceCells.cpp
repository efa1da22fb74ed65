/*
 * Lays out the voice cells as a chain, each placed from the one before it, then derives block
 * frames from the finished cells and edge colours from a background pixel. Frames rely on the
 * order layoutVoiceCells gives, sixteen cells to a row.
 */
#include "editor/logic/partlist/VoiceCells.h"

#include <algorithm>

namespace Editor {

namespace {

constexpr int s_columns = 16;
constexpr int s_groupColumns = 4;
constexpr int s_rows = 4;

std::uint32_t scaleChannels(std::uint32_t c, int numerator, int denominator)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float channel = static_cast<float>((c >> shift) & 0xFFu);
        // Multiplying before dividing keeps the proportion; adding 0.5 makes the cast round to
        // nearest.
        const float scaled = channel * static_cast<float>(numerator) / static_cast<float>(denominator) + 0.5f;
        out |= static_cast<std::uint32_t>(std::clamp(static_cast<int>(scaled), 0, 255)) << shift;
    }
    return out;
}

int largestChannel(std::uint32_t c)
{
    return static_cast<int>(std::max({c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu}));
}

}  // namespace

std::vector<PixelRect> layoutVoiceCells(int count, int width, int height, int m, int uw, int uh)
{
    std::vector<PixelRect> cells(static_cast<std::size_t>(std::max(0, count)));
    if (cells.empty())
        return cells;
    // Two outer margins and three group gaps take 8m + 3uw, and 12 single pixels part the columns
    // inside groups: 87 wide with m = uw = 1 leaves 64, so 4 per cell.
    const int w = std::max(0, (width - 8 * m - 3 * uw - 12) / s_columns);
    const int h = std::max(0, (height - 2 * m - 3) / s_rows);
    cells[0] = {m, m, m + w, m + h};
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        const PixelRect& prev = cells[i];
        const int next = static_cast<int>(i) + 1;
        PixelRect cell;
        if (next % s_columns == 0) {
            cell.left = m;
            cell.top = (next / s_columns) % s_rows != 0 ? prev.bottom + 1 : prev.bottom + 2 * m + uh;
        } else {
            cell.top = prev.top;
            cell.left = next % s_groupColumns != 0 ? prev.right + 1 : prev.right + uw + 2 * m;
        }
        cell.right = cell.left + w;
        cell.bottom = cell.top + h;
        cells[i + 1] = cell;
    }
    return cells;
}

PixelRect voiceBlockFrame(const std::vector<PixelRect>& cells, int block, int m)
{
    const int count = static_cast<int>(cells.size());
    const int first = block * s_groupColumns;
    if (count == 0 || first >= count)
        return {};
    int last = first + s_groupColumns - 1 + (s_rows - 1) * s_columns;
    // Steps up a row at a time until the corner cell exists: with 20 cells, block 0 goes 51, 35,
    // 19.
    while (last >= count)
        last -= s_columns;
    // Even the first row is short: 6 cells end block 1 at cell 5.
    if (last < first)
        last = std::min(count, first + s_groupColumns) - 1;
    const PixelRect& a = cells[static_cast<std::size_t>(first)];
    const PixelRect& b = cells[static_cast<std::size_t>(last)];
    return {a.left - m, a.top - m, std::max(a.right, b.right) + m, std::max(a.bottom, b.bottom) + m};
}

std::uint32_t voiceFrameDark(std::uint32_t a)
{
    const int t = largestChannel(a);
    return t < 26 ? 0u : scaleChannels(a, t - 25, t);
}

std::uint32_t voiceFrameLight(std::uint32_t b)
{
    const int t = largestChannel(b);
    // Black has no proportions to scale and would divide by zero. A largest channel of 250 rises
    // by 5 only.
    return t == 0 ? 0u : scaleChannels(b, t + std::min(26, 255 - t), t);
}

}  // namespace Editor
