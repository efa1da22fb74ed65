#pragma once

#include <cstdint>
#include <span>

// The arithmetic of the loop bar under an envelope graph: which of its two markers a press takes
// and where a marker may go. Boundary k (0..6) is the end of stage k of the envelope (1 delay,
// 2 attack, 3 decay 1, 4 decay 2, 5 sustain, 6 release; 0 its start); the loop runs from the start
// boundary to the end boundary. Portable, so it is tested natively.
namespace Editor {

constexpr int s_loopBoundaryCount = 7;

enum class LoopMarker : std::int8_t
{
    None = -1,
    Start = 0,
    End = 1,
};

// The marker a press at x takes: the end marker only when strictly nearer than the start marker,
// so markers lying on one another give the start marker.
LoopMarker pickLoopMarker(int x, int startX, int endX);

// The boundary the marker moves to for a pointer at x, or -1 when it stays. The start marker goes
// to boundaries 0, 1, 2, 3 or 5 below the end boundary, the end marker to boundaries 6, 4, 3 or 2
// above the start boundary (a loop never ends inside the sustain or the delay, nor starts at the
// end of the decay 2). The nearest of them wins when it lies closer than a quarter of the bar's
// width; on equal distance the one met first (the start marker's walk runs upwards from 0, the end
// marker's downwards from 6). boundaryX holds the x of every boundary.
int loopMarkerTarget(LoopMarker marker, int x, std::span<const int, s_loopBoundaryCount> boundaryX, int start,
                     int end, int barWidth);

// The opacity (0..255) of pixel (column, row) of a marker image width x height: brightest at the
// middle column, 60 percent at the outer columns, and 40 percent of that in the first and last
// rows, so that the marker reads as a rounded bar.
std::uint8_t loopMarkerAlpha(int column, int row, int width, int height);

}  // namespace Editor
