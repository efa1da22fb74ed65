/*
 * Swaps the SSE control register and hands back the old value for restoring.
 */
#include "render/FloatMode.h"

#include <immintrin.h>

namespace Synth {

unsigned setMxcsr(unsigned value)
{
    const unsigned previous = _mm_getcsr();
    _mm_setcsr(value == 0 ? s_renderMxcsr : value);
    return previous;
}

}  // namespace Synth
