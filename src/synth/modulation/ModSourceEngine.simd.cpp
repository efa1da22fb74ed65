// The evaluation of a modulator in one build: its raw output scaled by the amplitude-scaling rows,
// once per step, then read with a polarity.

#include "synth/modulation/ModSourceEngine.h"
#include "records/ModProvider.h"
#include "records/ModValueLanes.h"

namespace Synth {

using SIMD_NS::Floats;

void ModSourceEngine::SIMD_NAME(evaluate)(int polarity, bool bStepLevel, float* pOut)
{
    Floats value;
    if (_bEvaluated == 0) {
        _bEvaluated = 1;
        value = SIMD_NS::loadVector(_block, 0);
        ScalingRow rows[2];
        const int count = getScalingRows(rows);
        if (count != 0) {
            alignas(32) float source[8];
            Floats gain = Floats::broadcast(1.0f);
            for (int i = 0; i < count; ++i) {
                _provider.SIMD_NAME(getSourceValue)(rows[i].source, 1, bStepLevel, source);
                // A positive amount lowers the output to 1 - a while the source is at 0, a negative
                // one to 1 + a while it is at 1. A product and a sum in every build.
                const float a = rows[i].amount;
                const Floats g = Floats::broadcast(a) * Floats::load(source) +
                                 Floats::broadcast(1.0f - (a > 0.0f ? a : 0.0f));
                gain = i == 0 ? g : gain * g;
            }
            value = gain * value;
        }
        SIMD_NS::storeVector(_block, 1, value);
    } else {
        value = SIMD_NS::loadVector(_block, bStepLevel ? 2 : 1);
    }
    SIMD_NS::applyPolarity(value, polarity).storeUnaligned(pOut);
}

}  // namespace Synth
