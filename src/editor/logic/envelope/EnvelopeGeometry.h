#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The geometry of the envelope graph, free of windows: where the stages lie for the envelope's
// normalised times and levels, which handle the pointer is over, where a dragged handle may go
// and which times and levels a handle's position stands for.
//
// Stages are numbered 1 Delay, 2 Attack, 3 Decay 1, 4 Decay 2, 5 Sustain, 6 Release. Point k
// (1..7) is the start of stage k and point 7 the end of the release, so stage s runs from point s
// to point s + 1 and its handle sits at point s + 1. The sustain has a fixed width and no handle.
namespace Editor {

constexpr int s_stageCount = 6;
constexpr int s_sustainStage = 5;
constexpr int s_releaseStage = 6;
// The stages with a handle, in drawing order.
constexpr std::array<int, 5> s_handleStages = {1, 2, 3, 4, 6};

// Positions in the envelope group's parameter list: the time of each stage and the level reached
// at its end (the delay holds the start level, which is the release's end level). -1: none.
constexpr std::array<int, 7> s_stageTimePosition = {-1, 1, 2, 4, 6, -1, 8};
constexpr std::array<int, 7> s_stageLevelPosition = {-1, 9, 3, 5, 7, 7, 9};
// The slope of each drawn stage, as a position in the list (-1: drawn linear).
constexpr std::array<int, 7> s_stageSlopePosition = {-1, -1, 10, 11, 12, -1, 13};
// The graph's handle edits (drag, reset, randomise, lock) take the time of the stage under the
// pointer, which is always a stage with a handle: every one of them has a time.
constexpr bool everyHandleHasATime()
{
    for (int stage : s_handleStages)
        if (s_stageTimePosition[static_cast<std::size_t>(stage)] < 0)
            return false;
    return true;
}
static_assert(everyHandleHasATime());
// The nine parameters the graph shows and edits: positions 1..9.
constexpr int s_firstGraphPosition = 1;
constexpr int s_graphParamCount = 9;
// Whether the stage writes a level of its own (the delay's and the sustain's belong to others).
constexpr bool stageWritesLevel(int stage)
{
    return stage == 2 || stage == 3 || stage == 4 || stage == 6;
}

struct GraphPoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const GraphPoint&) const = default;
};

// What the graph measures from its window: everything follows from the size and the UI scale.
struct EnvelopeLayout
{
    int barHeight = 0;  // the range bar's strip along the bottom
    int graphHeight = 0;
    float scale = 1.0f;
    int handleSize = 5;
    float hitRadius = 4.0f;
    float minStageWidth = 2.0f;  // a stage of time 0
    float sustainWidth = 20.0f;
    float originX = 0.0f;
    float timeScale = 0.0f;  // pixels per unit of normalised time
    float topY = 0.0f;       // level 1
    float baseY = 0.0f;      // level 0
    float levelScale = 0.0f;
    float zeroY = 0.0f;  // the start point's height and the zero line

    // Client size width x height at UI scale (sx, sy); the modulation envelope's zero line lies
    // in the middle, its levels being bipolar.
    static EnvelopeLayout make(int width, int height, float sx, float sy, bool bModEnv);
};

// The envelope's normalised values by stage (index 1..6): the time of each timed stage and the
// level reached at its end (stage 1 and 6: the release level, stage 5: the sustain level).
struct StageValues
{
    std::array<float, 7> time{};
    std::array<float, 7> level{};
};

// Point 1..7; index 0 unused.
using GraphPoints = std::array<GraphPoint, 8>;

// Recomputes the points of stages firstStage..6 (0 means all) from the values; a recomputed
// release also recomputes the delay's end height, the two sharing the release level.
void computePoints(const EnvelopeLayout& layout, const StageValues& values, int firstStage,
                   GraphPoints& points);
// The one stage's end point, from its start point and the values.
GraphPoint stageEndPoint(const EnvelopeLayout& layout, const StageValues& values, int stage,
                         GraphPoint start);

// The handle within the hit radius on both axes that lies nearest to the point, candidates tested
// 6, 4, 3, 2, 1 and the earlier winning a tie; -1 when none.
int hitTestHandle(const EnvelopeLayout& layout, const GraphPoints& points, GraphPoint pointer);

// The horizontal range of a stage's end: from its start plus the width of time 0 to that plus
// the width of time 1; the lower bound wins an empty range.
float clampStageX(const EnvelopeLayout& layout, const GraphPoints& points, int stage, float x);
// Levels lie between the top and the base line; the delay's end keeps its height (its level
// belongs to the release).
float clampStageY(const EnvelopeLayout& layout, const GraphPoints& points, int stage, float y);

// The normalised time and level the position of a stage's end stands for.
struct StageEdit
{
    float time = 0.0f;
    std::optional<float> level;  // stages 2, 3, 4 and 6 only
};
StageEdit stageEdit(const EnvelopeLayout& layout, const GraphPoints& points, int stage);

// Where a segment that crosses the zero line meets it.
float zeroCrossingX(GraphPoint from, GraphPoint to, float zeroY);

// What a drag does with the keys held.
struct DragModes
{
    bool moveFollowing = false;  // later stages keep their distance: Shift, not on the release
    bool moveLevels = false;     // every other non-zero level moves along: Shift and Alt
    bool copyToOthers = false;   // the stage is copied to the other operators: Alt alone
    bool fine = false;           // a tenth of the pointer's travel: Ctrl or the right button
};
DragModes dragModes(bool shift, bool alt, bool ctrl, bool rightButton, bool operatorGraph, int stage);

// A fine drag moves a tenth of the pointer's travel from where it started.
constexpr float fineTarget(float anchor, float pointer)
{
    return anchor + (pointer - anchor) * 0.1f;
}

// A wheel step as a handle move: the step (1 px, a quarter with Ctrl or the right button), up or
// right for a positive turn; Shift moves the level, otherwise the time. With "wheel down is
// positive" the delta is turned round first.
GraphPoint wheelTarget(const EnvelopeLayout& layout, GraphPoint handle, int delta, bool downIsPositive,
                       bool shift, bool fine);

}  // namespace Editor
