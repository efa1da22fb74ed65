// The tuning of a voice's operators: their frequency from the note and the part's scale, the phase
// increments of a step, and the portamento glide from the pitch an operator sounds at.

#include "synth/PartEngine.h"
#include "synth/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace Synth {

namespace {

constexpr std::uint8_t s_freqModeFixed = 2;
constexpr std::uint8_t s_portamentoByRate = 0;
constexpr double s_twoPi = 6.283185307179586;

}  // namespace

void Voice::tune(VoiceOperator& op, bool bGlideOn)
{
    const PartData& part = _pPart->getParams().getPartData();
    const OperatorData& data = part.operators[op.getIndex()];
    const float glide = op.getGlideOffset();
    float previous = glide != 0.0f ? op.getFrequency() * std::exp2(glide) : op.getFrequency();
    const float frequency = data.freqMode.load() == s_freqModeFixed
                                ? data.frequency.load()
                                : _note.getFrequency(part.tuning.load(), part.transpose.load(),
                                                     part.scale.load(), part.key.load()) *
                                      data.frequency.load();
    if (previous <= 0.0f)
        previous = frequency;
    op.setFrequency(frequency);

    float* pIncrements = op.lanes(VoiceOperator::Lane::PhaseIncrement);
    if (frequency == 0.0f) {
        // A silent operator's phase stands still; a glide it had waits for a frequency again.
        std::fill(pIncrements, pIncrements + VoiceOperator::s_lanes, 0.0f);
        return;
    }
    const float rate = _pPart->getFilterCache().getOversampledRate();
    const double omega = s_twoPi * frequency / rate;
    for (int k = 0; k < VoiceOperator::s_lanes; ++k)
        pIncrements[k] = static_cast<float>((k + 1) * omega);

    const float offset = bGlideOn && previous != frequency ? std::log2(previous / frequency) : 0.0f;
    const float seconds = _pPart->getParams().portamentoRate.getSeconds();
    // A glide time without a finite step (no tempo yet for "Sync") would hold the old pitch for
    // ever; the operator jumps instead.
    if (offset != 0.0f && std::isfinite(offset) && seconds > 0.0f && std::isfinite(seconds)) {
        float step = 1.0f / (seconds * rate);
        // "Time" and "Sync" take the same time for any interval; "Rate" moves an octave per time.
        if (part.portamentoTimeMode.load() != s_portamentoByRate)
            step *= std::fabs(offset);
        // The offset starts at the old pitch and always moves toward 0.
        if (offset > 0.0f)
            step = -step;
        op.setGlideOffset(offset);
        float* pRamp = op.lanes(VoiceOperator::Lane::GlideRamp);
        for (int k = 0; k < VoiceOperator::s_lanes; ++k)
            pRamp[k] = static_cast<float>(k + 1) * step;
        return;
    }
    op.setGlideOffset(0.0f);
}

void Voice::tuneOperator(VoiceOperator& op, bool bGlideOn)
{
    tune(op, bGlideOn);
}

void Voice::tuneOperatorSSE(VoiceOperator& op, bool bGlideOn)
{
    tune(op, bGlideOn);
}

}  // namespace Synth
