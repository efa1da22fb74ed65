#pragma once

// The lane wrapper that every audio kernel is written against, once.
//
// A kernel source is named `*.simd.cpp`. The build compiles it three times: with -msse2 and
// SIMD_NS=sse, SIMD_LEVEL=1; with -mavx and SIMD_NS=avx, SIMD_LEVEL=2; with -mavx2 -mfma and
// SIMD_NS=avx2, SIMD_LEVEL=3. This header gives each build its own `Floats` (4 lanes for SSE,
// 8 for AVX and AVX2) and `Ints`, with the same operations, so the kernel never names an
// intrinsic. `mulAdd` is one fused instruction in the AVX2 build and a multiply then an add in the
// others, which is where the builds may differ in the last bits.
//
// Adding a kernel:
//  1. Write `src/<room>/Thing.simd.cpp`. Include this header (and `SIMD/FastMathLanes.h` for the
//     fast maths) and put everything the file defines inside `namespace Synth::SIMD_NS`, written
//     against `Floats`, `Ints` and `kLanes`. Branch on SIMD_LEVEL only where a build truly differs.
//  2. The linker merges identical inline and template code of the three builds. So a kernel file
//     includes only this header, other kernel headers of the same kind, intrinsics and headers of
//     plain records; it calls no inline or template code outside its build's namespace (no
//     std::min, std::vector, BitVectorT, no standard-library call that is not a plain C function).
//     The test "SimdBuildSymbols" fails when an object of a build defines an outside symbol (in
//     trees without link-time optimisation), "SimdBuildCode_*" when linked code holds AVX code
//     outside the AVX builds or AVX2 code outside the AVX2 build.
//  3. Give the other builds a way in, declared once per build in a plain header: either entries
//     in each namespace (`namespace sse { void thing(...); } namespace avx { ... } ...`), or a
//     table of function pointers per build, as `SIMD/FastMathBlocks.h` does. Arguments are plain
//     pointers and scalars: an 8-lane register cannot cross into code compiled without AVX.
//  4. Choose the build once, when an object is built or a render call begins, with
//     `pickBuild(CpuFeatures::get(0).level, ...)` (`SIMD/BuildDispatch.h`); never per sample.
//  5. Where the system names a build-specific entry (`renderSSE`, `FastSinAVX2`, ...), define it
//     once with `SIMD_NAME(render)`, a thin entry onto the build's code.
//  6. Test it in `tests/<room>/*Test.cpp` at every level the machine runs
//     (`CpuFeatures::canRun`); the emulator test runs the whole test set forced to the SSE level on
//     a processor without AVX, so an AVX instruction on the SSE path ends it with SIGILL.

#if !defined(SIMD_NS) || !defined(SIMD_LEVEL)
#error "SIMD/Lanes.h belongs to *.simd.cpp kernels, which the build compiles once per instruction set"
#endif

#if SIMD_LEVEL == 1 && defined(__AVX__)
#error "the SSE build must not be compiled with AVX enabled"
#elif SIMD_LEVEL == 2 && (!defined(__AVX__) || defined(__AVX2__))
#error "the AVX build needs -mavx and nothing above it"
#elif SIMD_LEVEL == 3 && (!defined(__AVX2__) || !defined(__FMA__))
#error "the AVX2 build needs -mavx2 -mfma"
#endif

#include <cstdint>
#include <immintrin.h>

#define SIMD_CAT_INNER(a, b) a##b
#define SIMD_CAT(a, b) SIMD_CAT_INNER(a, b)
#if SIMD_LEVEL == 1
#define SIMD_SUFFIX SSE
#elif SIMD_LEVEL == 2
#define SIMD_SUFFIX AVX
#else
#define SIMD_SUFFIX AVX2
#endif
// For building blocks that every sample goes through: always inlined into the kernel.
#define SIMD_INLINE inline __attribute__((always_inline))

// The system's name of this build's entry: SIMD_NAME(FastSin) is FastSinSSE, FastSinAVX or
// FastSinAVX2.
#define SIMD_NAME(base) SIMD_CAT(base, SIMD_SUFFIX)

namespace Synth::SIMD_NS {

constexpr int kLevel = SIMD_LEVEL;
constexpr int kLanes = SIMD_LEVEL == 1 ? 4 : 8;

// A vector of kLanes floats.
struct Floats {
#if SIMD_LEVEL == 1
    using Reg = __m128;
#else
    using Reg = __m256;
#endif
    Reg v;

