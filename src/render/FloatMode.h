#pragma once

namespace Synth {

// The processor's SSE control and status register while rendering: flush-to-zero and
// denormals-are-zero on, rounding to nearest, all six floating-point exceptions masked. The
// operator steps rely on rounding to nearest for the phase reduction and on flush-to-zero for
// decaying feedback memories.
constexpr unsigned s_renderMxcsr = 0x8000u | 0x0040u | 0x1F80u;

// Loads `value` into the register, 0 standing for the render setting; answers what it held.
unsigned setMxcsr(unsigned value);

// The render setting for the life of the scope; the caller's setting comes back however the
// scope ends, an exception included.
class RenderFloatMode
{
public:
    RenderFloatMode() : _saved(setMxcsr(0)) {}
    ~RenderFloatMode() { setMxcsr(_saved); }
    RenderFloatMode(const RenderFloatMode&) = delete;
    RenderFloatMode& operator=(const RenderFloatMode&) = delete;

private:
    unsigned _saved;
};

}  // namespace Synth
