// The output-level ramp's step in one build.

#include "render/output/OutputLevelRamp.h"

#include "records/ModValueLanes.h"

namespace Synth {

void OutputLevelRamp::SIMD_NAME(next)(float* pOut)
{
    using namespace SIMD_NS;
    const float target = takeTarget();
    if (_current == target) {
        _bSettled = 1;
        Floats::broadcast(_current).storeUnaligned(pOut);
        return;
    }
    const Floats levels = rampToward(_current, target);
    levels.storeUnaligned(pOut);
    _current = pOut[kLanes - 1];
    // The step that lands on the target still clears this; only the next one, finding the levels
    // equal on entry, sets it, so settled lags by a step.
    _bSettled = 0;
}

}  // namespace Synth
