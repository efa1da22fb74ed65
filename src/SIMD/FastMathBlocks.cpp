/*
 * Maps a processor level to the function table of the matching build.
 */
#include "SIMD/FastMathBlocks.h"

#include "SIMD/BuildDispatch.h"

namespace Synth {

const FastMathBlocks& fastMathBlocks(std::int32_t level)
{
    return *pickBuild(level, &sse::s_fastMathBlocks, &avx::s_fastMathBlocks, &avx2::s_fastMathBlocks);
}

}  // namespace Synth
