/*
 * Returns a pointer to the operator waveform's array form compiled for the requested build level.
 */
#include "render/algorithm/WaveShape.h"

#include "SIMD/BuildDispatch.h"

namespace Synth {

WaveShapeBlockFn waveShapeBlock(std::int32_t level)
{
    return pickBuild<WaveShapeBlockFn>(level, &sse::waveShapeBlock, &avx::waveShapeBlock,
                                       &avx2::waveShapeBlock);
}

}  // namespace Synth
