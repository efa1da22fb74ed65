#pragma once

#include <cstdint>

namespace Synth {

// The part's output bit-depth reduction: its work buffer and the filter that shapes the dither
// noise. The part engine owns one and prepares it at every preparation of the part; the
// reduction kernels of the three builds (part of the part render) use the buffer, the
// coefficients and the filter state.
class OutputQuantizer
{
public:
    static constexpr int s_coefficientCount = 8;
    static constexpr int s_stateCount = 16;
    // The dither filter's gain at the Nyquist frequency: a first difference 0.725 (u_k - u_(k-1)).
    static constexpr float s_ditherGain = 1.45f;

    OutputQuantizer() = default;
    ~OutputQuantizer();
    OutputQuantizer(const OutputQuantizer&) = delete;
    OutputQuantizer& operator=(const OutputQuantizer&) = delete;

    // Sets the quantiser up for `channelCount` channels and a work buffer of `length` floats, and
    // installs the dither filter with a zeroed state. The sample rate does not matter: the filter
    // is the same at every rate. A shorter length keeps the storage; a longer one zero-fills the
    // new floats. When the buffer cannot grow it throws std::bad_alloc and the quantiser stays as
    // it was (preparation happens during configuration, never while rendering).
    void prepare(float sampleRate, std::int32_t channelCount, std::int32_t length);

    // Reduces one step of channel `channel` (the build's lane count of samples, in place) to
    // `bitDepth` bits, in the build named by the suffix; with dither the noise is drawn on
    // channel 0 and reused on channel 1.
    void processSSE(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);
    void processAVX(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);
    void processAVX2(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);

    std::int32_t channelCount() const { return _channelCount; }
    float* workBuffer() { return _pWork; }
    const float* workBuffer() const { return _pWork; }
    std::int32_t workSize() const { return _workSize; }
    std::int32_t workCapacity() const { return _workCapacity; }
    const float* feedForward() const { return _feedForward; }
    const float* feedback() const { return _feedback; }
    float* filterState() { return _filterState; }
    const float* filterState() const { return _filterState; }

private:
    void resizeWork(std::int32_t length);
    void installDitherFilter();

    std::int32_t _channelCount = 0;
    float* _pWork = nullptr;  // 32-byte aligned
    std::int32_t _workSize = 0;
    std::int32_t _workCapacity = 0;
    alignas(32) float _feedForward[s_coefficientCount] = {};
    alignas(32) float _feedback[s_coefficientCount] = {};
    alignas(32) float _filterState[s_stateCount] = {};
};

}  // namespace Synth
