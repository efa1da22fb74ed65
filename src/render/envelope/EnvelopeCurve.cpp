/*
 * Maps a processor level to the matching build's array-form envelope curve, returned as a function
 * pointer.
 */
#include "render/envelope/EnvelopeCurve.h"

#include "SIMD/BuildDispatch.h"

namespace Synth {

EnvelopeCurveBlockFn envelopeCurveBlock(std::int32_t level)
{
    // Only addresses are taken here; no curve code runs until the caller uses the pointer.
    return pickBuild<EnvelopeCurveBlockFn>(level, &sse::envelopeCurveBlock, &avx::envelopeCurveBlock,
                                           &avx2::envelopeCurveBlock);
}

}  // namespace Synth
