#pragma once

#include <cstdint>
#include <random>

namespace Synth {

// The part's output bit-depth reduction: plain truncation toward zero by masking the bits of
// 1 + |x|, or rounding with triangular dither shaped by a first difference (most of its power near
// the Nyquist frequency, where it is least audible). The part engine owns one and prepares it at
// every preparation of the part. The work buffer holds the shaped noise of the current step, drawn
// on channel 0 and reused on channel 1; the filter state carries from step to step.
//
// Each quantiser draws from a generator of its own, so no two parts (of one engine or of several
// plug-in instances, on whichever audio threads) share one.
//
// Threads: the part render, under the part mutex; prepare during configuration.
class OutputQuantizer
{
public:
    static constexpr int s_coefficientCount = 8;
    static constexpr int s_stateCount = 16;
    // The dither filter's gain at the Nyquist frequency: a first difference 0.725 (u_k - u_(k-1)).
    static constexpr float s_ditherGain = 1.45f;

    // The filter state: entries 0..3 the input history (newest first), 4..7 the output history.
    static constexpr int s_inputHistory = 0;
    static constexpr int s_outputHistory = 4;

    OutputQuantizer();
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
    // `bitDepth` bits (8..23; 24 means no reduction and the caller skips it), in the build named by
    // the suffix; with dither the noise is drawn on channel 0 and reused on channel 1. Needs a
    // work buffer of at least the build's lane count.
    void processSSE(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);
    void processAVX(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);
    void processAVX2(float* pSamples, std::int32_t channel, std::int32_t bitDepth, bool bDither);

    // Starts the noise generator over from `seed` (tests repeat a run with it).
    void seedNoise(std::uint64_t seed) { _random.seed(seed); }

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
    // The shaped noise of one step of `lanes` samples into the work buffer.
    void makeNoise(int lanes);

    std::int32_t _channelCount = 0;
    float* _pWork = nullptr;  // 32-byte aligned
    std::int32_t _workSize = 0;
    std::int32_t _workCapacity = 0;
    alignas(32) float _feedForward[s_coefficientCount] = {};
    alignas(32) float _feedback[s_coefficientCount] = {};
    alignas(32) float _filterState[s_stateCount] = {};
    std::mt19937_64 _random;
};

}  // namespace Synth
