#include "synth/PartEngine.h"

#include "SIMD/CpuFeatures.h"
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <cmath>

namespace Synth {

namespace {

// The context of the part's own changes of its hidden sample rate and of the delay's "On".
constexpr ParamChangeContext s_systemContext = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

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
    : _pEngine(pEngine), _midiQueue(midiQueue), _params(this, &synth),
      _filterCache(0, 1, 2),
      _allocator(_noteSlots, _params.voiceMode, _params.unisonVoices, _params.voices),
      _algRenderer(_params.getPartData().operators, &_params.getPartData(), _params.algorithm.getAlgorithm()),
      _partNote(_noteSlots, _filterCache.factorRef()),
      _midiRecords{ModValueRecord(_filterCache.factorRef()), ModValueRecord(_filterCache.factorRef()),
                   ModValueRecord(_filterCache.factorRef()), ModValueRecord(_filterCache.factorRef())},
      _noteSlots(_filterCache.factorRef()), _lfo1(*this, _params.lfo1, _filterCache, false),
      _lfo2(*this, _params.lfo2, _filterCache, false), _modEnv(*this, _params.modEnv, _filterCache, false),
      _snh(*this, _params.snh, _filterCache, false, _modOutputs), _pModEnvOutput(_modEnv.getOutput()),
      _outputLevel(_params.getPartData()), _chorus(childGroup<FxChorusParams>(_params, "FX Chorus")),
      _delay(childGroup<FxDelayParams>(_params, "FX Dly")),
      _overdrive(childGroup<FxOverdriveParams>(_params, "FX OD"))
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

    const std::array<OperatorParams*, 6> ops = _params.getOperators();
    for (int op = 0; op < AlgID::s_operatorCount; ++op) {
        const OperatorData& data = _params.getPartData().operators[op];
        OperatorCopy& amplitude = _operatorCopies[2 * op];
        OperatorCopy& depth = _operatorCopies[2 * op + 1];
        amplitude.pParam = &ops[static_cast<std::size_t>(op)]->amplitude;
        depth.pParam = &ops[static_cast<std::size_t>(op)]->depth;
        std::fill(std::begin(amplitude.lanes), std::end(amplitude.lanes), data.amplitude);
        std::fill(std::begin(depth.lanes), std::end(depth.lanes), data.depth);
    }

