/*
 * Binds a glide to its stored value, filling all eight lanes whatever the build.
 */
#include "render/smoothing/SmoothedParam.h"

#include <algorithm>

namespace Synth {

void SmoothedParam::bind(const RelaxedValue<float>& value)
{
    _pValue = &value;
    _bSettled = 1;
    std::fill(std::begin(_ramp), std::end(_ramp), getValue());
}

}  // namespace Synth
