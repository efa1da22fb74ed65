/*
 * Turns a MIDI note into a frequency in Hz with one formula per family of scales. The internal
 * scales are anchored on `tuning`; those that use `key` combine its equal-tempered offset with the
 * steps counted from it. Nothing is stored between calls, and both constant tables are indexed by
 * scale number.
 */
#include "synth/tuning/Tuning.h"

#include "common/Assert.h"
#include "synth/tuning/MtsEspClient.h"

#include <cmath>

namespace Synth {

// Rows follow scales 1..5, so reordering `Scale` would silently select other ratios.
const float Tuning::s_ratios[5][12] = {
    {1.0f, 16.0f / 15, 9.0f / 8, 6.0f / 5, 5.0f / 4, 4.0f / 3, 45.0f / 32, 3.0f / 2, 8.0f / 5, 5.0f / 3,
     16.0f / 9, 15.0f / 8},
    {1.0f, 16.0f / 15, 10.0f / 9, 6.0f / 5, 5.0f / 4, 4.0f / 3, 45.0f / 32, 3.0f / 2, 8.0f / 5, 5.0f / 3,
     9.0f / 5, 15.0f / 8},
    {1.0f, 16.0f / 15, 9.0f / 8, 6.0f / 5, 5.0f / 4, 4.0f / 3, 45.0f / 32, 3.0f / 2, 8.0f / 5, 5.0f / 3,
     9.0f / 5, 15.0f / 8},
    {1.0f, 15.0f / 14, 8.0f / 7, 6.0f / 5, 5.0f / 4, 4.0f / 3, 7.0f / 5, 3.0f / 2, 8.0f / 5, 5.0f / 3,
     7.0f / 4, 15.0f / 8},
    {1.0f, 17.0f / 16, 9.0f / 8, 19.0f / 16, 5.0f / 4, 21.0f / 16, 11.0f / 8, 3.0f / 2, 13.0f / 8, 27.0f / 16,
     7.0f / 4, 15.0f / 8},
};

int Tuning::edoDivisions(int scale)
{
    static constexpr int s_divisions[6] = {15, 17, 19, 22, 24, 31};
    if (scale < static_cast<int>(Scale::Edo15) || scale > static_cast<int>(Scale::Edo31))
        return 0;
    // Scale 9 reads index 9 - 6 = 3, which is 22.
    return s_divisions[scale - static_cast<int>(Scale::Edo15)];
}

float Tuning::frequency(float tuning, int transpose, int scale, int key, int note, std::uint8_t channel)
{
    SOLVANE_ASSERT(scale >= 0 && scale < s_scaleCount);
    // The key's equal-tempered offset from A in octaves: where the non-12 scales put their degree 0.
    const float keyOctaves = static_cast<float>(key - 9) / 12.0f;
    switch (static_cast<Scale>(scale)) {
    case Scale::Edo12:
        return tuning * std::exp2(static_cast<float>(note + transpose - 69) / 12.0f);
    case Scale::Just5S1:
    case Scale::Just5S2:
    case Scale::Just5A:
    case Scale::Just7:
    case Scale::Harmonic: {
        // Octave and degree by floor division, so that notes below the key's lowest degree 0 (low
        // notes with a negative transpose) land on a degree of the octave below, never on a
        // negative table index.
        const int m = note + transpose - key + 24;
        // Integer division truncates toward zero, hence the separate negative branch: m = -1 gives
        // octave -1 and degree 11, m = -12 octave -1 and degree 0.
        const int octave = m >= 0 ? m / 12 : -((11 - m) / 12);
        const int degree = m - 12 * octave;
        const float ratio = s_ratios[scale - static_cast<int>(Scale::Just5S1)][degree];
        // The -2 takes back the 24 steps added to m, and the -5 puts degree 0 on note 60 + key:
        // key 9 and note 69 give octave 7, degree 0 and exactly `tuning`.
        return tuning * ratio * std::exp2(keyOctaves + static_cast<float>(octave) - 2.0f - 5.0f);
    }
    case Scale::Edo15:
    case Scale::Edo17:
    case Scale::Edo19:
    case Scale::Edo22:
    case Scale::Edo24:
    case Scale::Edo31: {
        // Note 60 + key is step 0: in scale 8 with key 9, note 88 is 19 steps up and sounds at
        // twice `tuning`.
        const float steps = static_cast<float>(note - key + transpose - 60);
        return tuning * std::exp2(steps / static_cast<float>(edoDivisions(scale)) + keyOctaves);
    }
    case Scale::BohlenPierce: {
        const float steps = static_cast<float>(note + transpose - key - 60);
        // Thirteen steps multiply the frequency by 3, not 2.
        return tuning * std::exp2(keyOctaves) * std::pow(3.0f, steps / 13.0f);
    }
    case Scale::MtsEsp:
        // Tuning, transpose and key have no effect here, and no other scale reads the channel.
        return static_cast<float>(MtsEspClient::s_processNoteToFrequency(note, channel));
    }
    return tuning;
}

}  // namespace Synth
