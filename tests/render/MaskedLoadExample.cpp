// Built for the check that no algorithm step object holds a masked load: this one does, and the
// check must say so.
#include <immintrin.h>

__m256 maskedLoadExample(const float* p, __m256i mask)
{
    return _mm256_maskload_ps(p, mask);
}
