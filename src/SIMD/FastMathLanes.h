#pragma once

// The fast vector maths, written once against the lane wrapper and inlined into the kernels of
// each build. Argument and result travel in registers; nothing here keeps state, touches memory
// other than its constants, or branches. The named entries of each build (FastSinSSE, FastSinAVX,
// FastSinAVX2, ...) are thin wrappers in FastMath.simd.cpp.

#include "SIMD/Lanes.h"

namespace Synth::SIMD_NS {

namespace fastMathConstants {
// Single-precision constants, given by their bit patterns so no decimal rounding can creep in.
inline Floats c(std::uint32_t bits) { return Floats::fromBits(bits); }
inline Floats twoOverPi() { return c(0x3F22F983); }  // 0.636619747
inline Floats s1() { return c(0x3FC90FDB); }         // 1.57079637, pi/2
inline Floats s3() { return c(0xBF255DE7); }         // -0.645964086
inline Floats s5() { return c(0x3DA335E3); }         // 0.0796926245
inline Floats s7() { return c(0xBB996966); }         // -0.00468175393
inline Floats signBit() { return c(0x80000000); }
inline Floats one() { return Floats::broadcast(1.0f); }
}  // namespace fastMathConstants

namespace detail {

// The degree-7 Taylor series of sin(pi t / 2) on t in [0, 1], with the sign bit of t replaced by
// `sign` before the last multiplication.
SIMD_INLINE Floats quarterSine(Floats t, Floats sign)
{
    using namespace fastMathConstants;
    const Floats u = t * t;
    const Floats poly = mulAdd(mulAdd(mulAdd(s7(), u, s5()), u, s3()), u, s1());
    return poly * (andNot(signBit(), t) | sign);
}

// t = r when the quadrant count is even, 1 - r when it is odd; the sign flips with bit 1.
SIMD_INLINE Floats quadrantPosition(Ints quadrant, Floats r)
{
    const Floats odd = asFloats(cmpEq(quadrant & Ints::broadcast(1), Ints::broadcast(1)));
    return select(odd, fastMathConstants::one() - r, r);
}

SIMD_INLINE Floats quadrantSign(Ints quadrant)
{
    return asFloats(shiftLeft<30>(quadrant & Ints::broadcast(2)));
}

}  // namespace detail

// Sine of radians. Exact 0 at 0, exact odd symmetry, |result| <= 0.99984316, absolute error
// about 1.6e-4 at the peaks. Beyond |x| of about 3.37e9 (and for NaN) it gives 0.99984316 with
// the sign of x.
SIMD_INLINE Floats fastSin(Floats x)
{
    using namespace fastMathConstants;
    const Floats sign = x & signBit();
    const Floats a = andNot(signBit(), x) * twoOverPi();
    const Ints quadrant = truncToInts(a);
    const Floats r = min(a - toFloats(quadrant), one());
    return detail::quarterSine(detail::quadrantPosition(quadrant, r), sign ^ detail::quadrantSign(quadrant));
}

// Sine and cosine of the same radians; the cosine is the sine one quadrant on, and even.
SIMD_INLINE void fastSinCos(Floats x, Floats& sine, Floats& cosine)
{
    using namespace fastMathConstants;
    const Floats sign = x & signBit();
    const Floats a = andNot(signBit(), x) * twoOverPi();
    const Ints quadrant = truncToInts(a);
    const Floats r = min(a - toFloats(quadrant), one());
    sine = detail::quarterSine(detail::quadrantPosition(quadrant, r), sign ^ detail::quadrantSign(quadrant));
    const Ints next = quadrant + Ints::broadcast(1);
    cosine = detail::quarterSine(detail::quadrantPosition(next, r), detail::quadrantSign(next));
}

// 2^x by the Cephes rational form with the approximate reciprocal: relative error about 1.6e-4,
// valid for -126.5 < x < 127.5 without a clamp (the exponent field wraps outside).
SIMD_INLINE Floats fastExp2(Floats x)
{
    using namespace fastMathConstants;
    const Floats y = x + Floats::broadcast(0.5f);
    // Nearest integer: truncation, one lower where y <= 0 (an all-ones mask is -1).
    const Ints n = truncToInts(y) + asInts(cmpLe(y, Floats::zero()));
    const Floats f = x - toFloats(n);
    const Floats z = f * f;
    const Floats p = f * mulAdd(mulAdd(c(0x3CBD2E43), z, c(0x41A19DD5)), z, c(0x44BD3D05));
    const Floats q = mulAdd(c(0x43692F28), z, c(0x458881B1));
    const Floats scale = asFloats(shiftLeft<23>(n + Ints::broadcast(127)));
    return mulAdd(p + p, approxReciprocal(q - p), one()) * scale;
}

// 2^x as integers whose bits, read as floats, approximate 2^x (relative error about 5.4e-5 for
// -125 <= x <= 127; no clamp).
SIMD_INLINE Ints fastPow2Bits(Floats x)
{
    using namespace fastMathConstants;
#if SIMD_LEVEL == 2
    // Differs from the other builds only for -0.0 (z = 0 here, 1 there).
    const Floats z = (select(cmpLt(x, Floats::zero()), one(), Floats::zero()) + x) - toFloats(truncToInts(x));
#else
    const Ints whole = truncToInts(x) + shiftRightArithmetic<31>(asInts(x));
    const Floats z = x - toFloats(whole);
#endif
    const Floats head = negMulAdd(c(0x3FBEBC8D), z, x + c(0x42F28C55));
    const Floats v = (head + c(0x41DDD2FE) / (c(0x409AF5F8) - z)) * Floats::broadcast(8388608.0f);
    return truncToInts(v);
}

// log2 x for positive normal x (exact for powers of two, 0 gives -127), absolute error at most
// about 4e-4 with the approximate reciprocal.
SIMD_INLINE Floats fastLog2(Floats x)
{
    using namespace fastMathConstants;
    const Ints bits = asInts(x);
    const Floats m = asFloats((bits & Ints::broadcast(static_cast<std::int32_t>(0x807FFFFFu))) | Ints::broadcast(0x3F800000));
    const Floats e = toFloats(shiftRightLogical<23>(bits) - Ints::broadcast(127));
    const Floats w = ((m - one()) + (m - one())) * approxReciprocal(m + one());
    const Floats z = w * w;
    const Floats p = mulAdd(mulAdd(c(0xBF4A21EF), z, c(0x418317E4)), z, c(0xC2804831));
    const Floats q = mulAdd(mulAdd(c(0xC20EB06A), z, c(0x439C0C01)), z, c(0xC4406C49));
    const Floats log2e = c(0x3FB8AA3B);
    return mulAdd(((w * z) * p) * approxReciprocal(q), log2e, mulAdd(w, log2e, e));
}

// log2 of integers that hold the bits of positive floats (absolute error about 8.7e-5).
SIMD_INLINE Floats fastLog2Bits(Ints bits)
{
    using namespace fastMathConstants;
    const Floats y = toFloats(bits) * c(0x34000000);
    const Floats mx = asFloats((bits & Ints::broadcast(0x007FFFFF)) | Ints::broadcast(0x3F000000));
    return negMulAdd(c(0x3FBFBF75), mx, y - c(0x42F8736E)) - c(0x3FDCE9A3) / (c(0x3EB444F9) + mx);
}

}  // namespace Synth::SIMD_NS
