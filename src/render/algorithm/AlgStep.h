#pragma once

#include "render/algorithm/AlgBlocks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

// What the algorithm step reads of the voices it gathers into lanes. Plain records, so code of
// any build can fill and read them.

namespace Synth {

// One voice as the algorithm step sees it. A voice keeps one of these pointing into itself, which
// it can because voices never move once their part has made them.
struct AlgVoiceLanes
{
    // Operator n's first 32 floats: four arrays of 8 floats (feedback amount, phase, depth,
    // amplitude), one float per frame of the step. The SSE build reads the first 4 of each array.
    const float* pOperator[6];
    // The voice's 8 feedback floats (one per operator, the last two unused), read and written back.
    float* pFeedback;
    // The voice's pan, one float per frame (8 floats; the SSE build reads 4).
    const float* pPan;
    // What a steady batch (SteadyBatch) takes of the voice when it starts: operator n's phase
    // increments (8 floats: lane k holds k + 1 frames' worth), the frequency factor of the
    // voice's detune in each frame (8 floats), and the running phases (8 floats, operator n at n),
    // which the steady batch writes back every step.
    const float* pIncrements[6];
    const float* pDetuneFactor;
    float* pPhases;
};

// The voices of one step, one per lane; lanes at and beyond `count` are silent.
//
// Layout owners: each voice owns its operators' frames-in-lanes records (AlgVoiceLanes), which the
// algorithm step transposes into the kernel's voices-in-lanes block. A field that every voice of
// the batch reads alike (an operator's feedback amount or depth that no voice modulates) is owned
// by the part instead: `shared` points to its 8 frame values, which the step broadcasts across the
// lanes, and the voices leave that field of their own records unwritten.
struct VoiceBatch
{
    static constexpr int s_fieldCount = 4;
    const AlgVoiceLanes* voices[8];
    std::int8_t count;
    // Operator n's field j (the order of AlgVoiceLanes' arrays) when the part shares it; null
    // where the voices' own records hold it.
    const float* shared[6][s_fieldCount];
};

// A batch of voices that hold still: every operator either off, or plain (nothing routed, feedback
// and depth shared) and holding a sustain whose level, scale and amplitude frames do not move. Its
// kernel input then changes from step to step only in the phases, which move by the same
// increments every step, so the batch keeps its state in the kernel's layout, voices in lanes:
// the input block with every other field as the last full step gathered it, the feedback memory,
// each operator's running phase and its advance per frame. A step of it writes the phase fields,
// runs the kernel and writes each voice's running phases and feedback memory back, so the voices
// stay whole for whatever their own step does next; the phase arithmetic is the voice step's own,
// lane by lane, so every output keeps its bits.
//
// A batch whose voices walk their envelopes' curves holds still in the same way except for those
// curves: every operator off, plain and holding its sustain, or plain and in the middle of a timed
// segment, where its step draws the segment's curve from the envelope's progress and moves the
// progress on, nothing else. The batch then also keeps each such envelope's curve in its lane (its
// formula's parameters, progress, rate per frame and the level scale of each frame) and draws the
// amplitude fields itself, with the voice step's own operations lane by lane, for as many steps as
// every one of its curves runs on (curveSteps). What the voices' steps would have left in the
// envelopes (progress, count of curve steps, last two levels) the batch keeps, and writes back
// (settleCurves) only before anything else reads or changes those voices: the envelopes are whole
// again after it, not after every step.
//
// Owner: the part, one per batch position, taken while the same voices form the batch and nothing
// the step reads has changed (the part decides; see PartEngine). Plain data, read and written by
// the algorithm step of the build that took it; the part fills the curves.
struct alignas(32) SteadyBatch
{
    union Input {
        Input() : wide{} {}
        AlgInputBlockT<4> narrow;
        AlgInputBlockT<8> wide;
    };
    union Memory {
        Memory() : wide{} {}
        FeedbackMemoryT<4> narrow;
        FeedbackMemoryT<8> wide;
    };
    Input input;
    Memory memory;
    // Operator n's running phase in each lane, and frame i's advance from it: the voice's phase
    // increment of frame i times its detune factor, less frame 0's increment afterwards.
    alignas(32) float phases[6][8];
    alignas(32) float advances[6][8][8];
    alignas(32) float firstIncrements[6][8];
    float* pFeedback[8];
    float* pPhases[8];
    const float* pPan[8];
    // Lanes below count hold voices; feeding: the operators whose memories the kernel updates;
    // moving: the operators whose phases advance (the others are off: their phases only wrap).
    std::int8_t count = 0;
    std::uint8_t feeding = 0;
    std::uint8_t moving = 0;

