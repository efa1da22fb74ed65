// Runs the fast maths of the build named by its argument (1 SSE, 2 AVX, 3 AVX2 with FMA) without
// asking the processor, so the emulator can show which builds it runs.
#include "SIMD/FastMathBlocks.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int level = argc > 1 ? std::atoi(argv[1]) : 1;
    const Synth::FastMathBlocks& maths = Synth::fastMathBlocks(level);
    float in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = 0.25f * static_cast<float>(i);
    maths.sin(in, out, 16);
    maths.log2(out + 1, out + 1, 15);
    std::printf("level %d: %g %g\n", maths.level, static_cast<double>(out[0]), static_cast<double>(out[5]));
    return 0;
}
