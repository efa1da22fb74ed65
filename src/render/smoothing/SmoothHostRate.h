#pragma once

namespace Synth {

// The host-rate samples of a value that moves at the oversampled rate, in the build named by the
// suffix (4 lanes in the SSE build, 8 in the others): host frame j of a step is oversampled frame
// j x factor of the step's factor x lanes frames, and sub-step `subStep` holds frames subStep x
// lanes onwards. Writes the host frames this sub-step owns from `pSubStep` into `pHostRate`; the
// others stay, so the host-rate vector is whole after the step's last sub-step.
void pickHostRateSSE(int factor, int subStep, const float* pSubStep, float* pHostRate);
void pickHostRateAVX(int factor, int subStep, const float* pSubStep, float* pHostRate);
void pickHostRateAVX2(int factor, int subStep, const float* pSubStep, float* pHostRate);

}  // namespace Synth
