#pragma once

#include <cstdint>
#include <unordered_map>

namespace Synth {

// The audio format a part (or the engine) renders at: the host rate, the oversampling factor and
// the derived rates, with one decimation filter and its history per (rate, channel) for each
// factor 2, 3 and 4. Filters are kept when the format changes, so going back to a rate or factor
// seen before designs nothing.
//
// The modulation value records read the factor through a reference at every request, which is
// why the factor is exposed as a reference to the byte itself.
class OversamplingFilterCache
{
public:
    // Bits of the change flags, set by update and cleared by the owner once it has reacted.
    static constexpr std::uint8_t s_rateChanged = 0x01;
    static constexpr std::uint8_t s_factorChanged = 0x02;  // also: the step buffers must be rebuilt

    static constexpr int s_maxFactor = 4;
    static constexpr int s_maxSlots = 96;

    // One decimation filter: `slots` coefficients (slot 0 is 0) and as many history samples,
    // oldest first. slots is a multiple of 8 so that both vector widths see whole vectors.
    struct FilterEntry
    {
        int slots = 0;
        alignas(32) float coefficients[s_maxSlots] = {};
        alignas(32) float history[s_maxSlots] = {};
    };
    using FilterMap = std::unordered_map<std::int32_t, FilterEntry>;

    // The filter of one factor: its taps (slots - 1) and the coefficient factor g of its cutoff,
    // 20000 Hz + 0.5 x g x the host rate.
    static constexpr int slotsOf(int factor) { return 24 * factor; }
    static float cutoffFactorOf(int factor);
    static double cutoffOf(int factor, int sampleRate);

    // A format record: the rate (0 while the host has not given one), the factor 1 to 4 and the
    // channel count. Designs nothing; update does, on the cache that keeps the filters.
    OversamplingFilterCache(int sampleRate, int factor, int channels);

    // Takes the format of `format` (rate, factor, channels) and sets the change flags to what
    // changed. For a factor above 1 the filter of every channel at the new rate is made ready: a
    // filter seen before starts again from silence when the rate or factor changed (and is left
    // running otherwise); a missing one is designed. Without a rate there is nothing to design.
    void update(const OversamplingFilterCache& format);
    void update(int sampleRate, int factor, int channels);

    int getSampleRate() const { return _sampleRate; }
    int getFactor() const { return _factor; }
    const std::uint8_t& factorRef() const { return _factor; }
    int getChannelCount() const { return _channels; }
    std::uint8_t getChangeFlags() const { return _changeFlags; }
    void clearChangeFlags() { _changeFlags = 0; }
    // 1 / (rate x factor) in seconds, 0 without a rate.
    double getSamplePeriod() const { return _samplePeriod; }
    float getOversampledRate() const { return _oversampledRate; }
    const float& oversampledRateRef() const { return _oversampledRate; }

    // The filter map of factor 2, 3 or 4.
    FilterMap& getFilters(int factor);
    const FilterMap& getFilters(int factor) const;

    // The filter of `channel` at the current rate and factor (above 1); a channel without one
    // raises std::out_of_range.
    FilterEntry& getFilter(int channel);

    // One step of one channel: factor x lanes oversampled samples in, lanes host-rate samples
    // out (4 lanes in the SSE build, 8 in the others). Factor 1 copies. A channel without a
    // filter raises std::out_of_range.
    void decimateSSE(float* pOut, const float* pIn, int channel);
    void decimateAVX(float* pOut, const float* pIn, int channel);
    void decimateAVX2(float* pOut, const float* pIn, int channel);

    // The decimators of one filter: for each output frame j in order, the history moves on by
    // the factor's samples j x factor .. j x factor + factor - 1 of `pIn`, and output j is the sum
    // of coefficient k times history k over every slot. SSE: 4 outputs from factor x 4 inputs;
    // AVX and AVX2: 8 from factor x 8.
    static void decimate2SSE(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate3SSE(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate4SSE(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate2AVX(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate3AVX(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate4AVX(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate2AVX2(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate3AVX2(FilterEntry& filter, float* pOut, const float* pIn);
    static void decimate4AVX2(FilterEntry& filter, float* pOut, const float* pIn);

private:
    static FilterEntry designFilter(int factor, int sampleRate);

    std::int32_t _sampleRate;
    std::uint8_t _factor;
    std::uint8_t _channels;
    std::uint8_t _changeFlags = 0;
    double _samplePeriod;
    float _oversampledRate;
    FilterMap _filters[3];  // factors 2, 3, 4
};

}  // namespace Synth
