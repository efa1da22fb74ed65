#pragma once

#include "render/effects/ReverbState.h"

// The reverb's block kernel and its modulated delay-line read, one entry per build:
//  - renderReverb renders `count` frames (1 to the build's lane count) of the wet signal over the
//    two send channels;
//  - readModulatedBlock reads one line at the build's lane count of fractional positions (lane k
//    reads `pDelays[k]` - 0.5 - k samples from the read position, interpolated through three taps)
//    and advances the read position by `count`.

namespace Synth {

namespace sse {
void renderReverb(ReverbKernelState& state, const ReverbControls& controls, float* pLeft, float* pRight,
                  int count);
void readModulatedBlock(ReverbLine& line, const float* pDelays, float* pOut, int count);
}  // namespace sse

namespace avx {
void renderReverb(ReverbKernelState& state, const ReverbControls& controls, float* pLeft, float* pRight,
                  int count);
void readModulatedBlock(ReverbLine& line, const float* pDelays, float* pOut, int count);
}  // namespace avx

namespace avx2 {
void renderReverb(ReverbKernelState& state, const ReverbControls& controls, float* pLeft, float* pRight,
                  int count);
void readModulatedBlock(ReverbLine& line, const float* pDelays, float* pOut, int count);
}  // namespace avx2

}  // namespace Synth
