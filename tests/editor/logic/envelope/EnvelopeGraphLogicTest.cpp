/*
 * Checks the calculations behind the envelope graph without a window: the bend of a segment, the
 * geometry and the texts. A layout is made from size and scale, computePoints turns stage times
 * and levels into points on it, and hit testing, clamping and stageEdit work back from a pointer
 * or handle to a stage's values. The layout and the points must therefore belong together. Stage s
 * runs from point s to point s + 1, and its handle sits at the end.
 */
#include "editor/logic/envelope/EnvelopeGeometry.h"
#include "editor/logic/envelope/EnvelopeSlope.h"
#include "editor/logic/envelope/EnvelopeTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Editor;

TEST(EnvelopeSlope, EachTypeRunsFromStartToEndWithItsBend)
{
    // The expected values fit c = 1.5 times the distance of the type from 3, with the logarithm
    // below 3 and the power above. Type 1 has c = 3, so log2(4.5) / 3 = 0.7233. Type 6 has c =
    // 4.5, so 3.757 / 21.63 = 0.1737. Falling mirrors rising at the half: 1 - 0.7916 = 0.2084 for
    // type 0. Types outside 0 to 8 run straight like type 3.
    struct Case
    {
        int type;
        bool bFalling;
        float atHalf;  // progress at u = 0.5
    };
    // log2(1 + (2^c - 1) / 2) / c and (2^(c/2) - 1) / (2^c - 1), c negated for falling segments.
    const Case cases[] = {
        {0, false, 0.7916f}, {1, false, 0.7233f}, {2, false, 0.6245f}, {3, false, 0.5f},
        {4, false, 0.3729f}, {5, false, 0.2612f}, {6, false, 0.1737f}, {7, false, 0.1111f},
        {8, false, 0.0692f}, {0, true, 0.2084f},  {3, true, 0.5f},     {6, true, 0.8263f},
        {8, true, 0.9308f},  {-1, false, 0.5f},   {9, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.bFalling ? " falling" : " rising"));
        EXPECT_NEAR(envelopeSlopeShape(c.type, c.bFalling, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(envelopeSlopeShape(c.type, c.bFalling, 1.0f), 1.0f, 1e-5f);
        EXPECT_NEAR(envelopeSlopeShape(c.type, c.bFalling, 0.5f), c.atHalf, 1e-3f);
        // Starting from 0 makes the first sample prove itself non-negative, and each later one may
        // equal but not fall below its predecessor.
        float last = 0.0f;
        for (int i = 1; i <= 20; ++i) {
            const float p = envelopeSlopeShape(c.type, c.bFalling, static_cast<float>(i) / 20.0f);
            EXPECT_GE(p, last);
            last = p;
        }
    }
    // Queries a little past the ends stay finite.
    EXPECT_NEAR(envelopeSlopeShape(0, true, 1.1f), 1.0f, 1e-5f);
    // Progress is held at the ends. Unheld, the falling type 0 at 1.1 would take the logarithm of
    // a negative number and give NaN, and type 8 at -0.1 would dip to about -0.002.
    EXPECT_NEAR(envelopeSlopeShape(8, false, -0.1f), 0.0f, 1e-6f);
}

namespace {

// A graph of 243 x 91 at scale 1, as in the operator panels.
EnvelopeLayout designLayout(bool bModEnv = false)
{
    return EnvelopeLayout::make(243, 91, 1.0f, 1.0f, bModEnv);
}

// Gives all stages the same time and level, so a test can then change single entries and see what
// moves.
StageValues uniform(float time, float level)
{
    StageValues v;
    v.time.fill(time);
    v.level.fill(level);
    return v;
}

}  // namespace

TEST(EnvelopeGeometry, TheLayoutFollowsSizeAndScale)
{
    const EnvelopeLayout l = designLayout();
    EXPECT_EQ(l.barHeight, 6);
    EXPECT_EQ(l.graphHeight, 85);
    EXPECT_EQ(l.handleSize, 5);
    // The 5 / 2 in the sum is an integer division giving 2; with 2.5 the origin would be 1.5.
    EXPECT_FLOAT_EQ(l.originX, 1.0f);  // 5 / 2 - 2 + 1
    // What is left after the handle, the sustain and the minimum widths is shared by the five
    // timed stages: 208 / 5 = 41.6 pixels for a time of 1.
    EXPECT_FLOAT_EQ(l.timeScale, (243.0f - 5 - 20 - 10) / 5);
    EXPECT_FLOAT_EQ(l.topY, 3.5f);
    EXPECT_FLOAT_EQ(l.baseY, 81.5f);
    EXPECT_FLOAT_EQ(l.levelScale, 78.0f);
    EXPECT_FLOAT_EQ(l.zeroY, 84.0f);
    // The modulation envelope has its zero line halfway between topY and baseY, so its levels can
    // lie on either side.
    EXPECT_FLOAT_EQ(designLayout(true).zeroY, 42.5f);

    const EnvelopeLayout big = EnvelopeLayout::make(365, 137, 1.5f, 1.5f, false);
    EXPECT_EQ(big.barHeight, 9);
    EXPECT_EQ(big.handleSize, 8);  // 7.5 rounded half away from zero
    EXPECT_FLOAT_EQ(big.hitRadius, 6.0f);
    EXPECT_FLOAT_EQ(big.originX, 2.0f);
    // A window smaller than its strip has no graph area, but no negative height either.
    EXPECT_EQ(EnvelopeLayout::make(10, 3, 1.0f, 1.0f, false).graphHeight, 0);
}

TEST(EnvelopeGeometry, StagesSpanFromTheirMinimumToTheFullTimeWidth)
{
    const EnvelopeLayout l = designLayout();
    GraphPoints zero{};
    computePoints(l, uniform(0.0f, 1.0f), 0, zero);
    // Stage 5 is the sustain, which has a fixed width instead of a time. The others keep a minimum
    // width even at time 0, so neighbouring points never coincide.
    for (int s = 1; s <= 6; ++s)
        EXPECT_FLOAT_EQ(zero[s + 1].x - zero[s].x, s == 5 ? l.sustainWidth : l.minStageWidth) << s;

    GraphPoints full{};
    computePoints(l, uniform(1.0f, 0.5f), 0, full);
    // With all times at 1 the last point lands exactly on the right end of the usable width, which
    // ties timeScale to the minimum widths.
    EXPECT_FLOAT_EQ(full[7].x, l.originX + 243 - l.handleSize);
    EXPECT_FLOAT_EQ(full[3].y, l.baseY - 0.5f * l.levelScale);
    EXPECT_FLOAT_EQ(full[6].y, full[5].y);  // the sustain holds its level
    EXPECT_EQ(full[1], (GraphPoint{l.originX, l.zeroY}));

    // Recomputing from the release on also moves the delay's end to the new release level.
    StageValues v = uniform(1.0f, 0.5f);
    // The delay's end takes the release level, so both entries change together. On this layout
    // 0.25 puts the points at 81.5 - 19.5 = 62.
    v.level[1] = v.level[6] = 0.25f;
    computePoints(l, v, 6, full);
    EXPECT_FLOAT_EQ(full[2].y, l.baseY - 0.25f * l.levelScale);
    EXPECT_FLOAT_EQ(full[7].y, full[2].y);
    EXPECT_FLOAT_EQ(full[4].y, l.baseY - 0.5f * l.levelScale);  // untouched
}

TEST(EnvelopeGeometry, TheNearestHandleWinsAndTiesGoToTheFirstTested)
{
    const EnvelopeLayout l = designLayout();
    struct Case
    {
        GraphPoint pointer;
        int stage;
    };
    GraphPoints p{};
    // Points 6 pixels apart with a hit radius of 4 make neighbouring reaches overlap by 2 pixels,
    // which is what allows ties. Index 0 stays unused, as the points count from 1.
    for (int k = 1; k <= 7; ++k)
        p[k] = {6.0f * k, 50.0f};
    // Handles: stage 1 at 12, 2 at 18, 3 at 24, 4 at 30, 6 at 42; point 6 (36) has none.
    const Case near[] = {
        {{12, 50}, 1}, {{14, 50}, 1}, {{15, 50}, 2},  // 3 from both: the attack, tested before the delay
        {{21, 50}, 3}, {{27, 52}, 4}, {{36, 50}, -1}, {{38, 50}, 6}, {{42, 54}, 6}, {{42, 54.5f}, -1},
    };
    // The radius is inclusive: a pointer 4 pixels below stage 6's handle still hits and one at 4.5
    // does not. At x 38 the handle of stage 6 is found, though point 6 is nearer.
    for (const Case& c : near) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        EXPECT_EQ(hitTestHandle(l, p, c.pointer), c.stage);
    }
}