    Floats() = default;
    Floats(Reg reg) : v(reg) {}

#if SIMD_LEVEL == 1
    static Floats broadcast(float x) { return _mm_set1_ps(x); }
    static Floats zero() { return _mm_setzero_ps(); }
    static Floats fromBits(std::uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }
    static Floats load(const float* p) { return _mm_load_ps(p); }
    static Floats loadUnaligned(const float* p) { return _mm_loadu_ps(p); }
    void store(float* p) const { _mm_store_ps(p, v); }
    void storeUnaligned(float* p) const { _mm_storeu_ps(p, v); }
#else
    static Floats broadcast(float x) { return _mm256_set1_ps(x); }
    static Floats zero() { return _mm256_setzero_ps(); }
    static Floats fromBits(std::uint32_t bits) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits))); }
    static Floats load(const float* p) { return _mm256_load_ps(p); }
    static Floats loadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
    void store(float* p) const { _mm256_store_ps(p, v); }
    void storeUnaligned(float* p) const { _mm256_storeu_ps(p, v); }
#endif
};

// A vector of kLanes 32-bit integers. The AVX build has no 8-lane integer arithmetic, so it does
// the integer steps on two 4-lane halves.
struct Ints {
#if SIMD_LEVEL == 1
    using Reg = __m128i;
#else
    using Reg = __m256i;
#endif
    Reg v;

    Ints() = default;
    Ints(Reg reg) : v(reg) {}

#if SIMD_LEVEL == 1
    static Ints broadcast(std::int32_t x) { return _mm_set1_epi32(x); }
#else
    static Ints broadcast(std::int32_t x) { return _mm256_set1_epi32(x); }
#endif
};

#if SIMD_LEVEL == 1

inline Floats operator+(Floats a, Floats b) { return _mm_add_ps(a.v, b.v); }
inline Floats operator-(Floats a, Floats b) { return _mm_sub_ps(a.v, b.v); }
inline Floats operator*(Floats a, Floats b) { return _mm_mul_ps(a.v, b.v); }
inline Floats operator/(Floats a, Floats b) { return _mm_div_ps(a.v, b.v); }
inline Floats operator&(Floats a, Floats b) { return _mm_and_ps(a.v, b.v); }
inline Floats operator|(Floats a, Floats b) { return _mm_or_ps(a.v, b.v); }
inline Floats operator^(Floats a, Floats b) { return _mm_xor_ps(a.v, b.v); }
// (NOT mask) AND x.
inline Floats andNot(Floats mask, Floats x) { return _mm_andnot_ps(mask.v, x.v); }
// Lane-wise minimum and maximum; a lane where either is NaN takes b.
inline Floats min(Floats a, Floats b) { return _mm_min_ps(a.v, b.v); }
inline Floats max(Floats a, Floats b) { return _mm_max_ps(a.v, b.v); }
// Comparisons give all-ones lanes where true; NaN compares false.
inline Floats cmpLt(Floats a, Floats b) { return _mm_cmplt_ps(a.v, b.v); }
inline Floats cmpLe(Floats a, Floats b) { return _mm_cmple_ps(a.v, b.v); }
inline Floats cmpGe(Floats a, Floats b) { return _mm_cmpge_ps(a.v, b.v); }
inline Floats cmpEq(Floats a, Floats b) { return _mm_cmpeq_ps(a.v, b.v); }
#ifndef SOLVANE_RECIPROCAL_SEAM
// The processor's approximate reciprocal and reciprocal square root (relative error at most
// 1.5 x 2^-12 each; the last bits differ between processor models).
inline Floats approxReciprocal(Floats a) { return _mm_rcp_ps(a.v); }
inline Floats approxReciprocalSqrt(Floats a) { return _mm_rsqrt_ps(a.v); }
#endif
// a x b + c, and c - a x b: a multiply and an add, each rounded.
inline Floats mulAdd(Floats a, Floats b, Floats c) { return _mm_add_ps(_mm_mul_ps(a.v, b.v), c.v); }
inline Floats negMulAdd(Floats a, Floats b, Floats c) { return _mm_sub_ps(c.v, _mm_mul_ps(a.v, b.v)); }

