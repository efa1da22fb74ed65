#pragma once

// The operator envelope's step as the voice step inlines it, in the build of the including
// source (kernel sources only; see SIMD/Lanes.h): the two cases that fill most of a note without
// a call, everything else through the envelope's own step (EnvelopeCore.simd.cpp).

#include "SIMD/Lanes.h"
#include "render/envelope/EnvelopeCurveLanes.h"
#include "synth/envelope/EnvelopeCore.h"

namespace Synth {

namespace SIMD_NS {

// The curve of the running segment (or part) at position + frameStep x rate lane k, held at 1.
SIMD_INLINE Floats curveLanes(const EnvelopeSegment& segment, const float* pRates, double position,
                              float frameStep)
{
    const Floats x = mulAdd(Floats::broadcast(frameStep), Floats::load(pRates),
                            Floats::broadcast(static_cast<float>(position)));
    return segmentCurve(segment, min(x, Floats::broadcast(1.0f)), segment.startLevel);
}

}  // namespace SIMD_NS

// A held sustain, and a timed stage's curve in the middle of its segment outside a control step
// with no fade running: neither moves a stage nor reads the rate modulation, and both compute
// exactly what the full step computes for them. The full step counts the curve's steps ahead
// (StageState::curveSteps), so that each of them asks one counter.
SIMD_INLINE void EnvelopeCore::SIMD_NAME(stepOperatorInline)(bool bTick, float* pOut)
{
    using namespace SIMD_NS;
    StageState& st = _stage;
    if (bTick || st.curveSteps <= 0) {
        if (isHoldingSustain())
            holdSustain(pOut, kLanes);
        else
            SIMD_NAME(stepOperator)(bTick, pOut);
        return;
    }
    --st.curveSteps;
    const Floats v =
        curveLanes(st.segment, _rateLanes[(st.segment.flags & EnvelopeSegment::s_flagShrinking) != 0 ? 1 : 0],
                   st.position, st.frameStep);
    st.position += st.step;
    v.store(pOut);
    _kernelValues[0] = pOut[kLanes - 2];
    _kernelValues[1] = pOut[kLanes - 1];
}

}  // namespace Synth
