#include "synth/PartEngine.h"

#include "SIMD/CpuFeatures.h"
#include "render/smoothing/SmoothHostRate.h"
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/MeterSink.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/modulation/ModRoutingSum.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Synth {

namespace {

// The context of the part's own changes of its hidden sample rate and of the delay's "On".
constexpr ParamChangeContext s_systemContext =
    ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

// Volume and pan from MIDI reach the parameters as host automation would, posted to the editor,
// and a lock does not hold them back.
constexpr ParamChangeContext midiContext()
{
    ParamChangeContext context = ParamChangeContext::host(true);
    context.bIgnoreLock = true;
    return context;
}
constexpr ParamChangeContext s_midiContext = midiContext();

template <class GroupT> GroupT& childGroup(PartParams& params, const char* name)
{
    GroupParamT* pGroup = params.findGroup(name);
    SOLVANE_ASSERT(pGroup != nullptr);
    return static_cast<GroupT&>(*pGroup);
}

}  // namespace

PartEngine::PartEngine(Engine& engine) : PartEngine(&engine, engine.getParams(), engine.getMidiQueue()) {}

PartEngine::PartEngine(Engine* pEngine, SynthParams& synth, MidiEventQueue& midiQueue)
    : _pEngine(pEngine), _midiQueue(midiQueue), _params(this, &synth), _filterCache(0, 1, 2),
      _allocator(_noteSlots, _params.voiceMode, _params.unisonVoices, _params.voices),
      _algRenderer(_params.getPartData().operators, &_params.getPartData(), _params.algorithm.getAlgorithm()),
      _partNote(_noteSlots, _filterCache.factorRef()), _midiRecords{ModValueRecord(_filterCache.factorRef()),
                                                                    ModValueRecord(_filterCache.factorRef()),
                                                                    ModValueRecord(_filterCache.factorRef()),
                                                                    ModValueRecord(_filterCache.factorRef())},
      _noteSlots(_filterCache.factorRef()), _lfo1(*this, _params.lfo1, _filterCache, false),
      _lfo2(*this, _params.lfo2, _filterCache, false), _modEnv(*this, _params.modEnv, _filterCache, false),
      _snh(*this, _params.snh, _filterCache, false, _modOutputs), _pModEnvOutput(_modEnv.getOutput()),
      _outputLevel(_params.getPartData()), _modDest{this, &_params.matrix.getRoutingTable()},
      _chorus(childGroup<FxChorusParams>(_params, "FX Chorus"), &_modDest),
      _delay(childGroup<FxDelayParams>(_params, "FX Dly"), &_modDest),
      _overdrive(childGroup<FxOverdriveParams>(_params, "FX OD"), &_modDest)
{
    // The modulators exist only from here on.
    _modOutputs[0] = &_lfo1.outputRef();
    _modOutputs[1] = &_lfo2.outputRef();
    _modOutputs[2] = &_pModEnvOutput;
    _pModulators[0] = &_lfo1;
    _pModulators[1] = &_lfo2;
    _pModulators[2] = &_modEnv;
    _pModulators[3] = &_snh;

    // Every voice the part can have is made in place later; reserving them all now means that
    // growing the vector never moves a voice that is sounding (the algorithm step points into
    // voices).
    _voices.reserve(s_maxVoices);
    _steadyBatches = std::make_unique<SteadyBatch[]>(s_steadySlotCount);

    for (int op = 0; op < AlgID::s_operatorCount; ++op) {
        const OperatorData& data = _params.getPartData().operators[op];
        _operatorRamps[2 * op].bind(data.amplitude);
        _operatorRamps[2 * op + 1].bind(data.depth);
    }
    _lastVoiceMode = _params.voiceMode.getValue();

    for (OperatorParams* pOperator : _params.getOperators())
        _planParams.insert(_planParams.end(), pOperator->getParams().begin(), pOperator->getParams().end());
    _planParams.insert(_planParams.end(), _params.matrix.getParams().begin(),
                       _params.matrix.getParams().end());
    _planParams.push_back(&_params.algorithm);
    _planChanges.listenTo(_planParams);

    synth.addPart(&_params);
    _voices.emplace_back(0, *this);
    _voiceCount = 1;
}

PartEngine::~PartEngine()
{
    _planChanges.stopListening(_planParams);
    leaveEngine();
    freeBuffers();
}

void PartEngine::leaveEngine()
{
    if (_bLeftEngine)
        return;
    _bLeftEngine = true;
    // No host lookup may find the parameters once the part is out of the list.
    _params.leaveSynth();
    _midiQueue.removePart(*this);
}

int PartEngine::laneCount()
{
    return CpuFeatures::get(0).level == 1 ? 4 : 8;
}

// ---- preparation --------------------------------------------------------------------------------

void PartEngine::allocateBuffers(int channels, int factor)
{
    const int lanes = laneCount();
    freeBuffers();
    auto ppOversampled = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
    auto ppHostRate = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
    _oversampledBlock.allocate(static_cast<std::uint32_t>(lanes * factor * channels));
    _hostRateBlock.allocate(static_cast<std::uint32_t>(lanes * channels));
    for (int c = 0; c < channels; ++c) {
        ppOversampled[static_cast<std::size_t>(c)] = _oversampledBlock.samples() + c * lanes * factor;
        ppHostRate[static_cast<std::size_t>(c)] = _hostRateBlock.samples() + c * lanes;
    }
    _ppOversampled = std::move(ppOversampled);
    _ppHostRate = std::move(ppHostRate);
}

void PartEngine::freeBuffers()
{
    _ppOversampled.reset();
    _ppHostRate.reset();
    _oversampledBlock.allocate(0);
    _hostRateBlock.allocate(0);
}

void PartEngine::prepare(const OversamplingFilterCache& format, int channels, int voicesPerPart)
{
    std::lock_guard<std::mutex> lock(_mutex);
    prepareLocked(format, channels, voicesPerPart);
}

void PartEngine::prepareLocked(const OversamplingFilterCache& format, int channels, int voicesPerPart)
{
    const bool bPrepared = _runState.load(std::memory_order_relaxed) != NeverPrepared;
    settleCurves();
    _steadyEpoch.invalidate();

    _filterCache.update(OversamplingFilterCache(format.getSampleRate(), _params.oversampling.getValue(), 2));
    const std::uint8_t flags = _filterCache.getChangeFlags();
    // The published rate has a range of its own that a high host rate times the factor leaves;
    // its readers (the modulators' delays) take the highest it holds.
    ParameterFloatPos& publishedRate = _params.getSampleRateParam();
    publishedRate.setValue(std::min(_filterCache.getOversampledRate(), publishedRate.getMax()),
                           &s_systemContext);

    if (!bPrepared || (flags & OversamplingFilterCache::s_factorChanged) != 0) {
        allocateBuffers(channels, _filterCache.getFactor());
        _quantizer.prepare(static_cast<float>(_filterCache.getSampleRate()), 2, laneCount());
    }
    if (!bPrepared || flags != 0)
        for (ModSourceEngine* pModulator : _pModulators)
            pModulator->reset();

    // More voices than the part reserved would move the sounding ones.
    const int count = std::clamp(std::min<int>(_params.voices.getValue(), voicesPerPart), 0, s_maxVoices);
    _params.voices.testAndClearDirty();
    _params.oversampling.testAndClearDirty();
    const int before = _voiceCount;
    // Voices taken out of use go silent and stay made: their notes and modulators may still be
    // named by the allocator's states and the part's note.
    for (int i = count; i < before; ++i) {
        _voices[static_cast<std::size_t>(i)].setState(Voice::Off);
        latchActivity(i);
    }
    for (int i = before; i < count; ++i) {
        if (i == static_cast<int>(_voices.size()))
            _voices.emplace_back(i, *this);
        if (bPrepared && flags == 0)
            _voices[static_cast<std::size_t>(i)].reset();
    }
    _voiceCount = count;

    if (!bPrepared || flags != 0 || count != before) {
        _allocator.resize(count);
        if (!bPrepared || flags != 0) {
            for (int i = 0; i < count; ++i) {
                _voices[static_cast<std::size_t>(i)].reset();
                latchActivity(i);
            }
            _allocator.reset();
        }
    }

    if (!bPrepared)
        _delay.getGroup().on.setValue(1, &s_systemContext);
    if (!bPrepared || (flags & OversamplingFilterCache::s_rateChanged) != 0) {
        _overdrive.setup(channels, _filterCache.getSampleRate(), 0);
        _chorus.setup(channels, _filterCache.getSampleRate(), 0);
        _delay.setup(channels, _filterCache.getSampleRate(), 0);
    }

    _voicesSetting = voicesPerPart;
    _filterCache.clearChangeFlags();
    updateModSourceMasks();
    // Last: a block driver that finds the part in the engine's list renders it only once it sees
    // this, and then sees everything above. A part prepared again from its own render makes its
    // next step a control step too.
    _runState.store(Prepared, std::memory_order_release);
}

void PartEngine::resume()
{
    _delay.clearLine();
}

void PartEngine::killAllVoices()
{
    settleCurves();
    _steadyEpoch.invalidate();
    _allocator.reset();
    for (int i = 0; i < getVoiceCount(); ++i) {
        _voices[static_cast<std::size_t>(i)].setState(Voice::Off);
        latchActivity(i);
    }
    if (_pEditorNotifier != nullptr)
        _pEditorNotifier->voicesChanged();
}

void PartEngine::resetModSources()
{
    _steadyEpoch.invalidate();
    for (ModSourceEngine* pModulator : _pModulators)
        pModulator->restart(false);
}

void PartEngine::latchActivity(int voice)
{
    ActivityPair& pair = _activity[voice];
    if (pair.sounding.exchange(0, std::memory_order_relaxed) != 0)
        pair.changed.store(1, std::memory_order_relaxed);
}

void PartEngine::markActivity(int voice, std::uint8_t state)
{
    ActivityPair& pair = _activity[voice];
    if (pair.sounding.exchange(state, std::memory_order_relaxed) != state)
        pair.changed.store(1, std::memory_order_relaxed);
}

// ---- modulators ---------------------------------------------------------------------------------

void PartEngine::updateModSourceMasks()
{
    _runSharedMask = 0;
    _perVoiceMask = 0;
    _retriggerMask = 0;
    const std::uint8_t sampled = _params.snh.source.getValue();
    const bool bVoiceAssigned = !_allocator.getActiveOrder().empty();
    // The sample-and-hold first: a modulator it samples runs whenever it runs.
    for (const int k : {3, 0, 1, 2}) {
        ModSourceEngine& modulator = *_pModulators[k];
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
        _modulatorChanged[k] = modulator.takeChanged();
        const std::uint8_t mode = modulator.getAmpScaling().voiceMode.getValue();
        _modulatorModes[k] = mode;
        const bool bSampledBySharedSnH = k < 3 && (_runSharedMask & 0x08) != 0 && (sampled & bit) != 0;
        if (mode == 1 || (mode == 0 && bVoiceAssigned) || modulator.isStepShared() || bSampledBySharedSnH)
            _runSharedMask |= bit;
        if (mode % 2 == 0)
            _perVoiceMask |= bit;
        const bool bSampledByRetriggeredSnH = k < 3 && (_retriggerMask & 0x08) != 0 && (sampled & bit) != 0;
        if (mode == 2 && (_modulatorUses[k] > 0 || bSampledByRetriggeredSnH))
            _retriggerMask |= bit;
    }
}

void PartEngine::changeSourceUse(bool bAdd, int source, int pos)
{
    switch (source) {
    case 0:
    case 1:
    case 2:
    case 3:
        _pModulators[source]->addUse(bAdd, pos);
        if (pos == 0)
            _modulatorUses[source] = static_cast<std::int8_t>(_modulatorUses[source] + (bAdd ? 1 : -1));
        break;
    case 4:
        _midiRecords[0].changeUse(bAdd, pos);
        break;
    case 7:
        _midiRecords[3].changeUse(bAdd, pos);
        break;
    case 8:
        _noteSlots.changePressureUse(bAdd, pos);
        break;
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
        _partNote.getValues().changeUse(bAdd, source, pos);
        break;
    default:  // "CTL1", "CTL2", "KeyLin", "KeyExp" and "Uni #" are always at hand
        break;
    }
}

float PartEngine::s_velocityScale(float scale, const Note& note)
{
    if (note.getKey() == Note::s_noKey)
        return 1.0f;
    const float v = static_cast<float>(note.getVelocity()) * 0.007874016f;
    return scale > 0.0f ? 1.0f - (1.0f - v) * scale : 1.0f + scale * v;
}

float PartEngine::getVelocityScale(int op)
{
    return s_velocityScale(_params.getEnvelopes()[static_cast<std::size_t>(op)]->velAmpScale.getValue(),
                           _partNote);
}

void PartEngine::getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceSSE(source, polarity, bStepLevel, pOut);
}

