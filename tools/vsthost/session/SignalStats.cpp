/*
 * Classifies samples as they are added and keeps running totals, so peak and RMS can be read after
 * any number of blocks.
 */
#include "vsthost/session/SignalStats.h"

#include <cmath>
#include <limits>

namespace VstHost {

void SignalStats::add(const float* samples, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        float v = samples[i];
        switch (std::fpclassify(v)) {
        case FP_NAN:
            ++_nans;
            // Skips the sums below: one NaN or infinity would stay in _sumOfSquares for good.
            continue;
        case FP_INFINITE:
            ++_infs;
            continue;
        case FP_SUBNORMAL:
            ++_denormals;
            // A denormal is finite, so it is counted here and still measured below.
            break;
        default:
            break;
        }
        float magnitude = std::fabs(v);
        if (magnitude > _peak)
            _peak = magnitude;
        _sumOfSquares += static_cast<double>(v) * v;
        ++_finite;
    }
    _frames += static_cast<std::uint64_t>(frames);
}

double SignalStats::getRms() const
{
    // Over the finite samples, so one NaN does not hide the level of the rest.
    return _finite ? std::sqrt(_sumOfSquares / static_cast<double>(_finite)) : 0.0;
}

double SignalStats::toDbfs(double level)
{
    // A level of 0.5 gives about -6.02 dB; zero never reaches the logarithm.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

}  // namespace VstHost
