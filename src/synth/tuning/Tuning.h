#pragma once

#include <cstdint>

namespace Synth {

// Key to frequency under the part's fourteen scales. Every scale but the external one places the
// part's "Key" at its equal-tempered pitch relative to A4 = "Tuning"; the external one asks the
// process's MTS-ESP client.
class Tuning
{
public:
    // The values of the part's "Scale".
    enum class Scale : std::uint8_t
    {
        Edo12 = 0,
        Just5S1 = 1,
        Just5S2 = 2,
        Just5A = 3,
        Just7 = 4,
        Harmonic = 5,
        Edo15 = 6,
        Edo17 = 7,
        Edo19 = 8,
        Edo22 = 9,
        Edo24 = 10,
        Edo31 = 11,
        BohlenPierce = 12,
        MtsEsp = 13,
    };
    static constexpr int s_scaleCount = 14;

    // The twelve ratios of each just or harmonic scale ("Just 5S1" to "Harm"), from the scale's key
    // upwards.
    static const float s_ratios[5][12];

    // The frequency in Hz of MIDI note `note` played on `channel`: `tuning` is the frequency of A4,
    // `transpose` signed steps added to the note, `scale` 0..13 and `key` 0..11 (C to B).
    static float frequency(float tuning, int transpose, int scale, int key, int note, std::uint8_t channel);

    // The steps per octave of the equal division scales 6..11; 0 for every other scale.
    static int edoDivisions(int scale);
};

}  // namespace Synth
