#pragma once

namespace Synth {

class OversamplingFilterCache;

// One step of one channel of a part brought back to the host rate, in the build named by the
// suffix: the cache's factor x lanes oversampled samples at pIn give lanes host-rate samples at
// pOut (4 lanes in the SSE build, 8 in the others). Factor 1 copies. The channel's filter must
// have been made ready by the cache's update; a missing one raises std::out_of_range.
void decimateStepSSE(OversamplingFilterCache& cache, float* pOut, const float* pIn, int channel);
void decimateStepAVX(OversamplingFilterCache& cache, float* pOut, const float* pIn, int channel);
void decimateStepAVX2(OversamplingFilterCache& cache, float* pOut, const float* pIn, int channel);

}  // namespace Synth
