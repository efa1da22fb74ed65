#pragma once

// The envelope segment curve over one lane vector of positions, for the envelope kernels of each
// build to inline (kernel sources only; see SIMD/Lanes.h).

#include "SIMD/FastMathLanes.h"
#include "common/Assert.h"
#include "render/envelope/EnvelopeSegment.h"

namespace Synth::SIMD_NS {

// The levels of `segment` at positions x (0 at the segment's start, 1 at its end), starting from
// level b. The log curves use the coarse log2 of the float bits, the exponential curves the
// bit-pattern 2^x; the AVX2 build fuses coefficient x position + 1 and the last multiply-add
// (the table value times the level difference is rounded first). At x = 1 the additive curves
// reach b + difference and "Exp16" reaches b x 2^k.
SIMD_INLINE Floats segmentCurve(const EnvelopeSegment& segment, Floats x, float b)
{
    const int type = segment.curveType;
    SOLVANE_ASSERT(type < EnvelopeSegment::s_curveCount);
    const int i = 2 * type + ((segment.flags & EnvelopeSegment::s_flagFalling) != 0 ? 1 : 0);
    const Floats start = Floats::broadcast(b);
    const Floats one = Floats::broadcast(1.0f);
    constexpr int lin = static_cast<int>(EnvelopeSegment::Curve::Lin);
    constexpr int exp16 = static_cast<int>(EnvelopeSegment::Curve::Exp16);
    if (type < lin) {
        const Floats argument = mulAdd(Floats::broadcast(EnvelopeSegment::s_curveLogCoef[i]), x, one);
        const float weight = EnvelopeSegment::s_curveScale[i] * segment.levelDelta;
        return mulAdd(Floats::broadcast(weight), fastLog2Bits(asInts(argument)), start);
    }
    if (type == lin)
        return mulAdd(Floats::broadcast(segment.levelDelta), x, start);
    if (type < exp16) {
        const Floats power = asFloats(fastPow2Bits(Floats::broadcast(EnvelopeSegment::s_curveRate[i]) * x));
        const float weight = EnvelopeSegment::s_curveExpRecip[i] * segment.levelDelta;
        return mulAdd(Floats::broadcast(weight), power - one, start);
    }
    return asFloats(fastPow2Bits(Floats::broadcast(segment.log2Ratio) * x)) * start;
}

}  // namespace Synth::SIMD_NS