void PartEngine::getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceAVX(source, polarity, bStepLevel, pOut);
}

void PartEngine::getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut)
{
    getModSourceAVX2(source, polarity, bStepLevel, pOut);
}

// The part-level destinations: d counts from the matrix's first part destination ("LF1 Rt").
void PartEngine::getDestinationSumSSE(int destination, float* pOut)
{
    sumRoutingSSE(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

void PartEngine::getDestinationSumAVX(int destination, float* pOut)
{
    sumRoutingAVX(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

void PartEngine::getDestinationSumAVX2(int destination, float* pOut)
{
    sumRoutingAVX2(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

// ---- MIDI ---------------------------------------------------------------------------------------

void PartEngine::noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity)
{
    _allocator.noteOn(channel, key, velocity);
}

void PartEngine::noteOff(std::uint8_t key, std::uint8_t velocity)
{
    _allocator.noteOff(key, velocity);
}

void PartEngine::polyPressure(std::uint8_t channel, std::uint8_t key, std::uint8_t value)
{
    _allocator.polyPressure(channel, key, value);
}

void PartEngine::setSustain(std::uint8_t channel, bool bDown)
{
    _allocator.setSustain(channel, bDown);
}

void PartEngine::releaseAll()
{
    _allocator.releaseAll();
}

void PartEngine::setOutputLevelFromMidi(float value)
{
    _params.outputLevel.setValue(value, &s_midiContext);
}

void PartEngine::setPanFromMidi(float value)
{
    _params.pan.setValue(value, &s_midiContext);
}

// ---- the part render ----------------------------------------------------------------------------

namespace {

// Calls the entry of build `Level` of `name`: nameSSE, nameAVX or nameAVX2.
#define SOLVANE_BUILD_CALL(Level, object, name, ...)                                                         \
    do {                                                                                                     \
        if constexpr ((Level) == 1)                                                                          \
            (object).name##SSE(__VA_ARGS__);                                                                 \
        else if constexpr ((Level) == 2)                                                                     \
            (object).name##AVX(__VA_ARGS__);                                                                 \
        else                                                                                                 \
            (object).name##AVX2(__VA_ARGS__);                                                                \
    } while (false)

template <int Level> void pickHostRate(int factor, int subStep, const float* pSubStep, float* pHostRate)
{
    if constexpr (Level == 1)
        pickHostRateSSE(factor, subStep, pSubStep, pHostRate);
    else if constexpr (Level == 2)
        pickHostRateAVX(factor, subStep, pSubStep, pHostRate);
    else
        pickHostRateAVX2(factor, subStep, pSubStep, pHostRate);
}

template <int Level>
void sumDestination(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut)
{
    if constexpr (Level == 1)
        sumRoutingSSE(matrix, destination, provider, pOut);
    else if constexpr (Level == 2)
        sumRoutingAVX(matrix, destination, provider, pOut);
    else
        sumRoutingAVX2(matrix, destination, provider, pOut);
}

// Matrix destinations the render reads itself.
constexpr int s_destinationPartLevel = 14;
constexpr int s_destinationReverbSend = 15;
constexpr int s_destinationLfo1Rate = 16;
constexpr int s_destinationLfo2Rate = 17;
constexpr int s_destinationSnHRate = 18;

}  // namespace

template <int Level> void PartEngine::deliverPendingEvents(bool& bChanged, bool& bStarted, bool& bReleased)
{
    if (!_allocator.mayHavePendingEvents())
        return;
    settleCurves();
    _steadyEpoch.invalidate();
    bool bPendingLeft = false;
    const auto& order = _allocator.getActiveOrder();
    for (int position = 0; position < static_cast<int>(order.size());) {
        const int index = order[static_cast<std::size_t>(position)];
        Voice& voice = _voices[static_cast<std::size_t>(index)];
        if (_allocator.hasPendingEvent(index)) {
            if (const Note* pNote = _allocator.takeNoteOn(index)) {
                _partNote.init(*pNote);
                voice.start(*pNote);
                markActivity(index, Voice::Playing);
                bChanged = bStarted = true;
            } else if (const Note* pOff = _allocator.takeNoteOff(index)) {
                _partNote.legatoUpdate(*pOff);
                voice.release(pOff->getReleaseVelocity());
                markActivity(index, Voice::Releasing);
                bChanged = bReleased = true;
            } else if (_allocator.takeKill(index)) {
                voice.setState(Voice::Off);
                latchActivity(index);
                bChanged = true;
                // The walk goes on with the entry that followed the freed one.
                position = _allocator.freeVoice(position);
                continue;
            }
        }
        // A start with its note-off waiting, or a release the pedal holds back.
        bPendingLeft = bPendingLeft || _allocator.getSlot(index).has(VoiceSlot::Pending);
        ++position;
    }
    _allocator.walked(bPendingLeft);
}

void PartEngine::takeControlStepChanges()
{
    // Every one of these is taken, whichever of them was set.
    bool bRetuneAll = false;
    for (ParameterBase* pParam :
         {static_cast<ParameterBase*>(&_params.scale), static_cast<ParameterBase*>(&_params.key),
          static_cast<ParameterBase*>(&_params.transpose), static_cast<ParameterBase*>(&_params.tuning)})
        bRetuneAll = pParam->testAndClearDirty() || bRetuneAll;
    // The external tuning may change at any moment without telling.
    bRetuneAll = bRetuneAll || _params.scale.getValue() == s_externalScale;

    _envelopeRescale = 0;
    _retuneMask = 0;
    const std::array<OperatorParams*, 6> ops = _params.getOperators();
    for (int i = 0; i < AlgID::s_operatorCount; ++i) {
        const std::uint32_t bits = _params.getEnvelopes()[static_cast<std::size_t>(i)]->takeChanged() & 0x0Fu;
        _envelopeRescale |= bits << (4 * i);
        OperatorParams& op = *ops[static_cast<std::size_t>(i)];
        const bool bCoarse = op.freqCoarse.testAndClearDirty();
        const bool bFine = op.freqFine.testAndClearDirty();
        if (bCoarse || bFine || bRetuneAll)
            _retuneMask = static_cast<std::uint8_t>(_retuneMask | (1u << i));
    }
}

void PartEngine::gatherVoicePlan()
{
    std::array<const float*, AlgID::s_operatorCount> depthLanes;
    for (int n = 0; n < AlgID::s_operatorCount; ++n)
        depthLanes[static_cast<std::size_t>(n)] = getOperatorDepthLanes(n);
    _voicePlan.build(_params.matrix, _params.getPartData(), _params.getOperators(), depthLanes);
}

void PartEngine::refreshVoicePlan(bool bControlStep)
{
    // Every flag is taken, whatever else asks for the gathering.
    const bool bParamsChanged = _planChanges.take() != 0;
    const bool bBendMoved = std::bit_cast<std::uint32_t>(_params.getPartData().pitchBend) !=
                            std::bit_cast<std::uint32_t>(_voicePlan.pitchBend);
    if (bParamsChanged || bBendMoved || bControlStep) {
        gatherVoicePlan();
        _steadyEpoch.invalidate();
    }
}

void PartEngine::settleCurves()
{
    for (int slot = 0; slot < s_steadySlotCount; ++slot)
        if (_steadySlots[slot].count != 0)
            _steadyBatches[static_cast<std::size_t>(slot)].settleCurves();
}

void PartEngine::checkSteadyBatches(bool bBroken)
{
    const auto& envelopes = _params.getEnvelopes();
    const PartData& data = _params.getPartData();
    const SteadyBatchEpoch::Values values = {envelopes[0]->getValues().sustainLevel.load(),
                                             envelopes[1]->getValues().sustainLevel.load(),
                                             envelopes[2]->getValues().sustainLevel.load(),
                                             envelopes[3]->getValues().sustainLevel.load(),
                                             envelopes[4]->getValues().sustainLevel.load(),
                                             envelopes[5]->getValues().sustainLevel.load(),
                                             data.pan.load(),
                                             data.unisonDetune.load()};
    _steadyEpoch.check(bBroken, values);
}

void PartEngine::setSteadyBatchesAllowed(bool bAllowed)
{
    std::lock_guard<std::mutex> lock(_mutex);
    settleCurves();
    _steadyEpoch.setAllowed(bAllowed);
}

template <int Level>
void PartEngine::renderSubStep(int subStep, bool bStarted, PartStepContext& context,
                               std::uint8_t rateModulated, bool& bChanged)
{
    constexpr int lanes = Level == 1 ? 4 : 8;
    const int factor = _filterCache.getFactor();

    // Values that stand still are left as they are.
    for (ModValueRecord& record : _midiRecords)
        if (!record.isSteady())
            SOLVANE_BUILD_CALL(Level, record, step, subStep);
    SOLVANE_BUILD_CALL(Level, _noteSlots, smoothPressure, subStep);
    if (_partNote.getValues().getLastKey() != PartNoteValues::s_noKey)
        SOLVANE_BUILD_CALL(Level, _partNote.getValues(), step, subStep);
    // A ramp that moves ends the steady batches, which read every ramp.
    bool bRampsMoved = false;
    for (SmoothedParam& ramp : _operatorRamps)
        if (!ramp.isSteady(lanes)) {
            SOLVANE_BUILD_CALL(Level, ramp, advance);
            bRampsMoved = true;
        }

    for (int k = 0; k < s_modulatorCount; ++k) {
        if ((_runSharedMask & (1u << k)) == 0)
            continue;
        ModSourceEngine& modulator = *_pModulators[k];
        if (bStarted)
            modulator.trigger(_partNote, (_retriggerMask & (1u << k)) != 0, true);
        else if (context.controlTick && _modulatorChanged[k] != 0)
            modulator.applySettings(_modulatorChanged[k]);
        modulator.clearEvaluated();
        SOLVANE_BUILD_CALL(Level, modulator, render, context.controlTick || (rateModulated & (1u << k)) != 0);
        if (modulator.isStepShared()) {
            alignas(32) float value[8];
            SOLVANE_BUILD_CALL(Level, modulator, evaluate, 0, false, value);
            pickHostRate<Level>(factor, subStep, value, modulator.getOutput() + 2 * lanes);
        }
    }

    // The voices in groups of one lane each, oldest first; the newest feeds the editor.
    float* const ppStep[2] = {_ppOversampled[0] + subStep * lanes, _ppOversampled[1] + subStep * lanes};
    const auto& order = _allocator.getActiveOrder();
    const int voices = static_cast<int>(order.size());
    // No batch whose voices run modulators of their own holds still, nor any while they are
    // switched off.
    const bool bMayHold = voices != 0 && _perVoiceMask == 0 && _steadyEpoch.isAllowed();
    if (bMayHold) {
        checkSteadyBatches(bStarted || context.controlTick || bRampsMoved);
    } else {
        _steadyEpoch.endAll();
    }
    // The algorithm step reads only the first `count` voices of a group.
    VoiceBatch batch;
    if (voices != 0)
        _voicePlan.shareFields(batch);
    std::uint8_t moving = 0;
    for (int n = 0; n < AlgID::s_operatorCount; ++n)
        if (_voicePlan.operators[n].bOn)
            moving = static_cast<std::uint8_t>(moving | (1u << n));
    bool bSettled = false;
    for (int position = 0, slot = 0; position < static_cast<int>(order.size()); ++slot) {
        SteadySlot& steady = _steadySlots[slot];
        SteadyBatch& steadyBatch = _steadyBatches[static_cast<std::size_t>(slot)];
        const int remaining = static_cast<int>(order.size()) - position;
        alignas(32) float left[8];
        alignas(32) float right[8];
        // A batch that holds still with the same voices takes its steady step; the newest voice
        // feeds the editor from its own step.
        if (steady.count != 0 && _steadyEpoch.holds(steady.epoch) &&
            steady.count == std::min(remaining, lanes) &&
            (_pEditorNotifier == nullptr || steady.count < remaining) &&
            std::equal(steady.voices, steady.voices + steady.count, order.begin() + position)) {
            const int count = steady.count;
            if (steady.bVoices != 0) {
                batch.count = steady.count;
                for (int v = 0; v < steady.count; ++v) {
                    Voice& voice = _voices[steady.voices[v]];
                    SOLVANE_BUILD_CALL(Level, voice, renderStill, moving);
                    batch.voices[v] = &voice.getLanes();
                }
                SOLVANE_BUILD_CALL(Level, _algRenderer, run, batch, left, right);
            } else {
                for (int v = 0; v < steady.count; ++v)
                    _voices[steady.voices[v]].advanceSampleCounter(lanes);
                SOLVANE_BUILD_CALL(Level, _algRenderer, runSteady, steadyBatch, left, right);
                // Once a curve reaches where the voice's own step must look at its stage, the
                // voices take their own steps again.
                if (steadyBatch.curving != 0 && steadyBatch.curveSteps <= 0) {
                    steadyBatch.settleCurves();
                    steady.count = 0;
                }
            }
            SOLVANE_BUILD_CALL(Level, *this, accumulate, ppStep, left, right);
            _steadyEpoch.countStep();
            position += count;
            continue;
        }
        // The voices take their own steps from here on, and theirs may move others into this
        // batch's positions: every batch's envelopes are made whole first.
        if (!bSettled) {
            settleCurves();
            bSettled = true;
        }
        steady.count = 0;
        batch.count = 0;
        bool bStill = bMayHold;
        bool bCurves = bMayHold;
        while (batch.count < lanes && position < static_cast<int>(order.size())) {
            const int index = order[static_cast<std::size_t>(position)];
            Voice& voice = _voices[static_cast<std::size_t>(index)];
            steady.voices[batch.count] = static_cast<std::uint8_t>(index);
            batch.voices[batch.count++] = &voice.getLanes();
            const bool bNewest = position + 1 == static_cast<int>(order.size());
            EditorNotifier* const pFeed = bNewest ? _pEditorNotifier : nullptr;
            SOLVANE_BUILD_CALL(Level, voice, render, subStep, context.controlTick, rateModulated,
                               _perVoiceMask, pFeed);
            if (voice.getState() == Voice::Finished) {
                // Its last sub-step is still heard: the group below reads it.
                voice.setState(Voice::Off);
                latchActivity(index);
                bChanged = true;
                bStill = bCurves = false;
                position = _allocator.freeVoice(position);
            } else {
                if (bCurves) {
                    const Voice::Course course =
                        pFeed != nullptr
                            ? Voice::Course::Moves
                            : voice.steadyCourse(_voicePlan, _perVoiceMask, _steadyEpoch.values(), lanes);
                    bStill = bStill && course == Voice::Course::Still;
                    bCurves = course != Voice::Course::Moves;
                }
                ++position;
            }
        }
        bStill = bStill && bCurves;
        if (bStill) {
            SOLVANE_BUILD_CALL(Level, _algRenderer, runTakingSteady, batch, moving, steadyBatch, left, right);
            // What the voices-in-lanes step did not take, the voices keep.
            steady.bVoices = steadyBatch.count == 0 ? 1 : 0;
            steady.count = batch.count;
            steady.epoch = _steadyEpoch.epoch();
        } else if (bCurves) {
            // Only the voices-in-lanes step walks curves; a batch small enough for the per-voice
            // kernels goes on with the voices' own steps.
            SOLVANE_BUILD_CALL(Level, _algRenderer, runTakingSteady, batch, moving, steadyBatch, left, right);
            if (steadyBatch.count != 0) {
                steadyBatch.clearCurves();
                for (int v = 0; v < batch.count; ++v)
                    _voices[steady.voices[v]].laneCurves(_voicePlan, steadyBatch, v, lanes);
                steady.bVoices = 0;
                steady.count = batch.count;
                steady.epoch = _steadyEpoch.epoch();
            }
        } else {
            SOLVANE_BUILD_CALL(Level, _algRenderer, run, batch, left, right);
        }
        SOLVANE_BUILD_CALL(Level, *this, accumulate, ppStep, left, right);
    }
    const float gain = _algRenderer.getGain();
    if (gain != 1.0f)
        SOLVANE_BUILD_CALL(Level, *this, scale, ppStep, gain);
}

template <int Level>
bool PartEngine::renderStep(float* const* outputs, int frameOffset, float* const* sends,
                            PartStepContext* pContext)
{
    constexpr int lanes = Level == 1 ? 4 : 8;
    std::lock_guard<std::mutex> lock(_mutex);
    PartStepContext& context = *pContext;
    bool bChanged = false;
    bool bStarted = false;
    bool bReleased = false;
    bool bPrepared = false;

    if ((context.partFlags & PartStepContext::s_resetModSources) != 0)
        resetModSources();
    bool bVoicesOff = (context.partFlags & PartStepContext::s_killVoices) != 0;
    // The first step after a preparation is a control step.
    if (_runState.load(std::memory_order_relaxed) == Prepared) {
        _runState.store(Running, std::memory_order_release);
        context.controlTick = true;
    }
    if (_params.voiceMode.testAndClearDirty()) {
        // Mono voices and poly voices do not carry over into each other's modes.
        const std::uint8_t mode = _params.voiceMode.getValue();
        if (((mode ^ _lastVoiceMode) & 0x02) != 0)
            bVoicesOff = true;
        _lastVoiceMode = mode;
    }

    if (context.controlTick) {
        if (_params.oversampling.isDirty() || _params.voices.isDirty()) {
            prepareLocked(_filterCache, 2, _voicesSetting);
            bPrepared = true;
        }
        // Muting a part whose level already stands at 0 has nothing left to fade.
        if (_params.mute.testAndClearDirty() && _outputLevel.testSilent()) {
            killAllVoices();
            bVoicesOff = false;
        }
    }
    if (bVoicesOff)
        killAllVoices();

    // A muted part starts no note even while its level still fades out: a note begun then would
    // sound for the whole fade (a multi-part patch that mutes a part, loaded just before a chord).
    const std::uint8_t dispatchFlags = static_cast<std::uint8_t>(
        (context.lastStep ? MidiEventQueue::LastStep : 0) |
        (_outputLevel.testSilent() || _outputLevel.isMuted() ? MidiEventQueue::Silent : 0));
    _midiQueue.dispatchToPart(*this, context.eventOffset + frameOffset, dispatchFlags);
    deliverPendingEvents<Level>(bChanged, bStarted, bReleased);

    // A step that starts a voice is a control step.
    if (bStarted)
        context.controlTick = true;
    if (context.controlTick && !bPrepared)
        updateModSourceMasks();
    if (bReleased && _modEnv.canRelease(_modulatorModes[2]) && _allocator.allReleased())
        _modEnv.release(_partNote);
    // A shared envelope that has run to its end starts again with the next note.
    if (_modEnv.getCore().isFinished())
        _retriggerMask = static_cast<std::uint8_t>(_retriggerMask | 0x04);
    if (context.controlTick)
        takeControlStepChanges();

    const int factor = _filterCache.getFactor();
    // In pieces of a fixed size, which the compiler writes as a few vector stores (a fill of a
    // length it does not know becomes a string instruction that takes longer to start).
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < factor; ++k)
            std::fill_n(_ppOversampled[c] + k * lanes, lanes, 0.0f);

    const ModMatrixGroup& matrix = _params.matrix;
    const std::uint8_t rateModulated =
        static_cast<std::uint8_t>((matrix.getRouting(s_destinationLfo1Rate).getCount() != 0 ? 0x01 : 0) |
                                  (matrix.getRouting(s_destinationLfo2Rate).getCount() != 0 ? 0x02 : 0) |
                                  (_params.modEnv.isRateModRouted() ? 0x04 : 0) |
                                  (matrix.getRouting(s_destinationSnHRate).getCount() != 0 ? 0x08 : 0));

    if (!_allocator.getActiveOrder().empty())
        refreshVoicePlan(context.controlTick);
    for (int subStep = 0; subStep < factor; ++subStep) {
        renderSubStep<Level>(subStep, bStarted, context, rateModulated, bChanged);
        // Control-step work, triggers and retunes belong to the first sub-step only.
        context.controlTick = false;
        bStarted = false;
        _envelopeRescale = 0;
        _retuneMask = 0;
    }

    float* const ppPart[2] = {_ppHostRate[0], _ppHostRate[1]};
    for (int c = 0; c < 2; ++c)
        SOLVANE_BUILD_CALL(Level, _filterCache, decimate, ppPart[c], _ppOversampled[c], c);

    SOLVANE_BUILD_CALL(Level, _overdrive, render, ppPart, lanes);
    if (_chorus.isActive())
        SOLVANE_BUILD_CALL(Level, _chorus, render, ppPart, lanes);
    if (_delay.isActive())
        SOLVANE_BUILD_CALL(Level, _delay, render, ppPart, lanes);

    if (!_outputLevel.testSilent()) {
        alignas(32) float level[8];
        alignas(32) float levelSum[8];
        alignas(32) float sendSum[8];
        SOLVANE_BUILD_CALL(Level, _outputLevel, next, level);
        sumDestination<Level>(matrix, s_destinationPartLevel, *this, levelSum);
        sumDestination<Level>(matrix, s_destinationReverbSend, *this, sendSum);
        MixSettings settings;
        settings.reverbSend = _params.reverbSend.getValue();
        settings.maxLevel = _params.outputLevel.getMax();
        settings.bitDepth = _params.outputBitDepth.getValue();
        settings.bPostSend = _params.reverbSendMode.getValue() == 1;
        settings.bDither = _params.outputDither.getValue() != 0;
        SOLVANE_BUILD_CALL(Level, *this, mixStep, outputs, frameOffset, sends, ppPart, level, levelSum,
                           sendSum, settings);
    }

    if (_pEditorNotifier != nullptr) {
        _pEditorNotifier->partStepOutput();
        if (bChanged)
            _pEditorNotifier->voicesChanged();
    }
    // A silent part's meter still shows the signal after the effects.
    if (MeterSink* pMeter = _pOutputMeter.load(std::memory_order_acquire))
        pMeter->feed(lanes, ppPart);
    return bChanged;
}

bool PartEngine::renderSSE(float* const* outputs, int frameOffset, float* const* sends,
                           PartStepContext* pContext)
{
    return renderStep<1>(outputs, frameOffset, sends, pContext);
}

bool PartEngine::renderAVX(float* const* outputs, int frameOffset, float* const* sends,
                           PartStepContext* pContext)
{
    return renderStep<2>(outputs, frameOffset, sends, pContext);
}

bool PartEngine::renderAVX2(float* const* outputs, int frameOffset, float* const* sends,
                            PartStepContext* pContext)
{
    return renderStep<3>(outputs, frameOffset, sends, pContext);
}

}  // namespace Synth
