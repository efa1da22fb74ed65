// The operator parameter glide of one build.

#include "render/smoothing/SmoothedParam.h"

#include "records/ModValueLanes.h"

namespace Synth {

void SmoothedParam::SIMD_NAME(advance)()
{
    using namespace SIMD_NS;
    // Read once, so that the comparison and the ramp share one target even if the parameter
    // changes meanwhile.
    const float value = getValue();
    const float last = _ramp[kLanes - 1];
    if (last == value) {
        // The earlier lanes may still hold the end of the ramp.
        if (_bSettled == 0) {
            Floats::broadcast(value).store(_ramp);
            _bSettled = 1;
        }
        return;
    }
    rampToward(last, value).store(_ramp);
    _bSettled = 0;
}

}  // namespace Synth