TEST(EnvelopeGeometry, HandlesStayInTheirStagesAndTheDelayKeepsItsHeight)
{
    const EnvelopeLayout l = designLayout();
    GraphPoints p{};
    computePoints(l, uniform(0.5f, 0.5f), 0, p);
    // A stage's end may move from its start plus the minimum width up to one timeScale further.
    const float low = p[3].x + l.minStageWidth;
    EXPECT_FLOAT_EQ(clampStageX(l, p, 3, 0.0f), low);
    EXPECT_FLOAT_EQ(clampStageX(l, p, 3, 1000.0f), low + l.timeScale);
    EXPECT_FLOAT_EQ(clampStageX(l, p, 3, low + 7), low + 7);
    EXPECT_FLOAT_EQ(clampStageY(l, p, 2, -5.0f), l.topY);
    EXPECT_FLOAT_EQ(clampStageY(l, p, 2, 500.0f), l.baseY);
    // The height asked for is ignored on stage 1 and the delay keeps its own.
    EXPECT_FLOAT_EQ(clampStageY(l, p, 1, l.topY), p[2].y);

    EnvelopeLayout empty = l;
    // The upper limit now lies below the lower one, a range for which std::clamp is undefined. The
    // lower limit has to win.
    empty.timeScale = -3.0f;  // a window too narrow for its stages
    EXPECT_FLOAT_EQ(clampStageX(empty, p, 3, 0.0f), low);
}

