// One step of a voice in one build: its modulators, the note values of its unison group, its
// detune and pan, the control step's work, and its six operators.

#include "render/RenderLanes.h"
#include "synth/ModRoutingSum.h"
#include "synth/ModValueLanes.h"
#include "synth/PartEngine.h"
#include "synth/Voice.h"
#include "synth/VoiceModState.h"

namespace Synth {

namespace SIMD_NS {
namespace {

SIMD_INLINE Floats clamp(Floats x, float low, float high)
{
    return min(max(x, Floats::broadcast(low)), Floats::broadcast(high));
}

// x brought into [0, 2pi): x - 2pi round(x / 2pi - 0.5), rounding to nearest as the render does.
SIMD_INLINE Floats wrapPhase(Floats x)
{
    const Floats twoPi = Floats::broadcast(6.2831855f);
    const Floats turns = toFloats(roundToInts(x / twoPi - Floats::broadcast(0.5f)));
    return x - twoPi * turns;
}

}  // namespace
}  // namespace SIMD_NS

void Voice::SIMD_NAME(render)(int /*subStep*/, bool bTick, std::uint8_t rateModulatedMask,
                              std::uint8_t perVoiceMask, EditorNotifier* pNotifier)
{
    using namespace SIMD_NS;
    if (bTick)
        applyModulatorCommands();

    // The voice's modulators: every value is computed afresh in this step.
    clearModulatorCache();
    for (int k = 0; k < s_modulatorCount; ++k) {
        if ((perVoiceMask & (1u << k)) == 0)
            continue;
        ModSourceEngine& modulator = getOwnModulator(k);
        modulator.clearEvaluated();
        modulator.SIMD_NAME(render)(bTick || _bStarted != 0 || (rateModulatedMask & (1u << k)) != 0);
    }

    // The note values the voices of a unison group share move once per step, through its first
    // voice.
    if (VoiceModState* pModState = _note.getModState();
        pModState != nullptr && pModState->isFirstSlot(_index))
        pModState->getValues().SIMD_NAME(step)();

    const VoiceStepPlan& plan = _pPart->getVoicePlan();
    const PartData& data = *_pData;
    alignas(32) float sum[8];

    const int detuneTerms = plan.getTermCount(VoiceStepPlan::s_destinationDetune);
    if (detuneTerms > 0 || bTick) {
        Floats x = Floats::broadcast(data.unisonDetune.load());
        if (detuneTerms > 0) {
            SIMD_NAME(sumRoutingTerms)
            (plan.getTerms(VoiceStepPlan::s_destinationDetune), detuneTerms, false, *this, sum);
            x = clamp(x + Floats::load(sum), 0.0f, 1.0f);
        }
        alignas(32) float amount[8];
        x.store(amount);
        _note.SIMD_NAME(unisonOffset)(amount, _detunePan);
    }

    Floats pan = Floats::broadcast(data.pan.load());
    if (const int panTerms = plan.getTermCount(VoiceStepPlan::s_destinationPan); panTerms > 0) {
        SIMD_NAME(sumRoutingTerms)
        (plan.getTerms(VoiceStepPlan::s_destinationPan), panTerms, false, *this, sum);
        pan = clamp(pan + Floats::load(sum), -1.0f, 1.0f);
    }
    float* pPan = _detunePan + s_lanes;
    pan.store(pPan);
    if (_note.getStartKind() == Note::StartKind::Retrigger) {
        // A retriggered voice glides from where its pan was to where the new note's pan is, then
        // follows the live pan.
        if (_sampleCounter == 0)
            _panGlide.setEnd(pPan[kLanes - 1]);
        if (!_panGlide.isConstant())
            _panGlide.SIMD_NAME(step)(pPan, true);
    } else {
        // Other notes take the pan at once; the glide remembers it for a later retrigger.
        _panGlide = RampRecord(pPan[kLanes - 1], pPan[kLanes - 1]);
    }

    if (bTick && _bStarted == 0)
        applyControlStep();

    bool bFinished = true;
    for (int op = 0; op < 6; ++op) {
        OperatorEnvelopeFeed* pFeed = pNotifier != nullptr ? s_operatorFeed(pNotifier, op) : nullptr;
        // Every operator renders, whatever the others answer.
        bFinished = SIMD_NAME(renderOperator)(_operators[op], plan, bTick, pFeed) && bFinished;
    }
    if (bFinished)
        _state = Finished;

    for (int i = 0; i < s_lanes; i += kLanes)
        wrapPhase(Floats::load(_phases + i)).store(_phases + i);

    _sampleCounter += kLanes;
    _bStarted = 0;
}

}  // namespace Synth
