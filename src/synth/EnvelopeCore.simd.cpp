// Stand-in for the operator envelope step until the envelope kernels land: a gate, full level
// until the note is released, then 0 and finished.

#include "synth/EnvelopeCore.h"
#include "SIMD/Lanes.h"

namespace Synth {

void EnvelopeCore::SIMD_NAME(stepOperator)(bool /*bTick*/, float* pOut)
{
    using SIMD_NS::Floats;
    if (isReleasing()) {
        setFlags(static_cast<std::uint8_t>(getFlags() | s_flagFinished));
        Floats::zero().store(pOut);
        return;
    }
    Floats::broadcast(1.0f).store(pOut);
}

}  // namespace Synth
