#include "synth/voice/Voice.h"

#include "Parameters/RandomSource.h"
#include "synth/EditorNotifier.h"
#include "synth/PartEngine.h"
#include "synth/modulation/ModRoutingSum.h"

#include "synth/voice/VoiceModState.h"
#include "synth/voice/VoiceStepPlan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Synth {

namespace {

OperatorParams& operatorGroup(PartEngine& part, int op)
{
    return *part.getParams().getOperators()[static_cast<std::size_t>(op)];
}

EnvelopeGroup& envelopeGroup(PartEngine& part, int op)
{
    return operatorGroup(part, op).getEnvelope();
}

constexpr double s_twoPi = 6.283185307179586;
// The start phases of the operators' "Sync" choices "0", "pi/2", "pi", "3pi/2"; "None" keeps the
// phase.
constexpr int s_syncNone = 4;
// "Portamento Mode".
constexpr std::uint8_t s_portamentoNormal = 1;
constexpr std::uint8_t s_portamentoLegato = 2;
// A modulator command that rebinds (and retriggers) rather than applies settings.
constexpr std::uint8_t s_commandRebind = 0x10;

}  // namespace

Voice::Voice(int index, PartEngine& part)
    : _index(static_cast<std::uint8_t>(index)), _pPart(&part), _pData(&part.getParams().getPartData()),
      _operators{{0, operatorGroup(part, 0), *this}, {1, operatorGroup(part, 1), *this},
                 {2, operatorGroup(part, 2), *this}, {3, operatorGroup(part, 3), *this},
                 {4, operatorGroup(part, 4), *this}, {5, operatorGroup(part, 5), *this}},
      _envelopes{{0, envelopeGroup(part, 0), part.getFilterCache(), this},
                 {1, envelopeGroup(part, 1), part.getFilterCache(), this},
                 {2, envelopeGroup(part, 2), part.getFilterCache(), this},
                 {3, envelopeGroup(part, 3), part.getFilterCache(), this},
                 {4, envelopeGroup(part, 4), part.getFilterCache(), this},
                 {5, envelopeGroup(part, 5), part.getFilterCache(), this}},
      _lfo1(*this, part.getParams().lfo1, part.getFilterCache(), true),
      _lfo2(*this, part.getParams().lfo2, part.getFilterCache(), true),
      _modEnv(*this, part.getParams().modEnv, part.getFilterCache(), true),
      _snh(*this, part.getParams().snh, part.getFilterCache(), true, _modOutputs),
      _pModulators{&_lfo1, &_lfo2, &_modEnv, &_snh}, _pModEnvOutput(_modEnv.getOutput())
{
    // The kernels read the voice's blocks with aligned loads.
    if ((reinterpret_cast<std::uintptr_t>(this) & 31) != 0)
        throw std::logic_error("Voice is not 32-byte aligned");
    for (int op = 0; op < 6; ++op)
        _lanes.pOperator[op] = _operators[op].stepLanes();
    _lanes.pFeedback = _feedback;
    _lanes.pPan = _detunePan + s_lanes;
    for (int op = 0; op < 6; ++op)
        _lanes.pIncrements[op] = _operators[op].lanes(VoiceOperator::Lane::PhaseIncrement);
    _lanes.pDetuneFactor = _detuneFactor;
    _lanes.pPhases = _phases;
}

Voice::Voice(const Voice& other) : Voice(other._index, *other._pPart) {}

Voice::~Voice() = default;

ModSourceEngine& Voice::getOwnModulator(int k)
{
    switch (k) {
    case 0:
        return _lfo1;
    case 1:
        return _lfo2;
    case 2:
        return _modEnv;
    default:
        return _snh;
    }
}

void Voice::reset()
{
    _state = Off;
    _fadeLength =
        std::max(static_cast<std::int32_t>(std::lround(_pPart->getFilterCache().getOversampledRate())), 1);
    for (EnvelopeCore& envelope : _envelopes)
        envelope.reset();
    for (int k = 0; k < s_modulatorCount; ++k)
        getOwnModulator(k).reset();
}

