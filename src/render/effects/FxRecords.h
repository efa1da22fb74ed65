#pragma once

#include <cstdint>

// Plain records that the effect units lay down and their kernels run on. Kernel sources include
// this header, so it holds data only: no inline code.

namespace Synth {

// A rendering value that follows a parameter by a fixed step per frame. The unit sets the target
// from the parameter before each advance; the kernel moves `current` toward it.
struct ParamSmoother
{
    float current;
    float target;
    std::uint8_t bSettled;
};

// One ring buffer as a kernel sees it; its storage belongs to an `AlignedFloatBuffer` of the unit.
// Read and write positions advance together, so a plain read-then-write delays by the length.
struct RingLine
{
    float* pSamples;
    std::uint32_t length;
    std::uint32_t readPos;
    std::uint32_t writePos;
};

}  // namespace Synth
