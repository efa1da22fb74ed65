#pragma once

#include <cstdint>

// The fast maths of each build over plain float arrays: how code outside the kernels (tests,
// benchmarks, tables, drawings) reaches a chosen build. It is also the pattern for any kernel
// with several entries: one table of function pointers per build, picked by level.

namespace Synth {

struct FastMathBlocks {
    // Writes count results for count inputs; any count, no alignment asked.
    using BlockFn = void (*)(const float* pIn, float* pOut, int count);

    int level;  // 1, 2 or 3: the build these entries belong to
    int lanes;  // 4 or 8
    BlockFn sin;
    BlockFn cos;       // the cosine of the joint sine and cosine
    BlockFn exp2;
    BlockFn pow2Bits;  // the results are the integers' bits, stored as floats
    BlockFn log2;
    BlockFn log2Bits;  // the inputs are read by their bits, as the integers of the bit-pattern form
};

namespace sse {
extern const FastMathBlocks s_fastMathBlocks;
}
namespace avx {
extern const FastMathBlocks s_fastMathBlocks;
}
namespace avx2 {
extern const FastMathBlocks s_fastMathBlocks;
}

// The entries of the build of `level`: 1 SSE, 2 AVX, any other value AVX2 with FMA. The caller
// makes sure the processor runs that build.
const FastMathBlocks& fastMathBlocks(std::int32_t level);

}  // namespace Synth
