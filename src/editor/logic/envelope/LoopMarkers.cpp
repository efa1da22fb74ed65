/*
 * Decides which loop marker a click takes, which stage boundary a dragged marker snaps to, and how
 * opaque each pixel of a marker is. The snapping keeps the start boundary below the end boundary,
 * so a loop cannot become empty or reversed by it.
 */
#include "editor/logic/envelope/LoopMarkers.h"

#include <array>
#include <cstdlib>

namespace Editor {

namespace {

// The boundaries each marker may take, in the order they are tried.
constexpr std::array<int, 5> s_startCandidates = {0, 1, 2, 3, 5};
constexpr std::array<int, 4> s_endCandidates = {6, 4, 3, 2};

}  // namespace

LoopMarker pickLoopMarker(int x, int startX, int endX)
{
    return std::abs(x - endX) < std::abs(x - startX) ? LoopMarker::End : LoopMarker::Start;
}

int loopMarkerTarget(LoopMarker marker, int x, std::span<const int, s_loopBoundaryCount> boundaryX, int start,
                     int end, int barWidth)
{
    if (marker == LoopMarker::None)
        return -1;
    const bool bStart = marker == LoopMarker::Start;
    const std::span<const int> candidates =
        bStart ? std::span<const int>(s_startCandidates) : std::span<const int>(s_endCandidates);
    int best = barWidth / 4;
    int winner = -1;
    for (const int c : candidates) {
        // Start candidates ascend and end candidates descend, so the first one that reaches the
        // other marker rules out the rest: with end = 3, a start may take 0, 1 or 2.
        if (bStart ? c >= end : c <= start)
            break;
        const int distance = std::abs(boundaryX[static_cast<std::size_t>(c)] - x);
        // Only a boundary nearer than a quarter of the bar wins, otherwise the answer is -1; at
        // equal distance the earlier candidate stays.
        if (distance < best) {
            best = distance;
            winner = c;
        }
    }
    return winner;
}

std::uint8_t loopMarkerAlpha(int column, int row, int width, int height)
{
    const int half = width / 2;
    const float across =
        half > 0 ? std::abs(static_cast<float>(half - column) / static_cast<float>(half)) : 0.0f;
    // The fades multiply: the middle column is opaque, the left edge has about 0.6 * 255 = 153,
    // and its top pixel 0.24 * 255, cut to 61.
    const float rowFactor = row == 0 || row == height - 1 ? 0.4f : 1.0f;
    const float alpha = (1.0f - across * 0.4f) * rowFactor * 255.0f;
    return static_cast<std::uint8_t>(alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha);
}

}  // namespace Editor
