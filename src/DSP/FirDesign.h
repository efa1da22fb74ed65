#pragma once

#include <vector>

// Finite impulse response design at load and configuration time: a sinc kernel, the Blackman
// window that makes it a usable lowpass, and the smooth steps that start-up integrates from it.
// Everything is computed in double precision with the run time's sine and cosine; only the
// finished taps are rounded to float.

namespace Synth {

// The n taps of sin(v) / v with v = 2 x i pi, for i from -(n - 1) / 2 (integer division) up to
// that plus n - 1; exactly 1 at i = 0. `cutoff` is a fraction of the sampling rate, taken as the
// float it is and widened. An even n puts the extra tap on the right.
std::vector<double> sincKernel(int count, float cutoff);

// Multiplies `kernel` by the Blackman window of its length whose zero end points lie just outside
// it, normalised to unit sum, and returns the sum of the windowed kernel. An empty kernel gives 0.
double applyNormalisedBlackman(std::vector<double>& kernel);

// The windowed sinc of `taps` taps scaled to unit sum, each tap rounded to float.
std::vector<float> designUnitSumKernel(int taps, float cutoff);

// The running sum of the unit-sum kernel of `taps` taps: taps + 1 floats from exactly 0 to 1
// (within rounding), each entry summed in double and rounded on its own.
std::vector<float> designSmoothStep(int taps, float cutoff);

}  // namespace Synth
