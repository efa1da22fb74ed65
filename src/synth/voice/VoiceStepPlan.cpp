#include "synth/voice/VoiceStepPlan.h"

#include "synth/params/groups/OperatorParams.h"
#include "synth/voice/VoiceOperator.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace Synth {

namespace {

constexpr std::uint8_t s_freqModeFixed = 2;

}  // namespace

void VoiceStepPlan::build(const ModMatrixGroup& matrix, const PartData& data,
                          const std::array<OperatorParams*, AlgID::s_operatorCount>& operatorParams,
                          const std::array<const float*, AlgID::s_operatorCount>& depthLanes)
{
    int n = 0;
    for (int d = 0; d < s_destinationCount; ++d) {
        termStart[d] = static_cast<std::uint8_t>(n);
        // Most destinations have no routing: asked once, not gathered.
        if (matrix.getRouting(d).getCount() == 0)
            continue;
        ModRoutingTerm gathered[ModRouting::s_capacity];
        const int count = gatherRoutingTerms(matrix, d, gathered);
        // More terms than rows would be a table in the middle of an edit, which the part's mutex
        // rules out; the guard only keeps the copy within the array.
        const int kept = std::min(count, ModMatrixGroup::s_rowCount - n);
        std::copy_n(gathered, kept, terms + n);
        n += kept;
    }
    termStart[s_destinationCount] = static_cast<std::uint8_t>(n);

    pitchBend = data.pitchBend;
    // The algorithm changes under the part's mutex on another thread: read as one two-byte value,
    // as the operators' roles read it.
    const AlgID algorithm =
        std::atomic_ref<AlgID>(const_cast<AlgID&>(data.algorithm)).load(std::memory_order_relaxed);
    const std::uint8_t* pDepths = algorithm.algorithm >= 0 ? algorithm.getOperatorDepths() : nullptr;
    for (int i = 0; i < AlgID::s_operatorCount; ++i) {
        const OperatorParams& params = *operatorParams[static_cast<std::size_t>(i)];
        const OperatorData& op = data.operators[i];
        Operator& plan = operators[i];
        plan.bOn = op.on.load() != 0;
        plan.bModulator = pDepths != nullptr && pDepths[i] != 0;
        plan.bBend = pitchBend != 0.0f && op.freqMode.load() != s_freqModeFixed;
        plan.feedback = op.feedback.load();
        std::fill(std::begin(feedbackFrames[i]), std::end(feedbackFrames[i]), plan.feedback);
        depthFrames[i] = depthLanes[static_cast<std::size_t>(i)];
        plan.routeCount = 0;
        const ModRouteList& routes = params.getModRoutes();
        for (int r = 0; r < routes.count; ++r) {
            const int slot = routes.entries[static_cast<std::size_t>(r)].slot;
            Route route;
            route.source = routes.entries[static_cast<std::size_t>(r)].source;
            route.pitchAmount = op.pModAmount[slot].load();
            route.gainAmount = op.aModAmount[slot].load();
            if (route.pitchAmount == 0.0f && route.gainAmount == 0.0f)
                continue;
            route.pitchPolarity = op.slotModes[slot].pitchPolarity.load();
            route.ampPolarity = op.slotModes[slot].ampPolarity.load();
            plan.routes[plan.routeCount++] = route;
        }
    }

    // The voice's operator records and the batch name their fields in the same order.
    constexpr int feedbackField = static_cast<int>(VoiceOperator::Lane::FeedbackAmount);
    constexpr int depthField = static_cast<int>(VoiceOperator::Lane::Depth);
    plainOperators = 0;
    for (int n = 0; n < AlgID::s_operatorCount; ++n) {
        if (operators[n].routeCount == 0 && !operators[n].bBend && sharesFeedback(n) && sharesDepth(n))
            plainOperators |= static_cast<std::uint8_t>(1u << n);
        std::fill(std::begin(sharedFields[n]), std::end(sharedFields[n]), nullptr);
        if (sharesFeedback(n))
            sharedFields[n][feedbackField] = feedbackFrames[n];
        if (sharesDepth(n))
            sharedFields[n][depthField] = depthFrames[n];
    }
}

}  // namespace Synth
