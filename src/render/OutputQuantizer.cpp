#include "render/OutputQuantizer.h"

#include "DSP/FilterCoefficients.h"
#include "common/Assert.h"

#include <algorithm>
#include <new>

namespace Synth {

namespace {
constexpr std::align_val_t s_alignment{32};
}

OutputQuantizer::~OutputQuantizer()
{
    if (_pWork != nullptr)
        ::operator delete[](_pWork, s_alignment);
}

void OutputQuantizer::prepare(float sampleRate, std::int32_t channelCount, std::int32_t length)
{
    SOLVANE_ASSERT(channelCount >= 0 && length >= 0);
    // Growing the buffer is the only step that can fail; it goes first so a failure changes nothing.
    resizeWork(length);
    _channelCount = channelCount;
    installDitherFilter();
}

void OutputQuantizer::resizeWork(std::int32_t length)
{
    if (length > _workCapacity) {
        const std::int64_t grown = static_cast<std::int64_t>(_workCapacity) + _workCapacity / 2;
        const auto capacity = static_cast<std::int32_t>(std::max<std::int64_t>(length, grown));
        auto* pNew = static_cast<float*>(::operator new[](sizeof(float) * capacity, s_alignment));
        std::copy_n(_pWork, _workSize, pNew);
        std::fill(pNew + _workSize, pNew + capacity, 0.0f);
        if (_pWork != nullptr)
            ::operator delete[](_pWork, s_alignment);
        _pWork = pNew;
        _workCapacity = capacity;
    } else if (length > _workSize) {
        std::fill(_pWork + _workSize, _pWork + length, 0.0f);
    }
    _workSize = length;
}

void OutputQuantizer::installDitherFilter()
{
    // A pole at 0 makes the high-pass a pure first difference: the dither noise is pushed toward
    // high frequencies, where it is least audible, with no feedback to carry from step to step.
    FilterCoefficients design;
    design.designHighpass(poleToFrequency(0.0f), s_ditherGain);
    std::fill(std::begin(_feedForward), std::end(_feedForward), 0.0f);
    std::fill(std::begin(_feedback), std::end(_feedback), 0.0f);
    std::copy(design.b.begin(), design.b.end(), _feedForward);
    std::copy(design.a.begin(), design.a.end(), _feedback);
    std::fill(std::begin(_filterState), std::end(_filterState), 0.0f);
}

}  // namespace Synth
