#pragma once

#include <cstdint>
#include <emmintrin.h>

// Operations with a faster form on processors that have an optional instruction (SSE4.1's
// rounding, POPCNT). Each is called through a process-wide pointer that starts at a resolver: the
// first call asks `CpuFeatures` for the flags, stores the fitting form and passes the call on;
// every later call goes straight to that form. The SSE build of a kernel may use these, since it
// must otherwise stay within SSE2.

namespace Synth {

// Floor of four floats: `floorSSE41` with SSE4.1, else `floorSSE2`.
__m128 floorSSE(__m128 x);

// SSE2 only: a lane x >= 0 (-0.0 included) is truncated toward zero, a lane x < 0 becomes
// truncate(0.99999988 x - 1). Truncation goes through 32-bit integers, so a lane outside their
// range gives -2147483648. Inputs a few units in the last place below a negative integer of
// magnitude 8192 or more come out one too high.
__m128 floorSSE2(__m128 x);

// The rounding instruction toward minus infinity; call only when the processor has SSE4.1.
__m128 floorSSE41(__m128 x);

// Number of set bits of a 32-bit or 64-bit word: the POPCNT instruction when the processor has
// it, else `popCountLoop`.
int popCount(std::uint64_t word);

// Adds the lowest bit and shifts right until the word is empty.
int popCountLoop(std::uint64_t word);

// The POPCNT instruction; call only when the processor has it.
int popCountInstruction(std::uint64_t word);

}  // namespace Synth
