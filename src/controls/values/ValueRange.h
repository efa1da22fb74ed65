#pragma once

#include "controls/drawing/ScaleMaths.h"

#include <algorithm>
#include <cmath>

// The arithmetic of a bar control's integer range [min, max] as a fraction 0..1, shared by the
// slider and the range bar. A range that reaches below zero keeps zero at the middle: each side
// spreads over its own half. Free of Windows.
namespace Controls {

constexpr float normFromValue(int v, int min, int max)
{
    if (min < 0) {
        if (v >= 0)
            return max > 0 ? 0.5f + 0.5f * static_cast<float>(v) / static_cast<float>(max) : 0.5f;
        return 0.5f + 0.5f * static_cast<float>(v) / static_cast<float>(-min);
    }
    if (max == min)
        return 0.0f;
    return static_cast<float>(v - min) / static_cast<float>(max - min);
}

// x outside 0..1 (NaN included) counts as the nearer end.
inline int valueFromNorm(float x, int min, int max)
{
    if (!(x >= 0.0f))
        x = 0.0f;
    x = std::min(x, 1.0f);
    if (min < 0) {
        const float t = 2.0f * x - 1.0f;
        return roundHalfAway(std::fabs(t) * static_cast<float>(t >= 0.0f ? max : min));
    }
    return std::min(static_cast<int>(static_cast<float>(max - min + 1) * x + static_cast<float>(min)), max);
}

// The ends a range bar shows for a pair of values, whatever pair it showed before: the high end
// where it is (inside the range, above its bottom), the low end where it is but at least one below
// the high. An inverted pair thus shows as the step just below its high value, the same however
// the sets that made it came. A range of one value shows both ends on it.
struct RangeEnds
{
    int low;
    int high;
    bool operator==(const RangeEnds&) const = default;
};
constexpr RangeEnds rangeBarEnds(int low, int high, int min, int max)
{
    const int top = std::clamp(high, std::min(min + 1, max), max);
    return {std::clamp(std::min(low, top - 1), min, max), top};
}

// The raw mouse travel per value step of a fine drag along a track of this length in pixels:
// about three pixels' worth of a value, never under 4.
constexpr int fineStepFor(int length, int min, int max)
{
    return std::max(
        static_cast<int>(static_cast<float>(length) / static_cast<float>(max - min + 1) * 3.0f + 1.0f), 4);
}

}  // namespace Controls
