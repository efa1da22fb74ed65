// Breaks the rule of kernel sources on purpose, so that the symbol check can show it catches it:
// an inline function outside the build's namespace, emitted as a shared symbol.
#include <immintrin.h>

inline __attribute__((noinline)) float sharedHelper(const float* p)
{
    return _mm256_cvtss_f32(_mm256_loadu_ps(p));
}

float (*g_keepSharedHelper)(const float*) = &sharedHelper;