    // The curves (none in a batch that holds still). curving: the operators with a curve in some
    // lane; curveLanes[n]: operator n's lanes that walk a curve (the others keep their amplitude
    // fields); families[n]: bit f when a lane of operator n draws a curve of family f, whose
    // lanes familyLanes[n][f] marks (all bits set).
    std::uint8_t curving = 0;
    std::uint8_t curveLanes[6] = {};
    std::uint8_t families[6] = {};
    // The steps every curve still runs on; the batch ends when they are done.
    std::int32_t curveSteps = 0;
    alignas(32) std::int32_t familyLanes[6][4][8];
    // Per operator and lane: the progress, and its move per step; the progress per frame at rate
    // 1; the formula's coefficient, weight and start level.
    alignas(32) double positions[6][8];
    alignas(32) double steps[6][8];
    alignas(32) float frameSteps[6][8];
    alignas(32) float coefficients[6][8];
    alignas(32) float weights[6][8];
    alignas(32) float starts[6][8];
    // Per operator, frame and lane: the rate multiplier of the frame, and the level scale (the
    // envelope's amplitude scale times the part's amplitude frame).
    alignas(32) float rates[6][8][8];
    alignas(32) float levelScales[6][8][8];
    // Per operator, the levels of the last two frames its curves drew, before the level scale,
    // and the steps walked since the envelopes were last written back.
    alignas(32) float lastLevels[6][2][8];
    std::int32_t walked = 0;
    // Where the envelope of operator n in lane v keeps its progress, its curve steps and its last
    // two levels.
    double* pPositions[6][8];
    std::int32_t* pCurveSteps[6][8];
    float* pLastLevels[6][8];

    // Writes back to the voices' envelopes what the steps walked since the last time left there.
    void settleCurves()
    {
        if (walked == 0)
            return;
        for (int n = 0; n < 6; ++n)
            for (unsigned rest = curveLanes[n]; rest != 0; rest &= rest - 1) {
                const int v = std::countr_zero(rest);
                *pPositions[n][v] = positions[n][v];
                *pCurveSteps[n][v] -= walked;
                pLastLevels[n][v][0] = lastLevels[n][0][v];
                pLastLevels[n][v][1] = lastLevels[n][1][v];
            }
        walked = 0;
    }

    // No curve in any lane, every lane's values 0, and no limit on the steps yet.
    void clearCurves()
    {
        walked = 0;
        curving = 0;
        std::fill_n(curveLanes, 6, std::uint8_t{0});
        std::fill_n(families, 6, std::uint8_t{0});
        curveSteps = std::numeric_limits<std::int32_t>::max();
        std::fill_n(&familyLanes[0][0][0], 6 * 4 * 8, 0);
        std::fill_n(&positions[0][0], 6 * 8, 0.0);
        std::fill_n(&steps[0][0], 6 * 8, 0.0);
        for (float* pValues : {&frameSteps[0][0], &coefficients[0][0], &weights[0][0], &starts[0][0]})
            std::fill_n(pValues, 6 * 8, 0.0f);
        std::fill_n(&rates[0][0][0], 6 * 8 * 8, 0.0f);
        std::fill_n(&levelScales[0][0][0], 6 * 8 * 8, 0.0f);
    }
};

}  // namespace Synth