    synth.addPart(&_params);
    if (_voices.empty())
        _voices.emplace_back(0, *this);
}

PartEngine::~PartEngine()
{
    // No host lookup may find the parameters while the part comes apart.
    _params.leaveSynth();
    _midiQueue.removePart(*this);
    freeBuffers();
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
    const bool bPrepared = _runState.load(std::memory_order_relaxed) != NeverPrepared;

    _filterCache.update(OversamplingFilterCache(format.getSampleRate(), _params.oversampling.getValue(), 2));
    const std::uint8_t flags = _filterCache.getChangeFlags();
    _params.getSampleRateParam().setValue(_filterCache.getOversampledRate(), &s_systemContext);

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
    const int before = getVoiceCount();
    while (getVoiceCount() > count) {
        latchActivity(getVoiceCount() - 1);
        _voices.pop_back();
    }
    while (getVoiceCount() < count) {
        _voices.emplace_back(getVoiceCount(), *this);
        if (bPrepared && flags == 0)
            _voices.back().reset();
    }

    if (!bPrepared || flags != 0 || count != before) {
        _allocator.resize(count);
        if (!bPrepared || flags != 0) {
            for (Voice& voice : _voices)
                voice.reset();
            for (int i = 0; i < getVoiceCount(); ++i)
                latchActivity(i);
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
    // this, and then sees everything above.
    if (!bPrepared)
        _runState.store(Prepared, std::memory_order_release);
}

void PartEngine::resume()
{
    _delay.clearLine();
}

void PartEngine::killAllVoices()
{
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
    for (ModSourceEngine* pModulator : _pModulators)
        pModulator->restart(false);
}

void PartEngine::latchActivity(int voice)
{
    ActivityPair& pair = _activity[voice];
    if (pair.sounding.exchange(0, std::memory_order_relaxed) != 0)
        pair.changed.store(1, std::memory_order_relaxed);
}

void PartEngine::markSounding(int voice)
{
    ActivityPair& pair = _activity[voice];
    if (pair.sounding.exchange(1, std::memory_order_relaxed) == 0)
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
    return s_velocityScale(_params.getEnvelopes()[static_cast<std::size_t>(op)]->velAmpScale.getValue(), _partNote);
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
    ModRouting::sumSSE(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

void PartEngine::getDestinationSumAVX(int destination, float* pOut)
{
    ModRouting::sumAVX(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
}

void PartEngine::getDestinationSumAVX2(int destination, float* pOut)
{
    ModRouting::sumAVX2(_params.matrix, destination + ModMatrixGroup::s_firstPartDestination, *this, pOut);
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

void PartEngine::deliverPendingEvents()
{
    bool bNoteOffDelivered = false;
    bool bChanged = false;
    for (int position = 0; position < static_cast<int>(_allocator.getActiveOrder().size());) {
        const int index = _allocator.getActiveOrder()[static_cast<std::size_t>(position)];
        Voice& voice = _voices[static_cast<std::size_t>(index)];
        if (_allocator.hasPendingEvent(index)) {
            if (const Note* pNote = _allocator.takeNoteOn(index)) {
                _partNote.init(*pNote);
                voice.start(*pNote);
                markSounding(index);
                bChanged = true;
            } else if (const Note* pOff = _allocator.takeNoteOff(index)) {
                _partNote.legatoUpdate(*pOff);
                voice.release(pOff->getReleaseVelocity());
                bNoteOffDelivered = true;
                bChanged = true;
            } else if (_allocator.takeKill(index)) {
                voice.setState(Voice::Off);
                latchActivity(index);
                position = _allocator.freeVoice(position);
                bChanged = true;
                continue;
            }
        }
        ++position;
    }
    if (bNoteOffDelivered && _modEnv.canRelease(_modulatorModes[2]) && _allocator.allReleased())
        _modEnv.release(_partNote);
    if (bChanged && _pEditorNotifier != nullptr)
        _pEditorNotifier->voicesChanged();
}

template <int Level> bool PartEngine::renderStep(int frameOffset, PartStepContext* pContext)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const std::uint8_t flags = pContext != nullptr ? pContext->partFlags : 0;
    if ((flags & PartStepContext::s_resetModSources) != 0)
        resetModSources();
    if (_pEngine != nullptr &&
        (_params.oversampling.getValue() != _filterCache.getFactor() || _params.voices.isDirty()))
        prepare(_pEngine->getFilterCache(), _pEngine->getChannelCount(), _pEngine->getVoicesPerPart());
    if ((flags & PartStepContext::s_killVoices) != 0)
        killAllVoices();
    if (!(_params.mute.getValue() != 0 && _outputLevel.getCurrent() == 0.0f))
        _midiQueue.dispatchToPart(*this, frameOffset);
    updateModSourceMasks();
    deliverPendingEvents();
    std::uint8_t expected = Prepared;
    _runState.compare_exchange_strong(expected, Running, std::memory_order_release, std::memory_order_relaxed);
    return false;
}

bool PartEngine::renderSSE(float* const*, int frameOffset, float* const*, PartStepContext* pContext)
{
    return renderStep<1>(frameOffset, pContext);
}

bool PartEngine::renderAVX(float* const*, int frameOffset, float* const*, PartStepContext* pContext)
{
    return renderStep<2>(frameOffset, pContext);
}

bool PartEngine::renderAVX2(float* const*, int frameOffset, float* const*, PartStepContext* pContext)
{
    return renderStep<3>(frameOffset, pContext);
}

}  // namespace Synth
