#include "render/output/OutputQuantizer.h"

#include "DSP/FilterCoefficients.h"
#include "common/Assert.h"

#include "render/output/OutputQuantizerKernel.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <new>

namespace Synth {

namespace {

constexpr std::align_val_t s_alignment{32};

// Distinct seeds for quantisers made in the same second.
std::uint64_t nextSeed()
{
    static std::atomic<std::uint64_t> s_count{0};
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    return now + s_count.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
}

// Byte k of a draw, as a value 0..1 in steps of 1/255.
float byteValue(std::uint64_t draw, int k)
{
    return static_cast<float>((draw >> (8 * k)) & 0xFF) / 255.0f;
}

}  // namespace

OutputQuantizer::OutputQuantizer() : _random(nextSeed()) {}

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

void OutputQuantizer::makeNoise(int lanes)
{
    // Triangular values u1 + u2 - 1 in -1..1 from the bytes of the draws: the 4-lane step takes
    // bytes 4..7 and 0..3 of one draw, the 8-lane step two draws, lane k (k < 4) byte k + 4 and
    // lane k + 4 byte k of each.
    float triangular[8];
    if (lanes == 4) {
        const std::uint64_t draw = _random();
        for (int k = 0; k < 4; ++k)
            triangular[k] = byteValue(draw, k + 4) + byteValue(draw, k) - 1.0f;
    } else {
        const std::uint64_t first = _random();
        const std::uint64_t second = _random();
        for (int k = 0; k < 4; ++k) {
            triangular[k] = byteValue(first, k + 4) + byteValue(second, k + 4) - 1.0f;
            triangular[k + 4] = byteValue(first, k) + byteValue(second, k) - 1.0f;
        }
    }
    // Shaped in order through the filter, whose newest and previous input and newest output carry
    // over to the next step; the other history entries keep their prepared values.
    float* const pIn = _filterState + s_inputHistory;
    float* const pOut = _filterState + s_outputHistory;
    for (int k = 0; k < lanes; ++k) {
        pIn[0] = triangular[k];
        float y = 0.0f;
        for (int i = 0; i < 4; ++i)
            y += _feedForward[i] * pIn[i];
        for (int i = 0; i < 4; ++i)
            y += _feedback[i] * pOut[i];
        pOut[1] = y;
        _pWork[k] = y;
        pIn[1] = triangular[k];
    }
}

void OutputQuantizer::processSSE(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither)
{
    SOLVANE_ASSERT(_workSize >= 4);
    if (bDither && channel == 0)
        makeNoise(4);
    sse::quantize(pSamples, std::clamp(bitDepth, 1, 24), bDither ? _pWork : nullptr);
}

void OutputQuantizer::processAVX(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither)
{
    SOLVANE_ASSERT(_workSize >= 8);
    if (bDither && channel == 0)
        makeNoise(8);
    avx::quantize(pSamples, std::clamp(bitDepth, 1, 24), bDither ? _pWork : nullptr);
}

void OutputQuantizer::processAVX2(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither)
{
    SOLVANE_ASSERT(_workSize >= 8);
    if (bDither && channel == 0)
        makeNoise(8);
    avx2::quantize(pSamples, std::clamp(bitDepth, 1, 24), bDither ? _pWork : nullptr);
}

}  // namespace Synth
