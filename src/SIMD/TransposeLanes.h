#pragma once

// The square lane transpose (kernel sources only; see SIMD/Lanes.h): kLanes vectors of kLanes
// floats exchange rows and columns, so eight (four) signals of eight (four) frames become eight
// (four) frames of those signals, or back. Register shuffles only.

#include "SIMD/Lanes.h"

namespace Synth::SIMD_NS {

// rows[r] lane c := rows[c] lane r, for every r and c below kLanes.
SIMD_INLINE void transposeLanes(Floats (&rows)[kLanes])
{
#if SIMD_LEVEL == 1
    const __m128 t0 = _mm_unpacklo_ps(rows[0].v, rows[1].v);  // 00 10 01 11
    const __m128 t1 = _mm_unpacklo_ps(rows[2].v, rows[3].v);  // 20 30 21 31
    const __m128 t2 = _mm_unpackhi_ps(rows[0].v, rows[1].v);  // 02 12 03 13
    const __m128 t3 = _mm_unpackhi_ps(rows[2].v, rows[3].v);  // 22 32 23 33
    rows[0] = _mm_movelh_ps(t0, t1);
    rows[1] = _mm_movehl_ps(t1, t0);
    rows[2] = _mm_movelh_ps(t2, t3);
    rows[3] = _mm_movehl_ps(t3, t2);
#else
    // Pairs, then quads within each 128-bit half, then the halves across.
    const __m256 t0 = _mm256_unpacklo_ps(rows[0].v, rows[1].v);
    const __m256 t1 = _mm256_unpackhi_ps(rows[0].v, rows[1].v);
    const __m256 t2 = _mm256_unpacklo_ps(rows[2].v, rows[3].v);
    const __m256 t3 = _mm256_unpackhi_ps(rows[2].v, rows[3].v);
    const __m256 t4 = _mm256_unpacklo_ps(rows[4].v, rows[5].v);
    const __m256 t5 = _mm256_unpackhi_ps(rows[4].v, rows[5].v);
    const __m256 t6 = _mm256_unpacklo_ps(rows[6].v, rows[7].v);
    const __m256 t7 = _mm256_unpackhi_ps(rows[6].v, rows[7].v);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    rows[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    rows[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    rows[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    rows[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    rows[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    rows[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    rows[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    rows[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
#endif
}

// The sum of the rows, added in pairs: (r0 + r1) + (r2 + r3), and with eight rows that plus
// ((r4 + r5) + (r6 + r7)).
SIMD_INLINE Floats sumRows(const Floats (&rows)[kLanes])
{
    const Floats low = (rows[0] + rows[1]) + (rows[2] + rows[3]);
#if SIMD_LEVEL == 1
    return low;
#else
    return low + ((rows[4] + rows[5]) + (rows[6] + rows[7]));
#endif
}

}  // namespace Synth::SIMD_NS
