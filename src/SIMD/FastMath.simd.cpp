// The fast maths of one build: its named entries and its array forms.

#include "SIMD/FastMath.h"
#include "SIMD/FastMathBlocks.h"
#include "SIMD/FastMathLanes.h"

namespace Synth {

SIMD_NS::Floats::Reg SIMD_NAME(FastSin)(SIMD_NS::Floats::Reg x)
{
    return SIMD_NS::fastSin(x).v;
}

void SIMD_NAME(FastSinCos)(SIMD_NS::Floats::Reg x, SIMD_NS::Floats::Reg& sine, SIMD_NS::Floats::Reg& cosine)
{
    // fastSinCos writes through Floats references, which cannot bind to the caller's raw
    // registers, so the results pass through locals.
    SIMD_NS::Floats s, c;
    SIMD_NS::fastSinCos(x, s, c);
    sine = s.v;
    cosine = c.v;
}

#if SIMD_LEVEL == 1
// The 8-lane kernels have no use for 2^x as floats.
__m128 FastExp2SSE(__m128 x)
{
    return sse::fastExp2(x).v;
}
#endif

SIMD_NS::Ints::Reg SIMD_NAME(FastPow2Bits)(SIMD_NS::Floats::Reg x)
{
    return SIMD_NS::fastPow2Bits(x).v;
}

SIMD_NS::Floats::Reg SIMD_NAME(FastLog2)(SIMD_NS::Floats::Reg x)
{
    return SIMD_NS::fastLog2(x).v;
}

SIMD_NS::Floats::Reg SIMD_NAME(FastLog2Bits)(SIMD_NS::Ints::Reg bits)
{
    return SIMD_NS::fastLog2Bits(bits).v;
}

namespace SIMD_NS {

namespace {

// Runs `op` over whole vectors, then over the zero-padded tail.
template <class OpT>
void forEachVector(const float* pIn, float* pOut, int count, OpT op)
{
    // With 4 lanes and count 10, the vector loop covers 0 to 7 and leaves i at 8 for a tail of
    // two; a count of zero or less writes nothing. Each vector is loaded before its result is
    // stored, so pOut may equal pIn.
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        op(Floats::loadUnaligned(pIn + i)).storeUnaligned(pOut + i);
    if (i < count) {
        // The copy keeps the last load and store inside the caller's arrays. It is aligned to 32
        // because load and store, unlike the unaligned forms above, require it.
        alignas(32) float tail[kLanes] = {};
        for (int k = 0; i + k < count; ++k)
            tail[k] = pIn[i + k];
        op(Floats::load(tail)).store(tail);
        for (int k = 0; i + k < count; ++k)
            pOut[i + k] = tail[k];
    }
}

void sinBlock(const float* pIn, float* pOut, int count)
{
    forEachVector(pIn, pOut, count, [](Floats x) { return fastSin(x); });
}

void cosBlock(const float* pIn, float* pOut, int count)
{
    forEachVector(pIn, pOut, count, [](Floats x) {
        Floats s, c;
        fastSinCos(x, s, c);
        return c;
    });
}

void exp2Block(const float* pIn, float* pOut, int count)
{
    forEachVector(pIn, pOut, count, [](Floats x) { return fastExp2(x); });
}

void pow2BitsBlock(const float* pIn, float* pOut, int count)
{
    // A bit cast, not a conversion: toFloats would round the integers and change their bits.
    forEachVector(pIn, pOut, count, [](Floats x) { return asFloats(fastPow2Bits(x)); });
}

void log2Block(const float* pIn, float* pOut, int count)
{
    forEachVector(pIn, pOut, count, [](Floats x) { return fastLog2(x); });
}

void log2BitsBlock(const float* pIn, float* pOut, int count)
{
    forEachVector(pIn, pOut, count, [](Floats x) { return fastLog2Bits(asInts(x)); });
}

}  // namespace

// The initialiser is positional and the six pointers share one type, so a swapped pair would still
// compile; keep the field order of FastMathBlocks.
const FastMathBlocks s_fastMathBlocks = {
    kLevel, kLanes, &sinBlock, &cosBlock, &exp2Block, &pow2BitsBlock, &log2Block, &log2BitsBlock,
};

}  // namespace SIMD_NS

}  // namespace Synth