inline Ints operator+(Ints a, Ints b) { return _mm_add_epi32(a.v, b.v); }
inline Ints operator-(Ints a, Ints b) { return _mm_sub_epi32(a.v, b.v); }
inline Ints operator&(Ints a, Ints b) { return _mm_and_si128(a.v, b.v); }
inline Ints operator|(Ints a, Ints b) { return _mm_or_si128(a.v, b.v); }
inline Ints cmpEq(Ints a, Ints b) { return _mm_cmpeq_epi32(a.v, b.v); }
template <int n> Ints shiftLeft(Ints a) { return _mm_slli_epi32(a.v, n); }
template <int n> Ints shiftRightLogical(Ints a) { return _mm_srli_epi32(a.v, n); }
template <int n> Ints shiftRightArithmetic(Ints a) { return _mm_srai_epi32(a.v, n); }

// Truncation toward zero; a lane outside the 32-bit range (or NaN) gives -2147483648.
inline Ints truncToInts(Floats a) { return _mm_cvttps_epi32(a.v); }
inline Floats toFloats(Ints a) { return _mm_cvtepi32_ps(a.v); }
inline Ints asInts(Floats a) { return _mm_castps_si128(a.v); }
inline Floats asFloats(Ints a) { return _mm_castsi128_ps(a.v); }

#else  // the two 8-lane builds

inline Floats operator+(Floats a, Floats b) { return _mm256_add_ps(a.v, b.v); }
inline Floats operator-(Floats a, Floats b) { return _mm256_sub_ps(a.v, b.v); }
inline Floats operator*(Floats a, Floats b) { return _mm256_mul_ps(a.v, b.v); }
inline Floats operator/(Floats a, Floats b) { return _mm256_div_ps(a.v, b.v); }
inline Floats operator&(Floats a, Floats b) { return _mm256_and_ps(a.v, b.v); }
inline Floats operator|(Floats a, Floats b) { return _mm256_or_ps(a.v, b.v); }
inline Floats operator^(Floats a, Floats b) { return _mm256_xor_ps(a.v, b.v); }
inline Floats andNot(Floats mask, Floats x) { return _mm256_andnot_ps(mask.v, x.v); }
inline Floats min(Floats a, Floats b) { return _mm256_min_ps(a.v, b.v); }
inline Floats max(Floats a, Floats b) { return _mm256_max_ps(a.v, b.v); }
inline Floats cmpLt(Floats a, Floats b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ); }
inline Floats cmpLe(Floats a, Floats b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ); }
inline Floats cmpGe(Floats a, Floats b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ); }
inline Floats cmpEq(Floats a, Floats b) { return _mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ); }
#ifndef SOLVANE_RECIPROCAL_SEAM
inline Floats approxReciprocal(Floats a) { return _mm256_rcp_ps(a.v); }
inline Floats approxReciprocalSqrt(Floats a) { return _mm256_rsqrt_ps(a.v); }
#endif
#if SIMD_LEVEL == 2
inline Floats mulAdd(Floats a, Floats b, Floats c) { return _mm256_add_ps(_mm256_mul_ps(a.v, b.v), c.v); }
inline Floats negMulAdd(Floats a, Floats b, Floats c) { return _mm256_sub_ps(c.v, _mm256_mul_ps(a.v, b.v)); }
#else
// One rounding: the AVX2 build fuses exactly where a kernel says mulAdd.
inline Floats mulAdd(Floats a, Floats b, Floats c) { return _mm256_fmadd_ps(a.v, b.v, c.v); }
inline Floats negMulAdd(Floats a, Floats b, Floats c) { return _mm256_fnmadd_ps(a.v, b.v, c.v); }
#endif

inline Ints truncToInts(Floats a) { return _mm256_cvttps_epi32(a.v); }
inline Floats toFloats(Ints a) { return _mm256_cvtepi32_ps(a.v); }
inline Ints asInts(Floats a) { return _mm256_castps_si256(a.v); }
inline Floats asFloats(Ints a) { return _mm256_castsi256_ps(a.v); }
inline Ints operator&(Ints a, Ints b) { return asInts(asFloats(a) & asFloats(b)); }
inline Ints operator|(Ints a, Ints b) { return asInts(asFloats(a) | asFloats(b)); }

#if SIMD_LEVEL == 2
namespace detail {
inline __m128i lowHalf(Ints a) { return _mm256_castsi256_si128(a.v); }
inline __m128i highHalf(Ints a) { return _mm256_extractf128_si256(a.v, 1); }
inline Ints join(__m128i low, __m128i high) { return _mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1); }
}  // namespace detail

