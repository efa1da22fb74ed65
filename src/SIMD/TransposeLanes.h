#pragma once

// The lane transposes (kernel sources only; see SIMD/Lanes.h). Audio lives in two layouts:
// frame-major, one vector holding consecutive frames of one signal (what a voice or a delay line
// makes), and signal-major, one vector holding the same frame of kLanes signals (what the
// algorithm kernels need to run kLanes voices at once, and what the decimators and the reverb use
// to run taps or channels side by side). These turn one layout into the other and pick single
// lanes: register shuffles only, no state.
//
// The system's names: at 8 lanes transpose8x8AVX, extractLaneAVX, transposeStatesAVX and
// gatherTransposeAVX (the AVX2 build has its own copies under the same names, in its namespace);
// at 4 lanes transposeVoicesSSE.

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

// A block of kLanes x kLanes floats (32-byte aligned), row r at floats r x kLanes: transposed in
// place, out[r][c] = in[c][r].
SIMD_INLINE void transposeBlock(float* pBlock)
{
    Floats rows[kLanes];
    for (int r = 0; r < kLanes; ++r)
        rows[r] = loadVector(pBlock, r);
    transposeLanes(rows);
    for (int r = 0; r < kLanes; ++r)
        storeVector(pBlock, r, rows[r]);
}

// Element i (0 .. kLanes - 1) of a vector.
SIMD_INLINE float extractLane(Floats x, int i)
{
#if SIMD_LEVEL == 1
    const __m128 quarter = x.v;
#else
    const __m128 quarter = i < 4 ? _mm256_castps256_ps128(x.v) : _mm256_extractf128_ps(x.v, 1);
#endif
    switch (i & 3) {
    case 0:
        return _mm_cvtss_f32(quarter);
    case 1:
        return _mm_cvtss_f32(_mm_shuffle_ps(quarter, quarter, 1));
    case 2:
        return _mm_cvtss_f32(_mm_movehl_ps(quarter, quarter));
    default:
        return _mm_cvtss_f32(_mm_shuffle_ps(quarter, quarter, 3));
    }
}

// The operators of kLanes voices into frame rows. ppOperators[kLanes k + v] points at operator k's
// four vectors in voice v (feedback amount, phase, depth, output level; 8 floats apart, the SSE
// build reading the first 4 of each). Row (f, k, q) of pOut, at floats ((f 6 + k) 4 + q) kLanes,
// holds vector q of operator k at frame f, lane v from voice v. Every output float is written.
SIMD_INLINE void gatherOperatorRows(const float* const* ppOperators, float* pOut)
{
    for (int k = 0; k < 6; ++k) {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            Floats rows[kLanes];
#pragma GCC unroll 8
            for (int v = 0; v < kLanes; ++v)
                rows[v] = Floats::loadUnaligned(ppOperators[kLanes * k + v] + 8 * q);
            transposeLanes(rows);
#pragma GCC unroll 8
            for (int f = 0; f < kLanes; ++f)
                rows[f].store(pOut + ((f * 6 + k) * 4 + q) * kLanes);
        }
    }
}

// The algorithm-step states of kLanes voices into operator rows: row k of pOut (floats k x kLanes)
// holds element k of each voice's 8-float state block, lane v from ppStates[v], for k = 0..5.
// Elements 6 and 7 reach no row, and exactly six rows are written.
SIMD_INLINE void transposeStateRows(const float* const* ppStates, float* pOut)
{
#if SIMD_LEVEL == 1
    // Elements 0..3, then 4..7 of which rows 4 and 5 are kept.
    Floats low[kLanes];
    Floats high[kLanes];
    for (int v = 0; v < kLanes; ++v) {
        low[v] = Floats::loadUnaligned(ppStates[v]);
        high[v] = Floats::loadUnaligned(ppStates[v] + 4);
    }
    transposeLanes(low);
    transposeLanes(high);
    for (int k = 0; k < 4; ++k)
        storeVector(pOut, k, low[k]);
    storeVector(pOut, 4, high[0]);
    storeVector(pOut, 5, high[1]);
#else
    Floats rows[kLanes];
    for (int v = 0; v < kLanes; ++v)
        rows[v] = Floats::loadUnaligned(ppStates[v]);
    transposeLanes(rows);
    for (int k = 0; k < 6; ++k)
        storeVector(pOut, k, rows[k]);
#endif
}

#if SIMD_LEVEL == 1

// A group of four voices for the 4-lane algorithm step: their operators into frame rows
// (gatherOperatorRows) and their state blocks into operator rows (transposeStateRows).
SIMD_INLINE void transposeVoicesSSE(const float* const* ppOperators, const float* const* ppStates,
                                    float* pOperatorOut, float* pStateOut)
{
    gatherOperatorRows(ppOperators, pOperatorOut);
    transposeStateRows(ppStates, pStateOut);
}

#else

SIMD_INLINE void transpose8x8AVX(float* pBlock)
{
    transposeBlock(pBlock);
}
SIMD_INLINE float extractLaneAVX(Floats x, int i)
{
    return extractLane(x, i);
}
SIMD_INLINE void transposeStatesAVX(const float* const* ppStates, float* pStateOut)
{
    transposeStateRows(ppStates, pStateOut);
}
SIMD_INLINE void gatherTransposeAVX(const float* const* ppOperators, const float* const* ppStates,
                                    float* pOperatorOut, float* pStateOut)
{
    gatherOperatorRows(ppOperators, pOperatorOut);
    transposeStatesAVX(ppStates, pStateOut);
}

#endif

}  // namespace Synth::SIMD_NS
