/*
 * Binds a part to the kernels and gain of its algorithm, and turns the live operator and part
 * settings into plain values. Binding happens only when the algorithm changes, while the settings
 * are loaded afresh on every readStepSettings call.
 */
#include "render/algorithm/AlgRenderer.h"

#include "common/Assert.h"
#include "records/PartData.h"

#include <algorithm>

namespace Synth {

// Starting from -1 makes the first real algorithm, 0 included, differ from the stored one, so
// setAlgorithm binds it.
AlgRenderer::AlgRenderer(const OperatorData* pOperators, const PartData* pPart, AlgID algorithm)
    : _pOperators(pOperators), _pPart(pPart), _algorithm{-1, -1}
{
    SOLVANE_ASSERT(pOperators != nullptr && pPart != nullptr);
    if (algorithm.algorithm != -1)
        setAlgorithm(algorithm);
}

void AlgRenderer::setAlgorithm(AlgID algorithm)
{
    if (algorithm.algorithm == _algorithm.algorithm)
        return;
    SOLVANE_ASSERT(algorithm.algorithm >= 0 && algorithm.algorithm < AlgID::s_algorithmCount);
    _algorithm = algorithm;
    _pKernelSSE = s_algKernelsSSE[algorithm.algorithm];
    _pKernelAVX = s_algKernelsAVX[algorithm.algorithm];
    _pKernelAVX2 = s_algKernelsAVX2[algorithm.algorithm];
    _pVoiceKernelSSE = s_algVoiceKernelsSSE[algorithm.algorithm];
    _pVoiceKernelAVX = s_algVoiceKernelsAVX[algorithm.algorithm];
    _pVoiceKernelAVX2 = s_algVoiceKernelsAVX2[algorithm.algorithm];
    // Four carriers give 0.25, so their sum peaks no higher than one carrier alone.
    _gain = 1.0f / static_cast<float>(algorithm.getCarrierCount());
}

void AlgRenderer::readStepSettings(OperatorStepSettings& settings) const
{
    constexpr int last = AlgID::s_operatorCount - 1;
    for (int op = 0; op <= last; ++op) {
        const OperatorData& data = _pOperators[op];
        // Loaded once, so the stored source and the scale chosen from it agree even if the
        // parameter changes meanwhile.
        const int source = std::min<int>(data.fbInOp.load(), last);
        settings.wave[op] = data.wave.load();
        settings.feedbackSource[op] = static_cast<std::uint8_t>(source);
        settings.feedbackScale[op] = source == op ? s_selfFeedbackScale : s_crossFeedbackScale;
    }
    // The range keeps the mask's shift within 0 to 23: 16 bits shift by 8, giving 0xFFFFFF00.
    const int bits = std::clamp<int>(_pPart->outputBitDepth.load(), 1, s_fullBitDepth);
    settings.bReducePhase = bits < s_fullBitDepth ? 1 : 0;
    // Keeps the sign, the exponent and the upper bits - 1 bits of the mantissa.
    settings.phaseMask = 0xFFFFFFFFu << (s_fullBitDepth - bits);
}

}  // namespace Synth
