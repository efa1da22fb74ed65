// The operator waveform of one build: the lane form the operator steps call, its named entry and
// its array form.

#include "render/algorithm/WaveShape.h"
#include "render/algorithm/WaveShapeLanes.h"

#include "SIMD/FastMathLanes.h"
#include "render/RenderLanes.h"

namespace Synth {

namespace SIMD_NS {

namespace {

namespace waveConstants {
inline Floats c(std::uint32_t bits)
{
    return Floats::fromBits(bits);
}
inline Floats cyclesPerRadian()
{
    return c(0x3E22F983);
}  // 0.15915494
inline Floats twoPi()
{
    return c(0x40C90FDB);
}  // 6.2831855
inline Floats pi()
{
    return c(0x40490FDB);
}  // 3.1415927
inline Floats halfPi()
{
    return c(0x3FC90FDB);
}  // 1.5707964
inline Floats threeHalvesPi()
{
    return c(0x4096CBE4);
}  // 4.712389
inline Floats twoOverPi()
{
    return c(0x3F22F983);
}  // 0.63661975
inline Floats oneOverPi()
{
    return c(0x3EA2F983);
}  // 0.31830987
inline Floats gainB()
{
    return c(0x3F45131E);
}  // 0.76982296
inline Floats sqrtTwo()
{
    return c(0x3FB504F3);
}  // 1.4142135, the gain of D and E
inline Floats scaleG()
{
    return c(0x3EAAAAAB);
}  // 0.33333334
inline Floats curveG()
{
    return c(0x40E00000);
}  // 7
inline Floats scaleL()
{
    return c(0x408E2C19);
}  // 4.442883, pi x sqrt 2
inline Floats slopeM()
{
    return c(0x3E4C49BA);
}  // 0.1995
inline Floats baseM()
{
    return c(0x3F4CCCCD);
}  // 0.8
inline Floats half()
{
    return Floats::broadcast(0.5f);
}
inline Floats one()
{
    return Floats::broadcast(1.0f);
}
inline Floats two()
{
    return Floats::broadcast(2.0f);
}
}  // namespace waveConstants

// The modifier bits of a waveform code.
constexpr std::uint8_t s_sign = 1;
constexpr std::uint8_t s_rectify = 2;
constexpr std::uint8_t s_halfWave = 4;
constexpr std::uint8_t s_compress = 8;

// v reduced to [0, 2 pi] by whole cycles, rounding the cycle count to nearest.
SIMD_INLINE Floats wrap(Floats v)
{
    using namespace waveConstants;
    const Ints n = roundToInts(mulAdd(v, cyclesPerRadian(), Floats::broadcast(-0.5f)));
    return negMulAdd(twoPi(), toFloats(n), v);
}

// The triangle of a wrapped phase w, in phase with the sine: 0 at 0, 1 at pi/2, -1 at 3 pi/2.
SIMD_INLINE Floats triangle(Floats w)
{
    using namespace waveConstants;
    const Floats w2 = w + select(cmpGe(w, halfPi()), negate(halfPi()), threeHalvesPi());
    return mulAdd(absolute(pi() - w2), twoOverPi(), negate(one()));
}

// sin(2 pi u^2) with u the distance of the wrapped phase from pi in half cycles: the chirp of J and K.
SIMD_INLINE Floats chirp(Floats w)
{
    using namespace waveConstants;
    const Floats u = absolute(w - pi()) * oneOverPi();
    return fastSin(twoPi() * (u * u));
}

// The shape of family `family` at phases xs (already doubled and gated for the compressed half
// wave), with s = sin(xs) where the family uses it and d the depth.
SIMD_INLINE Floats familyShape(int family, Floats xs, Floats s, Floats d)
{
    using namespace waveConstants;
    switch (family) {
    case 1:  // B: the sine with half of its octave
        return mulAdd(half(), fastSin(xs + xs), s) * gainB();
    case 2:  // C
        return (s * s) * s;
    case 3: {  // D
        const Floats c2 = fastSin(xs + xs);
        return (sqrtTwo() * s) * (c2 * c2);
    }
    case 4: {  // E
        const Floats c2 = fastSin(xs + xs);
        return (sqrtTwo() * s) * ((c2 * c2) * absolute(c2));
    }
    case 5:  // F
        return absolute(s) * s;
    case 6: {  // G: a logarithmically bent triangle
        const Floats t = triangle(wrap(xs));
        const Floats g = select(cmpGe(t, Floats::zero()), scaleG(), negate(scaleG()));
        return g * fastLog2(mulAdd(curveG(), absolute(t), one()));
    }
    case 7:  // H
        return mulAdd(two(), triangle(wrap(xs)), negate(s));
    case 8: {  // I: H around the zero crossings at 0 and 2 pi, the sine elsewhere
        const Floats w = wrap(xs);
        const Floats outer = cmpLt(w, halfPi()) | cmpLt(threeHalvesPi(), w);
        return select(outer, mulAdd(two(), triangle(w), negate(s)), s);
    }
    case 9: {  // J: the chirp with the sine's sign
        const Floats v = chirp(wrap(xs));
        return select(cmpGe(s, Floats::zero()), v, negate(v));
    }
    case 10:  // K
        return chirp(wrap(xs)) * s;
    case 11: {  // L
        const Floats q = approxSqrt(mulAdd(half(), fastSin(xs - pi()), half()));
        return fastSin(scaleL() * q);
    }
    case 12: {  // M: the only shape that follows the depth
        const Floats k = mulAdd(min(one(), approxSqrt(d)), slopeM(), baseM());
        return fastLog2(mulAdd(k, fastSin(xs + pi()), one())) * approxReciprocal(fastLog2(one() - k));
    }
    default:  // A, and the families 13 to 15 that no setting produces
        return s;
    }
}

}  // namespace

namespace {

// The shape of `code` at x, and with `bBlend` its blend with the sine of x by depth d, except in
// the lanes of `keep` (with `bKeepLanes`), which take the pure shape.
template <bool bKeepLanes>
SIMD_INLINE Floats shapeAndBlend(std::uint8_t code, Floats x, Floats d, bool bBlend, Floats keep)
{
    using namespace waveConstants;
    const Floats s0 = bBlend ? fastSin(x) : Floats::zero();

    const bool bHalfWave = (code & s_halfWave) != 0;
    const bool bCompress = bHalfWave && (code & s_compress) != 0;
    Floats firstHalf = Floats::zero();
    Floats xs = x;
    if (bHalfWave) {
        firstHalf = cmpLe(wrap(x), pi());
        if (bCompress)
            xs = (x + x) & firstHalf;
    }

    const int family = code >> 4;
    Floats s = Floats::zero();
    if (family != 6 && family != 11 && family != 12)
        s = bBlend && !bCompress ? s0 : fastSin(xs);

    Floats y = familyShape(family, xs, s, d);
    if (bHalfWave)
        y = y & firstHalf;
    if ((code & s_rectify) != 0)
        y = absolute(y);
    if ((code & s_sign) != 0)
        y = negate(y);
    if (!bBlend)
        return y;
    const Floats blended = mulAdd(y - s0, d, s0);
    if constexpr (bKeepLanes)
        return select(keep, y, blended);
    return blended;
}

}  // namespace

Floats waveShape(std::uint8_t code, Floats x, Floats d)
{
    const bool bBlend = !allLanes(cmpEq(d, waveConstants::one()));
    return shapeAndBlend<false>(code, x, d, bBlend, Floats::zero());
}

Floats waveShapeKeeping(std::uint8_t code, Floats x, Floats d, Floats keep)
{
    return shapeAndBlend<true>(code, x, d, !allLanes(keep), keep);
}

void waveShapeBlock(std::uint8_t code, const float* pX, const float* pDepth, float* pOut, int count)
{
    alignas(32) float x[kLanes];
    alignas(32) float d[kLanes];
    for (int i = 0; i < count; i += kLanes) {
        const int n = count - i < kLanes ? count - i : kLanes;
        for (int k = 0; k < kLanes; ++k) {
            // A short tail repeats its last lane, so the padding cannot change the blend test.
            const int from = i + (k < n ? k : n - 1);
            x[k] = pX[from];
            d[k] = pDepth[from];
        }
        waveShape(code, Floats::load(x), Floats::load(d)).store(x);
        for (int k = 0; k < n; ++k)
            pOut[i + k] = x[k];
    }
}

}  // namespace SIMD_NS

SIMD_NS::Floats::Reg SIMD_NAME(waveShape)(std::uint8_t code, SIMD_NS::Floats::Reg x,
                                          SIMD_NS::Floats::Reg depth)
{
    return SIMD_NS::waveShape(code, x, depth).v;
}

}  // namespace Synth
