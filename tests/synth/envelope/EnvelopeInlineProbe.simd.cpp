// The operator envelope's step as the voice step inlines it, in one build, behind a plain entry
// for EnvelopeStepTest.

#include "synth/voice/OperatorEnvelopeStep.h"

namespace Synth::SIMD_NS {

void probeStepOperatorInline(EnvelopeCore& core, bool bTick, float* pOut)
{
    core.SIMD_NAME(stepOperatorInline)(bTick, pOut);
}

}  // namespace Synth::SIMD_NS
