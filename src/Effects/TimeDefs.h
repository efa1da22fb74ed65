#pragma once

#include <string>

// The 22 tempo divisions that every tempo-synced parameter shares, from "4" (four whole notes)
// down to "1/32"; "+" marks a dotted value, "t" a triplet. A division's rate is in cycles per
// quarter note: at tempo T (quarter notes per minute) it sounds at rate x T / 60 Hz and lasts
// 60 / (rate x T) seconds.
class TimeDefs {
public:
    static constexpr int s_numDivisions = 22;

    static const char* getName(int index);
    static float getRate(int index);
    static float getFrequency(int index, float tempo) { return getRate(index) * tempo / 60.0f; }
    static float getSeconds(int index, float tempo) { return 60.0f / (getRate(index) * tempo); }

    // Division index of a normalised value x in 0..1, rounding half up, and the value quantised
    // onto the divisions.
    static int index22(float x);
    static float quantise22(float x);
    // The same over 23 entries, whose entry 0 means stopped.
    static int index23(float x);
    static float quantise23(float x);
    // An old synced value read over 22 divisions, as the newer reading over 23 entries.
    static float shift22to23(float x);

    // A length in seconds as a note length at a tempo: "1", "1/4", "1/2t", or the number of whole
    // notes when no note length up to 1/128 fits.
    static std::string lengthText(float seconds, float tempo);
};
