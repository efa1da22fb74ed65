#pragma once

#include "records/PartData.h"
#include "render/algorithm/AlgStep.h"
#include "synth/modulation/ModRoutingSum.h"
#include "synth/params/groups/ModMatrixGroup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace Synth {

class OperatorParams;

// What every voice of a part reads alike in one step, gathered once by the part rather than once
// per voice and operator: the matrix terms of the voice destinations (pan, detune, each operator's
// feedback and depth), and per operator its switch, feedback, role in the algorithm, pitch bend and
// the modulation routes whose amounts are not 0.
//
// Owner and invalidation: the part rebuilds it at the start of a step, after the step's MIDI events
// and voice starts, under its mutex (which also keeps the routing table and the operators' route
// lists whole), whenever one of the parameters it reads has told of a change, the pitch bend moved,
// or the step is a control step; the voices only read it. A parameter changed while a step renders
// reaches every voice of the part together, from the next step on.
struct VoiceStepPlan
{
    // The matrix destinations a voice sums itself: 0 pan, 1 detune, 2..7 "FB 1".."FB 6",
    // 8..13 "Dpth 1".."Dpth 6".
    static constexpr int s_destinationCount = 14;
    static constexpr int s_destinationPan = 0;
    static constexpr int s_destinationDetune = 1;
    static constexpr int s_destinationFeedback = 2;
    static constexpr int s_destinationDepth = 8;

    // An operator's modulation route with its slot's amounts and polarities.
    struct Route
    {
        std::int8_t source;
        std::uint8_t pitchPolarity;
        std::uint8_t ampPolarity;
        float pitchAmount;  // octaves
        float gainAmount;   // log2 gain
    };

    struct Operator
    {
        bool bOn;
        // A modulator never holds its voice; a carrier does until its envelope has ended at 0.
        bool bModulator;
        // Pitch bend moves it (the part's bend is not 0 and the operator is not "Fixed").
        bool bBend;
        std::uint8_t routeCount;
        float feedback;
        Route routes[OperatorData::s_modSlotCount];
    };

    VoiceStepPlan() = default;
    // The shared fields point into the plan itself.
    VoiceStepPlan(const VoiceStepPlan&) = delete;
    VoiceStepPlan& operator=(const VoiceStepPlan&) = delete;

    // The terms of destination d, in the order its sum adds them.
    const ModRoutingTerm* getTerms(int d) const { return terms + termStart[d]; }
    int getTermCount(int d) const { return termStart[d + 1] - termStart[d]; }

    // Whether every voice reads operator `op`'s feedback amount (or depth) alike in this step:
    // nothing routes to its "FB" (or "Dpth"). The voice step then leaves that field of its own
    // record unwritten and the algorithm step reads it from the batch (shareFields).
    bool sharesFeedback(int op) const { return getTermCount(s_destinationFeedback + op) == 0; }
    bool sharesDepth(int op) const { return getTermCount(s_destinationDepth + op) == 0; }
    // Whether operator `op` takes nothing of its own in this step: no route, no pitch bend, and
    // both its feedback amount and depth shared. Its level is then the envelope times the scale
    // and the part's amplitude, and its pitch the voice's detune.
    bool isPlain(int op) const { return ((plainOperators >> op) & 1u) != 0; }
    // Points the batch's shared fields at this plan's feedback frames and the part's depth ramps
    // for the operators that share them; clears the others.
    void shareFields(VoiceBatch& batch) const
    {
        std::copy(&sharedFields[0][0],
                  &sharedFields[0][0] + std::size(sharedFields) * VoiceBatch::s_fieldCount,
                  &batch.shared[0][0]);
    }

    // Reads everything afresh from the part's matrix, settings and operators; depthLanes[n] is the
    // part's depth ramp of operator n (8 frames), which outlives the plan's step.
    void build(const ModMatrixGroup& matrix, const PartData& data,
               const std::array<OperatorParams*, AlgID::s_operatorCount>& operatorParams,
               const std::array<const float*, AlgID::s_operatorCount>& depthLanes);

    // Every row feeds one destination at most, so the terms of all destinations fit the rows.
    ModRoutingTerm terms[ModMatrixGroup::s_rowCount] = {};
    std::uint8_t termStart[s_destinationCount + 1] = {};
    float pitchBend = 0.0f;
    Operator operators[AlgID::s_operatorCount] = {};
    // Each operator's "Feedback" in every frame, and the part's depth ramps: the shared fields.
    alignas(32) float feedbackFrames[AlgID::s_operatorCount][8] = {};
    const float* depthFrames[AlgID::s_operatorCount] = {};
    // The batch's shared fields as shareFields sets them, worked out by build.
    const float* sharedFields[AlgID::s_operatorCount][VoiceBatch::s_fieldCount] = {};
    // Bit n: operator n is plain (isPlain), worked out by build.
    std::uint8_t plainOperators = 0;
};

}  // namespace Synth