TEST(EnvelopeGeometry, AHandlesPlaceStandsForItsStagesTimeAndLevel)
{
    const EnvelopeLayout l = designLayout();
    GraphPoints p{};
    StageValues v = uniform(0.25f, 0.75f);
    computePoints(l, v, 0, p);
    // A round trip: the points were computed from 0.25 and 0.75, and reading each handle back must
    // return them. The delay has no level of its own, so its result is empty.
    for (int s : s_handleStages) {
        SCOPED_TRACE(s);
        const StageEdit e = stageEdit(l, p, s);
        EXPECT_NEAR(e.time, 0.25f, 1e-5f);
        EXPECT_EQ(e.level.has_value(), s != 1);
        // The check above does not stop the test, so the optional is tested again before it is
        // read.
        if (e.level) {
            EXPECT_NEAR(*e.level, 0.75f, 1e-5f);
        }
    }
    EXPECT_FALSE(stageEdit(l, p, 5).level.has_value());
    p[4].x = p[3].x - 10;  // behind its start: time 0, never negative
    EXPECT_EQ(stageEdit(l, p, 3).time, 0.0f);
}

TEST(EnvelopeGeometry, ASegmentCrossingZeroSplitsWhereItMeetsTheLine)
{
    // Heights 20 and 60 lie equally far from the line at 40, so the crossing is midway between 10
    // and 30. In the next call three quarters of the height are covered, giving 30 of 40.
    EXPECT_FLOAT_EQ(zeroCrossingX({10, 20}, {30, 60}, 40), 20.0f);  // +0.5 to -0.5 meets in the middle
    EXPECT_FLOAT_EQ(zeroCrossingX({0, 10}, {40, 50}, 40), 30.0f);
    EXPECT_FLOAT_EQ(zeroCrossingX({5, 40}, {9, 40}, 40), 5.0f);  // along the line: no division by zero
}

TEST(EnvelopeGeometry, KeysChooseTheDragModes)
{
    // Shift and Alt together choose the levels mode and switch off what either key does alone.
    // Ctrl and the right button both mean fine.
    struct Case
    {
        bool shift, alt, ctrl, right, operatorGraph;
        int stage;
        bool following, levels, copy, fine;
    };
    const Case cases[] = {
        {false, false, false, false, true, 2, false, false, false, false},
        {true, false, false, false, true, 2, true, false, false, false},
        {true, false, false, false, true, 6, false, false, false, false},  // Shift on the release: plain
        {true, true, false, false, true, 3, false, true, false, false},
        {false, true, false, false, true, 3, false, false, true, false},
        {false, true, false, false, false, 3, false, false, false, false},  // no copies from Mod Env
        {false, false, true, false, true, 4, false, false, false, true},
        {false, false, false, true, false, 4, false, false, false, true},
    };
    for (const Case& c : cases) {
        const DragModes m = dragModes(c.shift, c.alt, c.ctrl, c.right, c.operatorGraph, c.stage);
        EXPECT_EQ(m.moveFollowing, c.following);
        EXPECT_EQ(m.moveLevels, c.levels);
        EXPECT_EQ(m.copyToOthers, c.copy);
        EXPECT_EQ(m.fine, c.fine);
    }
    // Fine moves a tenth of the way from the first value: 100 + 50 / 10 = 105.
    EXPECT_FLOAT_EQ(fineTarget(100.0f, 150.0f), 105.0f);
    EXPECT_FLOAT_EQ(fineTarget(100.0f, 80.0f), 98.0f);
}

