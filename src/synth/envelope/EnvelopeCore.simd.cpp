// The envelope step of one build: the per-frame work of a step once the stages are settled (the
// segment curve at each lane's position, the de-click fade, the progress), for the operator
// envelopes and the modulation envelope.

#include "synth/envelope/EnvelopeCore.h"
#include "SIMD/Lanes.h"
#include "render/StartupTables.h"
#include "render/envelope/EnvelopeCurveLanes.h"
#include "synth/voice/OperatorEnvelopeStep.h"

namespace Synth {

namespace SIMD_NS {
namespace {

alignas(32) const float kLaneIndex[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};

// The de-click fade: the output is drawn from a straight line through the last two values
// before the jump toward the segment, along the window table of the fade's length. The line is
// held within the envelope's range, away from zero on its own side (floor).
SIMD_INLINE Floats declick(EnvelopeCore::StageState& st, Floats v, float floor, bool bBipolar)
{
    const int length = 1 << st.fadeExponent;
    const int j = length - st.fadeLeft;
    st.fadeLeft = static_cast<std::int16_t>(st.fadeLeft - kLanes);
    const Floats frame = Floats::broadcast(static_cast<float>(j + 1)) + Floats::load(kLaneIndex);
    const Floats line = mulAdd(Floats::broadcast(st.fadeSlope), frame, Floats::broadcast(st.fadeStart));
    const Floats one = Floats::broadcast(1.0f);
    const Floats lo = Floats::broadcast(floor);
    Floats f = max(min(line, one), lo);
    if (bBipolar) {
        const Floats negative = min(max(line, Floats::zero() - one), Floats::zero() - lo);
        const Floats bNonNegative = cmpGe(line, Floats::zero());
        f = (bNonNegative & f) | andNot(bNonNegative, negative);
    }
    const float* pWindow = StartupTables::s_smoothSteps[st.fadeExponent - StartupTables::s_smoothStepMinLog2];
    return mulAdd(v - f, Floats::loadUnaligned(pWindow + j), f);
}

}  // namespace
}  // namespace SIMD_NS

void EnvelopeCore::SIMD_NAME(stepOperator)(bool bTick, float* pOut)
{
    using namespace SIMD_NS;
    // The two common cases need no stage walk, as neither moves a stage nor reads the rate
    // modulation: a held sustain, and a timed stage in the middle of its segment outside a
    // control step.
    if (isHoldingSustain()) {
        holdSustain(pOut, kLanes);
        return;
    }
    float hold = 0.0f;
    StageState& st = _stage;
    StepKind kind;
    if (!bTick && _stageNumber < s_endStage && st.position > 0.0 && st.position < 1.0) {
        kind = _stageNumber == s_firstStage ? StepKind::Zero : StepKind::Curve;
    } else {
        kind = settleStage(kLanes, bTick, kLevel, _pVoice, hold);
    }
    Floats v = Floats::broadcast(hold);
    if (kind != StepKind::Hold) {
        if (kind == StepKind::Zero)
            v = Floats::zero();
        else if (st.segment.levelDelta == 0.0f)
            v = Floats::broadcast(st.segment.startLevel);
        else
            v = curveLanes(st.segment,
                           _rateLanes[(st.segment.flags & EnvelopeSegment::s_flagShrinking) != 0 ? 1 : 0],
                           st.position, st.frameStep);
        if (st.fadeLeft > 0)
            v = declick(st, v, s_curveFloorFine, false);
        st.position += st.step;
    }
    v.store(pOut);
    _kernelValues[0] = pOut[kLanes - 2];
    _kernelValues[1] = pOut[kLanes - 1];
    st.curveSteps = countCurveSteps();
}

void EnvelopeCore::SIMD_NAME(stepModEnv)(bool bUpdate, ModProvider& provider, float* pOut)
{
    using namespace SIMD_NS;
    float hold = 0.0f;
    const StepKind kind = settleStage(kLanes, bUpdate, kLevel, &provider, hold);
    StageState& st = _stage;
    Floats v = Floats::broadcast(hold);
    if (kind != StepKind::Hold) {
        if (kind == StepKind::Zero) {
            v = Floats::zero();
        } else if (st.segment.levelDelta == 0.0f) {
            v = Floats::broadcast(st.segment.startLevel);
        } else {
            v = curveLanes(st.segment,
                           _rateLanes[(st.segment.flags & EnvelopeSegment::s_flagShrinking) != 0 ? 1 : 0],
                           st.curvePosition, st.frameStep);
            st.curvePosition += st.curveStep;
        }
        if (st.fadeLeft > 0)
            v = declick(st, v, s_curveFloor, true);
        st.position += st.step;
    }
    alignas(32) float raw[8];
    v.store(raw);
    _kernelValues[0] = raw[kLanes - 2];
    _kernelValues[1] = raw[kLanes - 1];
    const Floats one = Floats::broadcast(1.0f);
    max(min(v * Floats::broadcast(_amplitudeScale), one), Floats::zero() - one).store(pOut);
}

}  // namespace Synth
