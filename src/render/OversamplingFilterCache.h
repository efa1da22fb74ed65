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

    OversamplingFilterCache(int sampleRate, int factor, int channels);

    // Takes the format of `format` (rate, factor, channels), sets the change flags and designs or
    // resets the filters of the new format.
    void update(const OversamplingFilterCache& format);

    int getSampleRate() const { return _sampleRate; }
    int getFactor() const { return _factor; }
    const std::uint8_t& factorRef() const { return _factor; }
    int getChannelCount() const { return _channels; }
    std::uint8_t getChangeFlags() const { return _changeFlags; }
    void clearChangeFlags() { _changeFlags = 0; }
    double getSamplePeriod() const { return _samplePeriod; }
    float getOversampledRate() const { return _oversampledRate; }
    const float& oversampledRateRef() const { return _oversampledRate; }

    // The filter map of factor 2, 3 or 4.
    FilterMap& getFilters(int factor);
    const FilterMap& getFilters(int factor) const;

    // One step of one channel: factor x lanes oversampled samples in, lanes host-rate samples
    // out (4 lanes in the SSE build, 8 in the others). Factor 1 copies. A channel without a
    // filter raises std::out_of_range.
    void decimateSSE(float* pOut, const float* pIn, int channel);
    void decimateAVX(float* pOut, const float* pIn, int channel);
    void decimateAVX2(float* pOut, const float* pIn, int channel);

private:
    std::int32_t _sampleRate;
    std::uint8_t _factor;
    std::uint8_t _channels;
    std::uint8_t _changeFlags = 0;
    double _samplePeriod;
    float _oversampledRate;
    FilterMap _filters[3];  // factors 2, 3, 4
};

}  // namespace Synth