TEST(EnvelopeGeometry, TheWheelMovesTheHandleByOneStep)
{
    const EnvelopeLayout l = designLayout();
    const GraphPoint h{50, 40};
    struct Case
    {
        int delta;
        bool downIsPositive, shift, fine;
        GraphPoint to;
    };
    // downIsPositive turns the sign of the wheel. A positive step moves right, or with Shift up,
    // which is a smaller y.
    const Case cases[] = {
        {-120, true, false, false, {51, 40}},    // down lengthens the stage
        {-120, true, true, false, {50, 39}},     // and with Shift raises the level
        {120, true, false, true, {49.75f, 40}},  // fine: a quarter pixel
        {120, false, true, false, {50, 39}},    {-120, false, false, false, {49, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wheelTarget(l, h, c.delta, c.downIsPositive, c.shift, c.fine), c.to);
    // This step would go one pixel below the base, so the target is held there.
    EXPECT_FLOAT_EQ(wheelTarget(l, {50, l.baseY}, 120, true, true, false).y, l.baseY);
}

TEST(EnvelopeTexts, LevelsReadAsDecibels)
{
    struct Case
    {
        float level;
        int mode;
        const char* text;
    };
    // From 10 dB down the decimal goes: 0.3 is -10.46 and reads -10dB, 0.32 is -9.90 and reads
    // -9.9dB. Very small levels stop at -99, a negative level counts by its size, and mode 2 drops
    // the unit and writes off for zero.
    const Case cases[] = {
        {1.0f, 0, "0.0dB"},  {0.5f, 0, "-6.0dB"},  {0.5f, 2, "-6.0"}, {0.01f, 0, "-40dB"},
        {0.3f, 0, "-10dB"},  {0.32f, 0, "-9.9dB"}, {0.0f, 0, "-inf"}, {0.0f, 2, "off"},
        {1e-9f, 0, "-99dB"}, {-0.5f, 0, "-6.0dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLevelDb(c.level, c.mode), c.text) << c.level << " mode " << c.mode;
}

TEST(EnvelopeTexts, TheInfoLineFollowsThePointerAndTheLoop)
{
    EnvelopeInfoInput in;
    in.stageTime = "120 ms";
    in.stageTimeLoop = "120ms";
    in.loopTime = "1.2 s";
    in.level = 0.5f;
    struct Case
    {
        bool overBar, inGraph, looping;
        EnvelopeInfoTexts texts;
    };
    // The loop's own text needs both the bar and an active loop. The joined, shorter form needs
    // the graph and the loop, and takes stageTimeLoop in place of stageTime.
    const Case cases[] = {
        {true, false, true, {"loop: 1.2 s", ""}},
        {true, false, false, {"120 ms", "-6.0dB"}},  // over the bar with the loop off: the stage as usual
        {false, true, false, {"120 ms", "-6.0dB"}},
        {false, false, true, {"120 ms", "-6.0dB"}},
        {false, true, true, {"120ms  1.2 s", "-6.0"}},
    };
    for (const Case& c : cases) {
        in.pointerOverBar = c.overBar;
        in.pointerInGraph = c.inGraph;
        in.looping = c.looping;
        EXPECT_EQ(envelopeInfoTexts(in), c.texts);
    }
    // Level 0 reads off and not -inf, because the joined form uses the texts without a unit.
    in.level = 0.0f;
    in.pointerInGraph = in.looping = true;
    in.pointerOverBar = false;
    EXPECT_EQ(envelopeInfoTexts(in).right, "off");
}
