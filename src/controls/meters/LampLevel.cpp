/*
 * Averages the audio signal between two GUI readings and maps that average to a lamp step. The
 * accumulate method republishes the mean so far, tagged with its epoch; takeMean advances the
 * epoch, which makes the next accumulate restart its sum, and lampStep turns the mean into an
 * index.
 */
#include "controls/meters/LampLevel.h"

#include "SIMD/FastMath.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

namespace Controls {

void LampLevel::accumulate(const float* block)
{
    const std::uint32_t taken = _takenEpoch.load(std::memory_order_acquire);
    // Long unread (no editor timer), the sum starts again before the count or the float precision runs out.
    if (taken != _seenEpoch || _count >= (1 << 24)) {
        _seenEpoch = taken;
        _sum = 0.0f;
        _count = 0;
    }
    float blockSum = 0.0f;
    for (int i = 0; i < _lanes; ++i)
        blockSum += block[i];
    _sum += blockSum;
    _count += _lanes;
    const float mean = _sum / static_cast<float>(_count);
    _published.store((static_cast<std::uint64_t>(_seenEpoch) << 32) | std::bit_cast<std::uint32_t>(mean),
                     std::memory_order_release);
}

float LampLevel::takeMean()
{
    const std::uint64_t published = _published.load(std::memory_order_acquire);
    const std::uint32_t epoch = _takenEpoch.load(std::memory_order_relaxed);
    _takenEpoch.store(epoch + 1, std::memory_order_release);
    if (static_cast<std::uint32_t>(published >> 32) != epoch)
        return 0.0f;
    return std::min(std::bit_cast<float>(static_cast<std::uint32_t>(published)), 1.0f);
}

int lampStep(float mean, bool bBipolar, bool bLog)
{
    float b;
    if (bBipolar) {
        // takeMean caps only the top, so the lower bound is applied here; a mean of 0 gives step
        // 31.
        b = std::max(mean, -1.0f) * 0.5f + 0.5f;
    } else if (!(mean > 0.0f)) {
        b = 0.0f;
    } else if (bLog) {
        const float d = _mm_cvtss_f32(Synth::FastLog2SSE(_mm_set1_ps(mean)));
        // Log2 values of -10 to 0 map to 0 to 1: a mean of 0.25 gives d near -2, b near 0.8 and
        // step 50.
        b = d <= -10.0f ? 0.0f : (d + 10.0f) * 0.1f;
    } else {
        b = mean;
    }
    // A b of 1 gives 63, one past the last step, so it is held at 62.
    return std::min(static_cast<int>(b * static_cast<float>(LampLevel::s_steps)), LampLevel::s_steps - 1);
}

}  // namespace Controls
