#pragma once

#include <cstdint>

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

}  // namespace Synth
