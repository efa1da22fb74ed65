#include "render/SmoothedParam.h"

#include <algorithm>

namespace Synth {

void SmoothedParam::bind(const RelaxedValue<float>& value)
{
    _pValue = &value;
    _bSettled = 1;
    std::fill(std::begin(_ramp), std::end(_ramp), getValue());
}

// The parameter side stores the value without a lock while the audio thread renders.
float SmoothedParam::getValue() const
{
    return _pValue->load();
}

}  // namespace Synth
