#pragma once

#include <vector>

// Small filter designs made at configuration time: a one-pole high-pass (the dither shaping of the
// output quantiser) and the exponential it rests on (also used by the reverb's coefficient
// tables).

namespace Synth {

// exp(-2 pi x) in single precision: the pole of a one-pole filter at normalised frequency x.
float expNeg2Pi(float x);

// The normalised frequency whose one-pole pole is p: -ln(p) / (2 pi); the largest float for
// p = 0 exactly (a pole at 0 lies at infinite frequency). A negative p has no such frequency and
// gives NaN.
float poleToFrequency(float pole);

// A transient design: feed-forward coefficients b and feedback coefficients a, order + 1 each.
struct FilterCoefficients
{
    std::vector<float> b;
    std::vector<float> a;

    // Both vectors get order + 1 zero entries.
    void resize(int order);

    // First-order high-pass with its pole at p = expNeg2Pi(fc): gain g at the Nyquist frequency,
    // 0 at 0 Hz. b = {(p + 1) x 0.5 x g, -b0}, a = {0, p}.
    void designHighpass(float normalisedFrequency, float gain);
};

}  // namespace Synth
