/*
 * Builds lowpass kernels in steps: a raw sinc is windowed in place, scaled to unit sum and rounded
 * to float, and a running sum turns the result into a smooth step. Each stage takes the output of
 * the one before.
 */
#include "DSP/FirDesign.h"

#include "common/Assert.h"

#include <cmath>
#include <numbers>

namespace Synth {

std::vector<double> sincKernel(int count, float cutoff)
{
    SOLVANE_ASSERT(count >= 0);
    std::vector<double> kernel(static_cast<std::size_t>(count));
    const double twoX = 2.0 * static_cast<double>(cutoff);
    // Five taps run from -2 to 2, four from -1 to 2.
    const int first = -(count - 1) / 2;
    for (int j = 0; j < count; ++j) {
        const int i = first + j;
        // sin(v) / v would be 0 / 0 here; its limit is 1.
        if (i == 0) {
            kernel[j] = 1.0;
        } else {
            const double v = (twoX * i) * std::numbers::pi;
            kernel[j] = std::sin(v) / v;
        }
    }
    return kernel;
}

double applyNormalisedBlackman(std::vector<double>& kernel)
{
    const std::size_t n = kernel.size();
    std::vector<double> window(n);
    // Dividing by n + 1 keeps the zero end points outside: three taps get the weights 0.34, 1 and
    // 0.34.
    const double step = 1.0 / static_cast<double>(n + 1);
    const double twoPi = 2.0 * std::numbers::pi;
    double windowSum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = (static_cast<double>(k + 1) * step) * twoPi;
        window[k] = 0.08 * std::cos(2.0 * x) + (0.42 - 0.5 * std::cos(x));
        windowSum += window[k];
    }
    const double normalise = n == 0 ? 0.0 : 1.0 / windowSum;
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        kernel[k] *= window[k] * normalise;
        sum += kernel[k];
    }
    return sum;
}

std::vector<float> designUnitSumKernel(int taps, float cutoff)
{
    std::vector<double> h = sincKernel(taps, cutoff);
    const double sum = applyNormalisedBlackman(h);
    SOLVANE_ASSERT(sum != 0.0);
    // Windowing changes the kernel's sum, so it is scaled once more to pass 0 Hz at gain 1.
    const double scale = 1.0 / sum;
    std::vector<float> kernel(h.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        kernel[i] = static_cast<float>(h[i] * scale);
    return kernel;
}

std::vector<float> designSmoothStep(int taps, float cutoff)
{
    const std::vector<float> kernel = designUnitSumKernel(taps, cutoff);
    std::vector<float> step(kernel.size() + 1);
    double running = 0.0;
    step[0] = 0.0f;
    for (std::size_t j = 0; j < kernel.size(); ++j) {
        // The sum stays in double, so rounding errors of the entries do not build up.
        running += kernel[j];
        step[j + 1] = static_cast<float>(running);
    }
    return step;
}

}  // namespace Synth
