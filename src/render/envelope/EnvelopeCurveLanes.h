#pragma once

// The envelope segment curve over one lane vector of positions, for the envelope kernels of each
// build to inline (kernel sources only; see SIMD/Lanes.h).

#include "SIMD/FastMathLanes.h"
#include "common/Assert.h"
#include "render/envelope/EnvelopeSegment.h"

namespace Synth::SIMD_NS {

// The levels of a curve of `family` at positions x (0 at the segment's start, 1 at its end),
// starting from level `start`, with the family's coefficient and weight (see
// EnvelopeSegment::familyParameters), lane by lane. The log curves use the coarse log2 of the
// float bits, the exponential curves the bit-pattern 2^x; the AVX2 build fuses coefficient x
// position + 1 and the last multiply-add (the table value times the level difference is rounded
// first). At x = 1 the additive curves reach start + difference and "Exp16" reaches start x 2^k.
SIMD_INLINE Floats familyCurve(EnvelopeSegment::Family family, Floats x, Floats coefficient, Floats weight,
                               Floats start)
{
    const Floats one = Floats::broadcast(1.0f);
    switch (family) {
    case EnvelopeSegment::Family::Log:
        return mulAdd(weight, fastLog2Bits(asInts(mulAdd(coefficient, x, one))), start);
    case EnvelopeSegment::Family::Line:
        return mulAdd(weight, x, start);
    case EnvelopeSegment::Family::Exp:
        return mulAdd(weight, asFloats(fastPow2Bits(coefficient * x)) - one, start);
    case EnvelopeSegment::Family::Exp16:
        break;
    }
    return asFloats(fastPow2Bits(coefficient * x)) * start;
}

// The levels of `segment` at positions x, starting from level b.
SIMD_INLINE Floats segmentCurve(const EnvelopeSegment& segment, Floats x, float b)
{
    SOLVANE_ASSERT(segment.curveType < EnvelopeSegment::s_curveCount);
    float coefficient;
    float weight;
    segment.familyParameters(coefficient, weight);
    return familyCurve(segment.family(), x, Floats::broadcast(coefficient), Floats::broadcast(weight),
                       Floats::broadcast(b));
}

}  // namespace Synth::SIMD_NS
