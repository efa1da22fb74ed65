/*
 * Designs a smoothing kernel and integrates it into the table of a rising half step. A kernel from
 * designSmoothingKernel goes to the builder of the same factor, which derives its lengths from it:
 * 256 x factor floats read, 128 x factor written.
 */
#include "render/smoothing/LfoSmoothingTables.h"

#include "DSP/FirDesign.h"
#include "common/Assert.h"

#include <algorithm>

namespace Synth {

namespace {

void buildSmoothingTable(int factor, float* pDest, const float* pKernel, float scale)
{
    SOLVANE_ASSERT(pDest != nullptr && pKernel != nullptr);
    const int half = 128 * factor;
    std::vector<float> running(static_cast<std::size_t>(2 * half));
    double sum = 0.0;
    // Summed in double so that rounding does not build up over as many as 1024 additions.
    for (int j = 0; j < 2 * half; ++j) {
        sum += pKernel[j];
        running[j] = static_cast<float>(sum);
    }
    for (int k = 0; k < half; ++k)
        pDest[k] = scale * (running[half + k] - 0.5f);
}

}  // namespace

std::vector<float> designSmoothingKernel(int factor, float cutoff)
{
    SOLVANE_ASSERT(factor >= 1 && factor <= 4);
    const std::vector<float> taps = designUnitSumKernel(256 * factor - 1, cutoff);
    std::vector<float> kernel(taps.size() + 1);
    // The leading zero puts the central tap at index 128 x factor, where the table starts: for
    // factor 1, tap 127 of 255 lands in kernel[128].
    kernel[0] = 0.0f;
    std::copy(taps.begin(), taps.end(), kernel.begin() + 1);
    return kernel;
}

std::array<float, 1024> buildSmoothingKernel1023(float cutoff)
{
    const std::vector<float> kernel = designSmoothingKernel(4, cutoff);
    std::array<float, 1024> result;
    std::copy(kernel.begin(), kernel.end(), result.begin());
    return result;
}

void buildSmoothingTable1(float* pDest, const float* pKernel, float scale)
{
    buildSmoothingTable(1, pDest, pKernel, scale);
}

void buildSmoothingTable2(float* pDest, const float* pKernel, float scale)
{
    buildSmoothingTable(2, pDest, pKernel, scale);
}

void buildSmoothingTable3(float* pDest, const float* pKernel, float scale)
{
    buildSmoothingTable(3, pDest, pKernel, scale);
}

void buildSmoothingTable4(float* pDest, const float* pKernel, float scale)
{
    buildSmoothingTable(4, pDest, pKernel, scale);
}

}  // namespace Synth
