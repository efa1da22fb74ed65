// Built for the check that the AVX2 build holds no masked load: this program does, and the check
// must say so.
#include <immintrin.h>

__attribute__((noinline)) __m256 maskedLoadExample(const float* p, __m256i mask)
{
    return _mm256_maskload_ps(p, mask);
}

int main(int argc, char**)
{
    // Called through a pointer the optimiser cannot see through, so the load stays a function.
    static __m256 (*volatile load)(const float*, __m256i) = &maskedLoadExample;
    const float values[8] = {};
    return argc > 8 ? static_cast<int>(_mm256_cvtss_f32(load(values, _mm256_set1_epi32(-1)))) : 0;
}
