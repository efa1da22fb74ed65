// A voice's unison detune offset in one build.

#include "SIMD/Lanes.h"
#include "synth/voice/Note.h"

#include <bit>

namespace Synth {

namespace SIMD_NS {

namespace {

// The factor's magnitude for the voices beyond the first two: the float just above 1/144.
constexpr float s_outerFactor = std::bit_cast<float>(0x3BE38E57u);
constexpr float s_innerFactor = 0.020833334f;  // 1/48

float unisonFactor(int index, int count, int alternatingBit)
{
    float factor = s_outerFactor;
    if (index <= 1)
        factor = s_innerFactor;
    else if (index == 2 && count == 3)
        return 0.0f;
    return alternatingBit == 0 ? factor : -factor;
}

}  // namespace

}  // namespace SIMD_NS

void Note::SIMD_NAME(unisonOffset)(const float* pX, float* pOut) const
{
    using SIMD_NS::Floats;
    const float factor = SIMD_NS::unisonFactor(_unisonIndex, _unisonCount, _alternatingBit);
    (Floats::loadUnaligned(pX) * Floats::broadcast(factor)).storeUnaligned(pOut);
}

}  // namespace Synth