Voice::Course Voice::steadyCourse(const VoiceStepPlan& plan, std::uint8_t perVoiceMask, const float* pSustain,
                                  int lanes) const
{
    // Equal to the bit, as the operator step's own test asks: a NaN never matches.
    const auto same = [](float a, float b) {
        return a == b && std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    if (_bStarted != 0 || _state == Finished || perVoiceMask != 0)
        return Course::Moves;
    Course course = Course::Still;
    // The operators first: through an attack or a decay the first of them answers.
    for (int n = 0; n < 6; ++n) {
        if (!plan.operators[n].bOn)
            continue;
        if (!plan.isPlain(n))
            return Course::Moves;
        const VoiceOperator& op = _operators[n];
        const VoiceOperator::SteadyLevel& steady = op.steadyLevel();
        const EnvelopeCore& envelope = _envelopes[n];
        if (!envelope.isHoldingSustain()) {
            // In the middle of a timed segment, its level scale the envelope's own and no pitch
            // glide left: the operator step's short way, which draws the curve and moves on.
            const VoiceOperator::LevelGlide& glide = op.levelGlide();
            if (envelope.stageState().curveSteps <= 0 || op.getGlideOffset() != 0.0f ||
                (_note.getStartKind() != Note::StartKind::New &&
                 (glide.bSettled == 0 || glide.current != glide.target)))
                return Course::Moves;
            course = Course::Curves;
            continue;
        }
        if (steady.bHeld == 0 || !same(pSustain[n], steady.sustain) ||
            !same(envelope.getAmplitudeScale(), steady.scale))
            return Course::Moves;
        const float* pAmplitude = _pPart->getOperatorAmplitudeLanes(n);
        for (int k = 0; k < lanes; ++k)
            if (!same(pAmplitude[k], steady.amplitude[k]))
                return Course::Moves;
    }
    // The note's values stand still once settled; so then do its own sources of them, and the
    // sums of detune and pan that read only those (a key routed to the pan, as the default
    // routing does), which the voice's next steps would compute again to the same bits.
    const VoiceModState* pModState = _note.getModState();
    if (pModState != nullptr && !pModState->getValues().isSettled())
        return Course::Moves;
    for (const int destination : {VoiceStepPlan::s_destinationDetune, VoiceStepPlan::s_destinationPan}) {
        const ModRoutingTerm* pTerms = plan.getTerms(destination);
        for (int i = 0; i < plan.getTermCount(destination); ++i)
            if (pTerms[i].source < 9 || pTerms[i].source > 17)
                return Course::Moves;
    }
    if (_note.getStartKind() == Note::StartKind::Retrigger && !_panGlide.isConstant())
        return Course::Moves;
    return course;
}

void Voice::laneCurves(const VoiceStepPlan& plan, SteadyBatch& batch, int lane, int lanes)
{
    for (int n = 0; n < 6; ++n) {
        EnvelopeCore& envelope = _envelopes[n];
        EnvelopeCore::StageState& st = envelope.stageState();
        // Off (its envelope stands still), or holding its sustain; steadyCourse asked the rest.
        if (!plan.operators[n].bOn || envelope.isHoldingSustain())
            continue;
        const EnvelopeSegment& segment = st.segment;
        const int family = static_cast<int>(segment.family());
        batch.curving = static_cast<std::uint8_t>(batch.curving | (1u << n));
        batch.curveLanes[n] = static_cast<std::uint8_t>(batch.curveLanes[n] | (1u << lane));
        batch.families[n] = static_cast<std::uint8_t>(batch.families[n] | (1u << family));
        batch.familyLanes[n][family][lane] = -1;
        batch.curveSteps = std::min(batch.curveSteps, st.curveSteps);
        batch.positions[n][lane] = st.position;
        batch.steps[n][lane] = st.step;
        batch.frameSteps[n][lane] = st.frameStep;
        segment.familyParameters(batch.coefficients[n][lane], batch.weights[n][lane]);
        batch.starts[n][lane] = segment.startLevel;
        const float* pRates =
            envelope.rateLanes((segment.flags & EnvelopeSegment::s_flagShrinking) != 0 ? 1 : 0);
        // The voice step's scale times amplitude frame, rounded as it rounds it.
        const float scale = envelope.getAmplitudeScale();
        const float* pAmplitude = _pPart->getOperatorAmplitudeLanes(n);
        for (int i = 0; i < lanes; ++i) {
            batch.rates[n][i][lane] = pRates[i];
            batch.levelScales[n][i][lane] = scale * pAmplitude[i];
        }
        batch.pPositions[n][lane] = &st.position;
        batch.pCurveSteps[n][lane] = &st.curveSteps;
        batch.pLastLevels[n][lane] = &envelope.kernelValue(0);
    }
}

bool Voice::bindModSource(int k)
{
    const bool bOwn = _pPart->getModulatorMode(k) == 2;
    _pModulators[k] = bOwn ? &getOwnModulator(k) : &_pPart->getPartModulator(k);
    // What a sample-and-hold samples follows the LFOs and the envelope the voice reads.
    switch (k) {
    case 0:
        _modOutputs[0] = bOwn ? &_lfo1.outputRef() : _pPart->getModOutputRef(0);
        break;
    case 1:
        _modOutputs[1] = bOwn ? &_lfo2.outputRef() : _pPart->getModOutputRef(1);
        break;
    case 2:
        _modOutputs[2] = bOwn ? &_pModEnvOutput : _pPart->getModOutputRef(2);
        break;
    default:
        break;
    }
    return bOwn;
}

void Voice::startVoice(const Note& note)
{
    _bStarted = 1;
    _note.init(note);
    const PartData& data = _pPart->getParams().getPartData();
    const Note::StartKind kind = _note.getStartKind();
    // "Legato" glides only into a voice that still sounds its unreleased note.
    const bool bGlideOn = data.portamentoMode.load() == s_portamentoNormal ||
                          (data.portamentoMode.load() == s_portamentoLegato && _state == Playing);
    if (kind == Note::StartKind::New)
        std::fill(std::begin(_feedback), std::end(_feedback), 0.0f);
    for (int op = 0; op < 6; ++op) {
        EnvelopeCore& envelope = _envelopes[op];
        VoiceOperator& oper = _operators[op];
        const float previousScale = envelope.noteOn(_note, kind != Note::StartKind::Legato);
        tune(oper, bGlideOn);
        // A start may glide the pitch or the level, which a held level knows nothing of.
        oper.steadyLevel().bHeld = 0;
        if (kind == Note::StartKind::New) {
            if (_note.getUnisonIndex() != 0) {
                // The voices of a unison group start apart, so they do not cancel or beat in step.
                const double u = static_cast<double>(randomEngine32()()) * 0x1p-32;
                _phases[op] = static_cast<float>(u * s_twoPi);
            } else if (const int sync = data.operators[op].sync.load(); sync < s_syncNone) {
                _phases[op] = static_cast<float>(sync * (s_twoPi / 4.0));
            }
            // A new note plays at its own scaling; a glide that an earlier restart left running
            // must not come back with a later one.
            oper.levelGlide() = {envelope.getAmplitudeScale(), envelope.getAmplitudeScale(), 1};
        } else if (envelope.getAmplitudeScale() != previousScale) {
            // A restarted note at another velocity glides to its level instead of clicking.
            oper.levelGlide() = {previousScale, envelope.getAmplitudeScale(), 0};
        }
    }
    _sampleCounter = 0;
    _state = Playing;
    // The outputs first, so that a sample-and-hold triggered below samples the modulators in use.
    bool bOwn[s_modulatorCount];
    for (int k = 0; k < s_modulatorCount; ++k)
        bOwn[k] = bindModSource(k);
    for (int k = 0; k < s_modulatorCount; ++k)
        if (bOwn[k])
            _pModulators[k]->trigger(_note, true, false);
}

void Voice::start(const Note& note)
{
    startVoice(note);
}

// The tuning writes all 8 lanes of its vectors, of which the 4-lane build reads the first 4, so
// one start serves every build.
void Voice::startSSE(const Note& note)
{
    startVoice(note);
}

void Voice::applyModulatorCommands()
{
    for (int k = 0; k < s_modulatorCount; ++k) {
        const std::uint8_t command = _pPart->getModulatorCommand(k);
        if (command == 0)
            continue;
        if ((command & s_commandRebind) != 0) {
            if (bindModSource(k))
                _pModulators[k]->trigger(_note, true, false);
        } else if (_pModulators[k] == &getOwnModulator(k)) {
            _pModulators[k]->applySettings(command);
        }
    }
}

void Voice::applyControlStep()
{
    const std::uint32_t rescale = _pPart->getEnvelopeRescaleWord();
    const std::uint8_t retune = _pPart->getRetuneMask();
    if (rescale == 0 && retune == 0)
        return;
    for (int op = 0; op < 6; ++op) {
        if (const std::uint8_t mask = static_cast<std::uint8_t>((rescale >> (4 * op)) & 15); mask != 0)
            _envelopes[op].updateScaling(mask);
        if ((retune & (1u << op)) != 0) {
            tune(_operators[op], false);
        }
    }
}

OperatorEnvelopeFeed* Voice::s_operatorFeed(EditorNotifier* pNotifier, int op)
{
    return pNotifier != nullptr ? pNotifier->getOperatorFeed(op) : nullptr;
}

void Voice::release(std::uint8_t releaseVelocity)
{
    _note.setRelease(releaseVelocity);
    _state = Releasing;
    for (EnvelopeCore& envelope : _envelopes)
        envelope.release(_note);
    // A shared modulation envelope is released by the part once no voice holds a note.
    if (_pPart->getModulatorMode(2) == 2)
        _modEnv.release(_note);
}

std::int32_t Voice::getModulatorDelay(int k) const
{
    return _pModulators[k]->getAmpScaling().getDelaySamples();
}

float Voice::getVelocityScale(int op)
{
    return PartEngine::s_velocityScale(
        _pPart->getParams().getEnvelopes()[static_cast<std::size_t>(op)]->velAmpScale.getValue(), _note);
}

void Voice::getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceSSE(source, polarity, bStepLevel, pOut);
}

void Voice::getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceAVX(source, polarity, bStepLevel, pOut);
}

void Voice::getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceAVX2(source, polarity, bStepLevel, pOut);
}

// The part-level destinations: d counts from the matrix's first part destination ("LF1 Rt").
void Voice::getDestinationSumSSE(int destination, float* pOut)
{
    sumRoutingSSE(_pPart->getMatrix(), destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

void Voice::getDestinationSumAVX(int destination, float* pOut)
{
    sumRoutingAVX(_pPart->getMatrix(), destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

// The voice's AVX2 slot is its AVX sum, source values included.
void Voice::getDestinationSumAVX2(int destination, float* pOut)
{
    sumRoutingAVX(_pPart->getMatrix(), destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

}  // namespace Synth