inline Ints operator+(Ints a, Ints b)
{
    return detail::join(_mm_add_epi32(detail::lowHalf(a), detail::lowHalf(b)),
                        _mm_add_epi32(detail::highHalf(a), detail::highHalf(b)));
}
inline Ints operator-(Ints a, Ints b)
{
    return detail::join(_mm_sub_epi32(detail::lowHalf(a), detail::lowHalf(b)),
                        _mm_sub_epi32(detail::highHalf(a), detail::highHalf(b)));
}
inline Ints cmpEq(Ints a, Ints b)
{
    return detail::join(_mm_cmpeq_epi32(detail::lowHalf(a), detail::lowHalf(b)),
                        _mm_cmpeq_epi32(detail::highHalf(a), detail::highHalf(b)));
}
template <int n> Ints shiftLeft(Ints a)
{
    return detail::join(_mm_slli_epi32(detail::lowHalf(a), n), _mm_slli_epi32(detail::highHalf(a), n));
}
template <int n> Ints shiftRightLogical(Ints a)
{
    return detail::join(_mm_srli_epi32(detail::lowHalf(a), n), _mm_srli_epi32(detail::highHalf(a), n));
}
template <int n> Ints shiftRightArithmetic(Ints a)
{
    return detail::join(_mm_srai_epi32(detail::lowHalf(a), n), _mm_srai_epi32(detail::highHalf(a), n));
}
#else
inline Ints operator+(Ints a, Ints b) { return _mm256_add_epi32(a.v, b.v); }
inline Ints operator-(Ints a, Ints b) { return _mm256_sub_epi32(a.v, b.v); }
inline Ints cmpEq(Ints a, Ints b) { return _mm256_cmpeq_epi32(a.v, b.v); }
template <int n> Ints shiftLeft(Ints a) { return _mm256_slli_epi32(a.v, n); }
template <int n> Ints shiftRightLogical(Ints a) { return _mm256_srli_epi32(a.v, n); }
template <int n> Ints shiftRightArithmetic(Ints a) { return _mm256_srai_epi32(a.v, n); }
#endif

#endif  // SIMD_LEVEL

// Vector k of a vector block (`SIMDFloats` data, or any 32-byte aligned lane-major array): floats
// k x kLanes to k x kLanes + kLanes - 1.
SIMD_INLINE Floats loadVector(const float* pBlock, int k) { return Floats::load(pBlock + k * kLanes); }
SIMD_INLINE void storeVector(float* pBlock, int k, Floats value) { value.store(pBlock + k * kLanes); }

// Lane-wise choice: where a lane of `mask` is all ones, a; else b.
inline Floats select(Floats mask, Floats a, Floats b) { return (mask & a) | andNot(mask, b); }

#ifdef SOLVANE_RECIPROCAL_SEAM
// Only a test program defines SOLVANE_RECIPROCAL_SEAM, in its own copies of the kernels that use
// the estimates (tests/synth/CMakeLists.txt): there an estimate is the exact value times (1 + e),
// e chosen by the test within the stated bound (tests/synth/reference/ReciprocalSeam.h), so that
// renders made with estimates unlike any real processor's can be held to that bound. The product
// never pays for it. The seam's functions live in a namespace of their own, so that the linker can
// never merge them with the product's.
}  // namespace Synth::SIMD_NS
namespace Synth::ReciprocalSeam {
float errorFor(float exact);
}  // namespace Synth::ReciprocalSeam
namespace Synth::SIMD_NS {
inline namespace reciprocalSeam {
inline Floats skewed(Floats exact)
{
    alignas(32) float lanes[kLanes];
    exact.store(lanes);
    for (float& x : lanes)
        x *= 1.0f + ReciprocalSeam::errorFor(x);
    return Floats::load(lanes);
}
inline Floats approxReciprocal(Floats a) { return skewed(Floats::broadcast(1.0f) / a); }
#if SIMD_LEVEL == 1
inline Floats approxReciprocalSqrt(Floats a) { return skewed(Floats::broadcast(1.0f) / _mm_sqrt_ps(a.v)); }
#else
inline Floats approxReciprocalSqrt(Floats a) { return skewed(Floats::broadcast(1.0f) / _mm256_sqrt_ps(a.v)); }
#endif
}  // namespace reciprocalSeam
#endif

}  // namespace Synth::SIMD_NS
