#pragma once

// The LFO's five waves over one step of lane phases, with the edge taper that rounds off the
// jumps of the edged waves (kernel sources only; see SIMD/Lanes.h). A wave reads its phase in
// radians within [0, 2 pi): "Sin" and "Tri" start at 0 rising, "Squ" is +1 on the first half and
// -1 on the second, "SawUp" rises from 0 through 1 at pi, jumps to -1 and rises back to 0.

#include "SIMD/FastMathLanes.h"
#include "render/RenderLanes.h"

namespace Synth::SIMD_NS {

namespace lfoConstants {
// Bit patterns, so every build starts from the same floats.
inline Floats pi()
{
    return Floats::fromBits(0x40490FDB);
}  // 3.1415927
inline Floats halfPi()
{
    return Floats::fromBits(0x3FC90FDB);
}  // 1.5707964
inline Floats minusThreeHalfPi()
{
    return Floats::fromBits(0xC096CBE4);
}  // -4.712389
inline Floats twoOverPi()
{
    return Floats::fromBits(0x3F22F983);
}  // 0.63661975
inline Floats oneOverPi()
{
    return Floats::fromBits(0x3EA2F983);
}  // 0.31830987
inline Floats oneOverTwoPi()
{
    return Floats::fromBits(0x3E22F983);
}  // 0.15915494
inline Floats twoPi()
{
    return Floats::fromBits(0x40C90FDB);
}  // 6.2831855
constexpr float kPi = 3.14159274f;
}  // namespace lfoConstants

// theta brought into [0, 2 pi): theta - 2 pi round(theta / 2 pi - 0.5), rounding to nearest as
// the render does.
SIMD_INLINE Floats wrapLfoPhase(Floats theta)
{
    using namespace lfoConstants;
    const Floats turns = toFloats(roundToInts(mulAdd(theta, oneOverTwoPi(), Floats::broadcast(-0.5f))));
    return negMulAdd(twoPi(), turns, theta);
}

// 0 at 0, 1 at pi/2, 0 at pi, -1 at 3 pi/2, straight in between.
SIMD_INLINE Floats lfoTriangle(Floats theta)
{
    using namespace lfoConstants;
    const Floats u = theta - select(cmpLt(theta, halfPi()), minusThreeHalfPi(), halfPi());
    return mulAdd(absolute(pi() - u), twoOverPi(), Floats::broadcast(-1.0f));
}

// +1 up to pi, -1 beyond.
SIMD_INLINE Floats lfoSquare(Floats theta)
{
    return select(cmpLe(theta, lfoConstants::pi()), Floats::broadcast(1.0f), Floats::broadcast(-1.0f));
}

// theta / pi up to pi, theta / pi - 2 beyond.
SIMD_INLINE Floats lfoSawUp(Floats theta)
{
    using namespace lfoConstants;
    return select(cmpLe(theta, pi()), theta * oneOverPi(),
                  mulAdd(theta, oneOverPi(), Floats::broadcast(-2.0f)));
}

// Entry index_j of the table in lane j. The index is within the table.
SIMD_INLINE Floats lookupLanes(const float* pTable, Ints index)
{
    alignas(32) std::int32_t k[kLanes];
#if SIMD_LEVEL == 1
    _mm_store_si128(reinterpret_cast<__m128i*>(k), index.v);
#else
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), index.v);
#endif
    alignas(32) float values[kLanes];
    for (int j = 0; j < kLanes; ++j)
        values[j] = pTable[k[j]];
    return Floats::load(values);
}

// The edge window of the rising saw: the lanes with start <= theta < start + width, which is
// n frames on each side of the jump at pi. There the wave is multiplied by the table entry of its
// distance from the jump (entry 0 at the jump, about 0; entry n - 1 at the window's edges, 1), so
// the jump becomes a smooth pass through 0. pTable holds n entries.
SIMD_INLINE Floats taperSaw(Floats raw, Floats theta, float start, float width, const float* pTable, int n)
{
    const Floats inWindow =
        cmpGe(theta, Floats::broadcast(start)) & cmpLt(theta, Floats::broadcast(start + width));
    if (!anyLane(inWindow))
        return raw;
    const Floats pos = mulAdd((theta - Floats::broadcast(start)) / Floats::broadcast(width),
                              Floats::broadcast(2.0f), Floats::broadcast(-1.0f));
    // Past the last entry (and for lanes outside the window, whose result is not taken) the last
    // entry.
    const Floats k = min(absolute(pos) * Floats::broadcast(static_cast<float>(n)),
                         Floats::broadcast(static_cast<float>(n - 1)));
    return select(inWindow, raw * lookupLanes(pTable, truncToInts(k)), raw);
}

// The square's two jumps, at pi and at 0, brought onto one window: psi = theta - width / 2 folded
// by pi into [0, pi] puts both at pi - width / 2, and the window spans width on either side of
// pi - width. A window of no width whose lane sits on a jump holds `previous`, the last output.
SIMD_INLINE Floats taperSquare(Floats raw, Floats theta, float width, const float* pTable, int n,
                               float previous)
{
    using lfoConstants::kPi;
    const Floats pi = lfoConstants::pi();
    Floats psi = theta - Floats::broadcast(0.5f * width);
    psi = select(cmpLt(psi, Floats::zero()), psi + pi, psi);
    psi = select(cmpLt(pi, psi), psi - pi, psi);
    const Floats windowStart = Floats::broadcast(kPi - width);
    const Floats inWindow = cmpGe(psi, windowStart) & cmpLe(psi, Floats::broadcast(kPi + width));
    if (!anyLane(inWindow))
        return raw;
    if (width == 0.0f)
        return Floats::broadcast(previous);
    const Floats pos = mulAdd((psi - windowStart) / Floats::broadcast(width), Floats::broadcast(2.0f),
                              Floats::broadcast(-1.0f));
    const Floats last = Floats::broadcast(static_cast<float>(n - 1));
    const Floats k = min(absolute(pos) * last, last);
    return select(inWindow, raw * lookupLanes(pTable, truncToInts(k)), raw);
}

}  // namespace Synth::SIMD_NS
