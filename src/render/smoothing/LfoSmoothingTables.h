#pragma once

#include <array>
#include <vector>

// The LFO edge-smoothing tables: for each oversampling factor F = 1..4 the rising half of a smooth
// step, 128 x F floats from nearly 0 to 1, so that an LFO jump is rounded over the same 128 frames
// at the host rate whatever the factor. Start-up builds them into the tables of StartupTables.h.
// (The same builders are also known as the band-limited step builders of factors 1 to 4, and the
// factor-4 kernel design as the band-limited kernel design.)

namespace Synth {

// The kernel values K of factor F: 0, then the 256 F - 1 taps of the unit-sum windowed sinc with
// that cutoff (a fraction of the sampling rate), 256 F floats. F is 1 to 4.
std::vector<float> designSmoothingKernel(int factor, float cutoff);

// The kernel of factor 4: 1024 floats.
std::array<float, 1024> buildSmoothingKernel1023(float cutoff);

// Writes the 128 F table values of factor F into pDest from the 256 F kernel values: the running
// sum C of the kernel in double precision, each C[j] rounded to float, then
// T[k] = scale x (C[128 F + k] - 0.5). With the symmetric unit-sum kernel and scale 2, T[0] is the
// central tap and the last value is 1.
void buildSmoothingTable1(float* pDest, const float* pKernel, float scale);
void buildSmoothingTable2(float* pDest, const float* pKernel, float scale);
void buildSmoothingTable3(float* pDest, const float* pKernel, float scale);
void buildSmoothingTable4(float* pDest, const float* pKernel, float scale);

}  // namespace Synth
