/*
 * Converts between a stored frequency and a pair of slider positions, and corrects the pairs that
 * a coarse step or a reset gives. Both directions pass the mode through the same clamp, so they
 * agree on how an unknown mode is read. No state is kept.
 */
#include "editor/logic/operator/FrequencyMaps.h"

#include <algorithm>
#include <cmath>

namespace Editor {

namespace {

constexpr const char* s_captions[3] = {"1x .005x", "Semi  c ", "100 .5Hz"};
constexpr float s_fineRatioStep = 0.005f;
constexpr float s_fineHzStep = 0.5f;
constexpr int s_centLimit = 6050;

int modeIndex(int mode)
{
    return std::clamp(mode, 0, 2);
}

FrequencySliders semitoneSliders(float ratio)
{
    // A ratio of 0 or less (never stored, but a value is a value) shows the lowest position.
    const float cents = ratio > 0.0f ? std::round(std::log2(ratio) * 1200.0f) : -1.0e9f;
    // Clamped while still a float, so an infinite ratio ends at 6050 cents (60 and 50) before the
    // cast to int.
    const int c = static_cast<int>(
        std::clamp(cents, static_cast<float>(-s_centLimit), static_cast<float>(s_centLimit)));
    // The remainder takes the sign of c, so each side rounds away from zero: 170 cents become 2
    // and -30, -170 become -2 and 30.
    const int l = c % 100;
    if (c >= 0 && l >= 51)
        return {c / 100 + 1, l - 100};
    if (c < 1 && l < -50)
        return {c / 100 - 1, l + 100};
    return {c / 100, l};
}

}  // namespace

const char* frequencyCaption(int mode)
{
    return s_captions[modeIndex(mode)];
}

FrequencySliders slidersFromFrequency(int mode, float v)
{
    if (modeIndex(mode) == 1)
        return semitoneSliders(v);
    const float u = std::max(0.0f, modeIndex(mode) == 0 ? v : v / 100.0f);
    const float whole = std::floor(u);
    // 440 Hz in mode 2 gives u = 4.4, so coarse 4 and fine 80, which map back to 400 + 40.
    return {static_cast<int>(whole), static_cast<int>(std::lround((u - whole) / s_fineRatioStep))};
}

float frequencyFromSliders(int mode, FrequencySliders s)
{
    switch (modeIndex(mode)) {
    case 0:
        return static_cast<float>(s.coarse) + static_cast<float>(s.fine) * s_fineRatioStep;
    case 1:
        return std::exp2(static_cast<float>(s.coarse) / 12.0f + static_cast<float>(s.fine) / 1200.0f);
    default:
        return static_cast<float>(s.coarse) * 100.0f + static_cast<float>(s.fine) * s_fineHzStep;
    }
}

FrequencySliders adjustRatioCoarseStep(FrequencySliders s, float storedValue)
{
    if (s.coarse == 0 && s.fine == 0)
        return {0, 100};
    // 0.5 shows as 0 and 100, so a step up arrives as 1 and 100, which would give 1.5. The
    // storedValue test leaves a step down from 2.5 alone, as it arrives with the same positions.
    if (s.coarse == 1 && s.fine == 100 && storedValue == 0.5f)
        return {1, 0};
    return s;
}

FrequencySliders zeroFrequencySliders(int mode)
{
    return {modeIndex(mode) == 1 ? 0 : 1, 0};
}

}  // namespace Editor
