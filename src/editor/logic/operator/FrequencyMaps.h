#pragma once

#include <cstdint>

// The frequency control's two sliders over one stored operator frequency: which positions show a
// frequency in each "Freq Mode" (0 ratio, 1 semitones and cents, 2 fixed hertz) and which
// frequency the positions give. Free of Windows, so the maps are tested natively.
namespace Editor {

struct FrequencySliders
{
    int coarse = 0;
    int fine = 0;
    bool operator==(const FrequencySliders&) const = default;
};

// The caption shown before the control first learns its mode.
inline constexpr const char* s_unsetFrequencyCaption = "Crs  Fin";

// The units of the two sliders in a mode (spaces kept: they line the words up over the sliders);
// a mode outside 0..2 reads as fixed hertz, the last one.
const char* frequencyCaption(int mode);

// The slider positions that show frequency v (a ratio in modes 0 and 1, hertz in mode 2). In
// semitone mode the cents stay within -50..50 and the whole stays within 60 semitones 50 cents;
// in the other modes the fine position may come out one above its range, which the slider clamps.
FrequencySliders slidersFromFrequency(int mode, float v);
// The frequency of two slider positions.
float frequencyFromSliders(int mode, FrequencySliders s);

// In ratio mode a step of the coarse slider skips the useless ratio 0 (both at 0 becomes 0.5) and
// steps from exactly 0.5 up to a whole 1 (coarse 1 with fine 100 becomes 1.0): the positions to
// commit after the coarse slider moved to s while storedValue was the frequency before.
FrequencySliders adjustRatioCoarseStep(FrequencySliders s, float storedValue);

// The positions of the reset to zero (Ctrl+Shift+right click): ratio 1, 0 semitones, 100 Hz.
FrequencySliders zeroFrequencySliders(int mode);

}  // namespace Editor
