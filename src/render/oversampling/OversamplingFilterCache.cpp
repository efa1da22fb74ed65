/*
 * Holds a render format together with the decimation filters it needs. An update stores the
 * format, records what changed, then designs or restarts one filter per channel; getFilter later
 * looks that filter up from the stored rate and factor, so update has to come before decimation.
 * Entries carry running history besides coefficients, which makes them per-channel state and not
 * just cached designs.
 */
#include "render/oversampling/OversamplingFilterCache.h"

#include "DSP/FirDesign.h"
#include "common/Assert.h"

#include <algorithm>
#include <stdexcept>

namespace Synth {

namespace {

constexpr int s_bucketCount = 8;

}  // namespace

float OversamplingFilterCache::cutoffFactorOf(int factor)
{
    SOLVANE_ASSERT(factor >= 2 && factor <= s_maxFactor);
    static constexpr float s_factors[3] = {0.0958333313f, 0.0638888851f, 0.0479166657f};
    return s_factors[factor - 2];
}

double OversamplingFilterCache::cutoffOf(int factor, int sampleRate)
{
    // At 48000 Hz and factor 2 this is 20000 + 0.5 x 0.09583 x 48000, about 22300 Hz; at factor 4
    // about 21150 Hz.
    return 20000.0 + 0.5 * static_cast<double>(cutoffFactorOf(factor)) * sampleRate;
}

OversamplingFilterCache::OversamplingFilterCache(int sampleRate, int factor, int channels)
    : _sampleRate(sampleRate), _factor(static_cast<std::uint8_t>(factor)),
      _channels(static_cast<std::uint8_t>(channels)),
      _samplePeriod(sampleRate > 0 ? 1.0 / (static_cast<double>(sampleRate) * factor) : 0.0),
      _oversampledRate(static_cast<float>(sampleRate) * static_cast<float>(factor)),
      _filters{FilterMap(s_bucketCount), FilterMap(s_bucketCount), FilterMap(s_bucketCount)}
{
    SOLVANE_ASSERT(sampleRate >= 0);
    SOLVANE_ASSERT(factor >= 1 && factor <= s_maxFactor);
    SOLVANE_ASSERT(channels >= 0 && channels <= 255);
    for (FilterMap& map : _filters)
        map.max_load_factor(1.0f);
}

void OversamplingFilterCache::update(const OversamplingFilterCache& format)
{
    update(format._sampleRate, format._factor, format._channels);
}

void OversamplingFilterCache::update(int sampleRate, int factor, int channels)
{
    SOLVANE_ASSERT(sampleRate >= 0);
    SOLVANE_ASSERT(factor >= 1 && factor <= s_maxFactor);
    SOLVANE_ASSERT(channels >= 0 && channels <= 255);
    const bool bRateChanged = sampleRate != _sampleRate;
    const bool bFactorChanged = factor != _factor;
    // Assigned, not merged with the old flags: a second update with the same format resets them to
    // 0, so the owner has to react before updating again.
    _changeFlags = static_cast<std::uint8_t>((bRateChanged ? s_rateChanged : 0) |
                                             (bFactorChanged ? s_factorChanged : 0));
    _sampleRate = sampleRate;
    _factor = static_cast<std::uint8_t>(factor);
    _channels = static_cast<std::uint8_t>(channels);
    _samplePeriod = sampleRate > 0 ? 1.0 / (static_cast<double>(sampleRate) * factor) : 0.0;
    _oversampledRate = static_cast<float>(sampleRate) * static_cast<float>(factor);

    // Returning only now means that a change to factor 1, or to no rate, is still stored and
    // flagged.
    if (factor == 1 || sampleRate == 0)
        return;
    // An unchanged format keeps its filters running; it still gets the filters it lacks (a
    // record built with a factor above 1, or more channels than before), so a decimation never
    // meets a channel without one.
    const bool bRestart = bRateChanged || bFactorChanged;
    FilterMap& map = getFilters(factor);
    for (int channel = 0; channel < channels; ++channel) {
        // The key leaves out the factor because each factor has its own map. getFilter must form
        // the same sum: channel 1 at 48000 Hz is 48001.
        const std::int32_t key = sampleRate + channel;
        const auto found = map.find(key);
        if (found == map.end())
            map.emplace(key, designFilter(factor, sampleRate));
        else if (bRestart)
            std::fill(std::begin(found->second.history), std::end(found->second.history), 0.0f);
    }
}

OversamplingFilterCache::FilterMap& OversamplingFilterCache::getFilters(int factor)
{
    SOLVANE_ASSERT(factor >= 2 && factor <= s_maxFactor);
    return _filters[factor - 2];
}

const OversamplingFilterCache::FilterMap& OversamplingFilterCache::getFilters(int factor) const
{
    SOLVANE_ASSERT(factor >= 2 && factor <= s_maxFactor);
    return _filters[factor - 2];
}

OversamplingFilterCache::FilterEntry& OversamplingFilterCache::getFilter(int channel)
{
    FilterMap& map = getFilters(_factor);
    const auto found = map.find(_sampleRate + channel);
    if (found == map.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    // References into an unordered_map survive a rehash, so filters added later do not invalidate
    // this one.
    return found->second;
}

OversamplingFilterCache::FilterEntry OversamplingFilterCache::designFilter(int factor, int sampleRate)
{
    FilterEntry entry;
    entry.slots = slotsOf(factor);
    // The cutoff as a fraction of the oversampled rate, such as 22300 / 96000 = 0.232. The rate
    // must not be 0 here, which the early return in update ensures.
    const float cutoff =
        static_cast<float>(cutoffOf(factor, sampleRate) / (static_cast<double>(factor) * sampleRate));
    const std::vector<float> taps = designUnitSumKernel(entry.slots - 1, cutoff);
    // Slot 0 keeps its initial 0, which pads the odd tap count to whole vectors: factor 4 has 95
    // taps in 96 slots, exactly filling the array.
    std::copy(taps.begin(), taps.end(), entry.coefficients + 1);
    return entry;
}

}  // namespace Synth
