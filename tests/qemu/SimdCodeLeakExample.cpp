// Breaks the rule of the builds on purpose, so that the linked-code check can show it catches it:
// built with -mavx2 -mfma, it holds AVX code outside the builds' namespaces and FMA code in the AVX
// build's namespace.
#include <immintrin.h>

__attribute__((noinline)) float sharedHelper(const float* p)
{
    return _mm256_cvtss_f32(_mm256_loadu_ps(p));
}

namespace Synth::avx {
__attribute__((noinline)) float fusedHelper(const float* p)
{
    const __m256 x = _mm256_loadu_ps(p);
    return _mm256_cvtss_f32(_mm256_fmadd_ps(x, x, x));
}
}  // namespace Synth::avx

int main(int argc, char**)
{
    // Called through pointers the optimiser cannot see through, so both stay functions of their own.
    static float (*volatile helpers[])(const float*) = {&sharedHelper, &Synth::avx::fusedHelper};
    const float values[8] = {};
    return argc > 8 ? static_cast<int>(helpers[0](values) + helpers[1](values)) : 0;
}
