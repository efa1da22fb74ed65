#include "render/SmoothedParam.h"

#include <algorithm>
#include <atomic>

namespace Synth {

void SmoothedParam::bind(const float& value)
{
    _pValue = &value;
    _bSettled = 1;
    std::fill(std::begin(_ramp), std::end(_ramp), getValue());
}

// The parameter side stores the value without a lock while the audio thread renders.
float SmoothedParam::getValue() const
{
    return std::atomic_ref<float>(const_cast<float&>(*_pValue)).load(std::memory_order_relaxed);
}

}  // namespace Synth
