/*
 * Converts between stage times and levels and pixel positions in the envelope graph. The layout is
 * made first, and the other geometry steps measure with it. The points form a chain in which
 * points[s] starts stage s and points[s + 1] ends it, so a change to one stage shifts the later
 * ones. A pointer or wheel position is limited by the clamp functions, and stageEdit turns the
 * resulting points back into values.
 */
#include "editor/logic/envelope/EnvelopeGeometry.h"

#include "controls/drawing/ScaleMaths.h"

#include <algorithm>
#include <cmath>

namespace Editor {

EnvelopeLayout EnvelopeLayout::make(int width, int height, float sx, float sy, bool bModEnv)
{
    EnvelopeLayout l;
    l.barHeight = Controls::roundHalfAway(6.0f * sy);
    l.graphHeight = std::max(0, height - l.barHeight);
    l.scale = sx;
    l.minStageWidth = 2.0f * sx;
    l.hitRadius = 4.0f * sx;
    l.sustainWidth = 20.0f * sx;
    l.handleSize = Controls::roundHalfAway(5.0f * sx);
    l.originX = static_cast<float>(l.handleSize / 2) - 2.0f * sx + 1.0f;
    // What remains after the handle, the sustain width and five minimum widths is shared by five
    // timed stages: width 400 at scale 1 gives (400 - 5 - 20 - 10) / 5 = 73 pixels for a time of
    // 1.
    l.timeScale =
        (static_cast<float>(width) - static_cast<float>(l.handleSize) - 20.0f * sx - 5.0f * l.minStageWidth) /
        5.0f;
    const float h = static_cast<float>(l.graphHeight);
    l.topY = static_cast<float>(l.handleSize) * 0.5f + 1.0f;
    l.baseY = h - static_cast<float>(l.handleSize) * 0.5f - 1.0f;
    l.levelScale = l.baseY - l.topY;
    // The modulation envelope has its zero line halfway up; other envelopes have it on the last
    // pixel row.
    l.zeroY = bModEnv ? (l.baseY - l.topY) * 0.5f + l.topY : h - 1.0f;
    return l;
}

GraphPoint stageEndPoint(const EnvelopeLayout& layout, const StageValues& values, int stage, GraphPoint start)
{
    const auto s = static_cast<std::size_t>(stage);
    if (stage == s_sustainStage)
        return {start.x + layout.sustainWidth, start.y};
    return {start.x + layout.minStageWidth + values.time[s] * layout.timeScale,
            layout.baseY - values.level[s] * layout.levelScale};
}

void computePoints(const EnvelopeLayout& layout, const StageValues& values, int firstStage,
                   GraphPoints& points)
{
    points[1] = {layout.originX, layout.zeroY};
    // Starting later keeps the earlier points, so points[firstStage] must already be valid.
    for (int stage = std::max(firstStage, 1); stage <= s_stageCount; ++stage)
        points[static_cast<std::size_t>(stage + 1)] =
            stageEndPoint(layout, values, stage, points[static_cast<std::size_t>(stage)]);
    if (firstStage > 1)  // the delay ends at the release level
        points[2].y = layout.baseY - values.level[1] * layout.levelScale;
}

int hitTestHandle(const EnvelopeLayout& layout, const GraphPoints& points, GraphPoint pointer)
{
    int best = -1;
    float bestDistance = 0.0f;
    // Stage 5 is left out of the test. With the strict comparison below, handles at equal distance
    // go to the higher stage.
    for (int stage : {6, 4, 3, 2, 1}) {
        const GraphPoint& p = points[static_cast<std::size_t>(stage + 1)];
        const float dx = pointer.x - p.x;
        const float dy = pointer.y - p.y;
        // The hit area is a square, so at scale 1 an offset of 4 by 4 still hits although its
        // distance is about 5.7.
        if (std::fabs(dx) > layout.hitRadius || std::fabs(dy) > layout.hitRadius)
            continue;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || distance < bestDistance) {
            best = stage;
            bestDistance = distance;
        }
    }
    return best;
}

float clampStageX(const EnvelopeLayout& layout, const GraphPoints& points, int stage, float x)
{
    const float low = points[static_cast<std::size_t>(stage)].x + layout.minStageWidth;
    const float high = low + layout.timeScale;
    // The lower limit is applied last, so it wins if a narrow graph makes timeScale negative and
    // high falls below low.
    return std::max(low, std::min(x, high));
}

float clampStageY(const EnvelopeLayout& layout, const GraphPoints& points, int stage, float y)
{
    // The first stage's handle keeps its height and moves only sideways.
    if (stage == 1)
        return points[2].y;
    return std::max(layout.topY, std::min(y, layout.baseY));
}

StageEdit stageEdit(const EnvelopeLayout& layout, const GraphPoints& points, int stage)
{
    const GraphPoint& from = points[static_cast<std::size_t>(stage)];
    const GraphPoint& to = points[static_cast<std::size_t>(stage + 1)];
    StageEdit edit;
    // Inverts stageEndPoint: with a minimum width of 2 and a timeScale of 73, a stage 38.5 pixels
    // wide gives 0.5. A graph without room for times gives 0 instead of dividing.
    const float time =
        layout.timeScale > 0.0f ? (to.x - from.x - layout.minStageWidth) / layout.timeScale : 0.0f;
    edit.time = std::clamp(time, 0.0f, 1.0f);
    if (stageWritesLevel(stage)) {
        const float level = layout.levelScale > 0.0f ? (layout.baseY - to.y) / layout.levelScale : 0.0f;
        edit.level = std::clamp(level, 0.0f, 1.0f);
    }
    return edit;
}

float zeroCrossingX(GraphPoint from, GraphPoint to, float zeroY)
{
    // The distances weigh the two ends, which holds only if they lie on opposite sides of zeroY:
    // from (10, 30) to (50, 10) with zeroY 15 gives 10 + 40 * 15 / 20 = 40.
    const float a = std::fabs(from.y - zeroY);
    const float b = std::fabs(to.y - zeroY);
    if (a + b <= 0.0f)
        return from.x;
    return from.x + (to.x - from.x) * a / (a + b);
}

DragModes dragModes(bool shift, bool alt, bool ctrl, bool rightButton, bool operatorGraph, int stage)
{
    DragModes m;
    // Shift and Alt select at most one of the three modes; fine is independent of them.
    m.moveFollowing = shift && !alt && stage != s_releaseStage;
    m.moveLevels = shift && alt;
    m.copyToOthers = operatorGraph && alt && !shift;
    m.fine = ctrl || rightButton;
    return m;
}

GraphPoint wheelTarget(const EnvelopeLayout& layout, GraphPoint handle, int delta, bool downIsPositive,
                       bool shift, bool fine)
{
    if (downIsPositive)
        delta = -delta;
    const float step = fine ? 0.25f : 1.0f;
    // Pixel y grows downwards, so a positive delta raises the level by subtracting. The step is in
    // pixels and does not follow the scale.
    if (shift)
        handle.y = std::min(delta > 0 ? handle.y - step : handle.y + step, layout.baseY);
    else
        handle.x = delta > 0 ? handle.x + step : handle.x - step;
    return handle;
}

}  // namespace Editor
