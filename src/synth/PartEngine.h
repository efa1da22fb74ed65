#pragma once

#include "Parameters/ChangeFlagsListener.h"
#include "SIMD/AlignedFloatBuffer.h"
#include "records/ModProvider.h"
#include "render/algorithm/AlgRenderer.h"
#include "render/effects/ChorusUnit.h"
#include "render/effects/DelayUnit.h"
#include "render/effects/OverdriveUnit.h"
#include "render/output/OutputLevelRamp.h"
#include "render/output/OutputQuantizer.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "render/smoothing/SmoothedParam.h"
#include "synth/PartStepContext.h"
#include "synth/midi/MidiPart.h"
#include "synth/modulation/EnvelopeRuntime.h"
#include "synth/modulation/LfoEngine.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/modulation/SnHEngine.h"
#include "synth/params/PartParams.h"
#include "synth/params/groups/PartEngineAccess.h"
#include "synth/part/NoteSlotTable.h"
#include "synth/part/PartNote.h"
#include "synth/part/SteadyBatchEpoch.h"
#include "synth/voice/Voice.h"
#include "synth/voice/VoiceAllocator.h"
#include "synth/voice/VoiceStepPlan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Synth {

class Engine;
class EditorNotifier;
class MeterSink;
class MidiEventQueue;
class SynthParams;

// One part of the synthesizer at run time: its parameters ("Part"), voices, voice allocator,
// part-level modulators, effect units and output stage. The engine keeps one to four of them, each
// in a node allocated on a 32-byte boundary, which the vector members rely on.
//
// It is the modulation provider of the part-level values, the engine part its parameter groups
// store under (PartEngineAccess), and the part the MIDI queue dispatches to (MidiPart).
//
// Threads: the part render holds the part mutex for one step; structural parameter changes and
// the routing-use changes they make take it too, and so does prepare, so a structure change never
// meets a routing change half done. prepare runs while the host does not process, on a part not yet
// rendered, or from the part's own render (prepareLocked, the mutex already held). Whoever takes
// the engine mutex and a part mutex takes the engine's first.
//
// A change of the voice count or the oversampling never frees or moves what a voice, a note or a
// modulation source may still point at: voices, once made, live as long as the part (the count
// only says how many are in use), and so do the allocator's per-note states and the note slots.
class PartEngine final : public ModProvider, public PartEngineAccess, public MidiPart
{
public:
    static constexpr int s_maxVoices = 64;
    static constexpr int s_modulatorCount = 4;
    // The "Scale" of the external tuning, which may change at any time.
    static constexpr std::uint8_t s_externalScale = 13;

    // The run state the block driver reads before it renders the part.
    enum RunState : std::uint8_t
    {
        NeverPrepared = 0,
        Prepared = 1,
        Running = 2,
    };

    // The editor's voice display reads these without a lock; the audio thread writes them. The
    // state is a voice State: Off, Playing or Releasing.
    struct ActivityPair
    {
        std::atomic<std::uint8_t> sounding{0};
        std::atomic<std::uint8_t> changed{1};
    };

    explicit PartEngine(Engine& engine);
    // A part of an engine that gives only its parameter root and MIDI queue (pEngine may be null,
    // for parts tested on their own).
    PartEngine(Engine* pEngine, SynthParams& synth, MidiEventQueue& midiQueue);
    ~PartEngine() override;
    PartEngine(const PartEngine&) = delete;
    PartEngine& operator=(const PartEngine&) = delete;

    // Readies the part for the host rate of `format`, its own "Oversampling", `channels` channels
    // and min("Voices", voicesPerPart) voices, under the part mutex. Publishes the prepared state
    // last.
    void prepare(const OversamplingFilterCache& format, int channels, int voicesPerPart);
    // Processing resumes: the delay line starts silent.
    void resume();
    // Every voice stops at once.
    void killAllVoices();
    // The part modulators start over.
    void resetModSources();
    // Takes the modulators' change masks and "Voice Mode" values and derives which run shared and
    // which per voice.
    void updateModSourceMasks();
    void setEditorNotifier(EditorNotifier* pNotifier) { _pEditorNotifier = pNotifier; }
    // The editor binds its controls to the current part and lets go only when it rebinds: a part
    // that has been current may still be bound after it has gone, one that never was is not.
    void markCurrent() { _bWasCurrent.store(true, std::memory_order_relaxed); }
    bool wasCurrent() const { return _bWasCurrent.load(std::memory_order_relaxed); }
    // The editor's part list binds a row's meter from the GUI thread while the part renders.
    void setOutputMeter(MeterSink* pMeter) { _pOutputMeter.store(pMeter, std::memory_order_release); }
    // Frees both step buffers.
    void freeBuffers();
    // The part leaves the host's parameters and the MIDI queue, once: it has left the engine's
    // list and never renders again, though it stays whole until it is destroyed. Under the engine
    // mutex, since the audio thread reads the queue.
    void leaveEngine();

    // The part render of one step of the build's lane count of host frames, in each build: the due
    // MIDI events and the allocator's pending starts, releases and kills, the control-step work,
    // the part modulators and voices at the oversampled rate, decimation, effects, level, reverb
    // send and bit-depth reduction. Adds the step into outputs[c][frameOffset ..] and sends[c][0
    // ..] for both channels. Answers whether any voice changed state.
    bool renderSSE(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);
    bool renderAVX(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);
    bool renderAVX2(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);

    // 0 never prepared, 1 prepared, 2 running. prepare publishes 1 with release ordering after
    // everything else, so a reader that sees it with acquire ordering sees the whole preparation.
    std::uint8_t getRunState() const { return _runState.load(std::memory_order_acquire); }

    PartParams& getParams() { return _params; }
    const PartParams& getParams() const { return _params; }
    OversamplingFilterCache& getFilterCache() { return _filterCache; }
    const OversamplingFilterCache& getFilterCache() const { return _filterCache; }
    // k: 0 LFO1, 1 LFO2, 2 modulation envelope, 3 sample-and-hold.
    ModSourceEngine& getPartModulator(int k) { return *_pModulators[k]; }
    // The raw output of part modulator k, one vector of the processor level's lane count: what
    // the editor's source lamps add up. Audio thread (the editor reads it inside partStepOutput);
    // the address stays valid as long as the part.
    const float* getModSourceOutput(int k) const { return _pModulators[k]->getOutput(); }
    LfoEngine& getLfo(int i) { return i == 0 ? _lfo1 : _lfo2; }
    EnvelopeRuntime& getModEnv() { return _modEnv; }
    SnHEngine& getSnH() { return _snh; }
    // The output references of the shared LFO1, LFO2 and modulation envelope (what a
    // sample-and-hold samples).
    SnHEngine::SourceRef getModOutputRef(int k) const { return _modOutputs[k]; }
    // The "Voice Mode" of modulator k as the last mask update took it.
    std::uint8_t getModulatorMode(int k) const { return _modulatorModes[k]; }
    // The command byte of modulator k for the voices: its taken change mask (bit 4: rebind and
    // retrigger; the other bits the settings to apply).
    std::uint8_t getModulatorCommand(int k) const { return _modulatorChanged[k]; }
    // The control step's words for the voices: the envelope-rescale word (4 bits per operator,
    // operator i in bits 4i..4i+3) and the retune mask (bit i: operator i).
    std::uint32_t getEnvelopeRescaleWord() const { return _envelopeRescale; }
    std::uint8_t getRetuneMask() const { return _retuneMask; }
    void setControlStepWords(std::uint32_t rescale, std::uint8_t retune)
    {
        _envelopeRescale = rescale;
        _retuneMask = retune;
    }
    // The lane vectors of operator op's "Amplitude" and "Depth" for the current step.
    const float* getOperatorAmplitudeLanes(int op) const { return _operatorRamps[2 * op].getRamp(); }
    const float* getOperatorDepthLanes(int op) const { return _operatorRamps[2 * op + 1].getRamp(); }
    // What every voice reads alike in the present step. The part render gathers it afresh, under
    // the part mutex, at the start of a step that has voices when a parameter it reads or the
    // pitch bend changed since, and at every control step; a caller that renders voices on its own
    // gathers it before each step.
    const VoiceStepPlan& getVoicePlan() const { return _voicePlan; }
    void gatherVoicePlan();
    // Bit k: modulator k runs shared / runs per voice / is retriggered per voice.
    std::uint8_t getRunSharedMask() const { return _runSharedMask; }
    std::uint8_t getPerVoiceMask() const { return _perVoiceMask; }
    std::uint8_t getRetriggerMask() const { return _retriggerMask; }
    // The routing uses of modulator k counted at position 0.
    int getModulatorUseCount(int k) const { return _modulatorUses[k]; }
    NoteSlotTable& getNoteSlotTable() { return _noteSlots; }
    Note& getPartNote() { return _partNote; }
    PartNote& getPartNoteRecord() { return _partNote; }
    const ModMatrixGroup& getMatrix() const { return _params.matrix; }
    Engine& getEngine() { return *_pEngine; }
    Voice& getVoice(int i) { return _voices[static_cast<std::size_t>(i)]; }
    // The voices in use; voices above the count stay made and silent.
    int getVoiceCount() const { return _voiceCount; }
    // The voice display's view of voice i: whether it sounds, and whether that changed since the
    // display last took the mark.
    bool isSounding(int i) const { return _activity[i].sounding.load(std::memory_order_relaxed) != 0; }
    std::uint8_t getActivityState(int i) const
    {
        return _activity[i].sounding.load(std::memory_order_relaxed);
    }
    bool takeActivityChanged(int i)
    {
        return _activity[i].changed.exchange(0, std::memory_order_relaxed) != 0;
    }
    // All s_maxVoices records, which the voice display reads in place for as long as the part
    // lives.
    ActivityPair* getActivityRecords() { return _activity; }
    VoiceAllocator& getAllocator() { return _allocator; }
    // The steps the steady batches took (see SteadyBatchEpoch), read on the render's thread; and
    // the switch that keeps them from being taken, so that the voices always take their own steps.
    std::uint64_t getSteadySteps() const { return _steadyEpoch.getSteadySteps(); }
    void setSteadyBatchesAllowed(bool bAllowed);
    AlgRenderer& getAlgRenderer() { return _algRenderer; }
    OutputLevelRamp& getOutputLevelRamp() { return _outputLevel; }
    DelayUnit& getDelay() { return _delay; }
    EditorNotifier* getEditorNotifier() const { return _pEditorNotifier; }
    MeterSink* getOutputMeter() const { return _pOutputMeter.load(std::memory_order_acquire); }
    // The step buffers of channel c: oversampled (lanes x factor frames) and host rate (lanes
    // frames); null until prepared.
    float* getOversampledBuffer(int c) const { return _ppOversampled ? _ppOversampled[c] : nullptr; }
    float* getHostRateBuffer(int c) const { return _ppHostRate ? _ppHostRate[c] : nullptr; }

    // ModProvider.
    Note& getNote() override { return _partNote; }
    float getVelocityScale(int op) override;
    void getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut) override;
    void getDestinationSumSSE(int destination, float* pOut) override;
    void getDestinationSumAVX(int destination, float* pOut) override;
    void getDestinationSumAVX2(int destination, float* pOut) override;

    // PartEngineAccess.
    std::mutex& getMutex() override { return _mutex; }
    void changeSourceUse(bool bAdd, int source, int pos) override;
    void setAlgorithm(AlgID algorithm) override { _algRenderer.setAlgorithm(algorithm); }

    // MidiPart.
    PartData& getMidiPartData() override { return _params.getPartData(); }
    void noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override;
    void noteOff(std::uint8_t key, std::uint8_t velocity) override;
    void polyPressure(std::uint8_t channel, std::uint8_t key, std::uint8_t value) override;
    void setSustain(std::uint8_t channel, bool bDown) override;
    void releaseAll() override;
    ModValueRecord& getModWheelRecord() override { return _midiRecords[0]; }
    ModValueRecord& getCtl1Record() override { return _midiRecords[1]; }
    ModValueRecord& getCtl2Record() override { return _midiRecords[2]; }
    ModValueRecord& getChannelPressureRecord() override { return _midiRecords[3]; }
    void setOutputLevelFromMidi(float value) override;
    void setPanFromMidi(float value) override;

    // The part's source values in the build named by the suffix (the provider slots forward here).
    void getModSourceSSE(int source, int polarity, bool bStepLevel, float* pOut);
    void getModSourceAVX(int source, int polarity, bool bStepLevel, float* pOut);
    void getModSourceAVX2(int source, int polarity, bool bStepLevel, float* pOut);

    // The velocity factor of an operator (or, with op 6, the modulation envelope) whose envelope
    // group has "Vel Amp Scale" `scale`, for `note`: 1.0 without a note.
    static float s_velocityScale(float scale, const Note& note);

private:
    // prepare with the part mutex held.
    void prepareLocked(const OversamplingFilterCache& format, int channels, int voicesPerPart);
    template <int Level>
    bool renderStep(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);
    template <int Level>
    void renderSubStep(int subStep, bool bStarted, PartStepContext& context, std::uint8_t rateModulated,
                       bool& bChanged);
    // The allocator's pending events of the active voices, oldest first.
    template <int Level> void deliverPendingEvents(bool& bChanged, bool& bStarted, bool& bReleased);
    // The control-step work that follows the deliveries: retune and rescale words.
    void takeControlStepChanges();
    // Gathers the voice plan again when something it reads may have changed.
    void refreshVoicePlan(bool bControlStep);
    // Ends every steady batch when a sub-step begins that may change what they read: bBroken (a
    // start, a control step, an operator's amplitude or depth ramp moving), anything done to the
    // voices since the last sub-step, or another sustain level, pan or unison detune.
    void checkSteadyBatches(bool bBroken);
    // Writes back to their voices' envelopes what the steady batches' curves walked since the
    // last time: before anything but a batch step reads or changes a voice (its own step, an
    // event, a kill, a preparation).
    void settleCurves();
    // The part's output settings as one step reads them.
    struct MixSettings
    {
        float reverbSend;
        float maxLevel;
        std::int32_t bitDepth;
        bool bPostSend;
        bool bDither;
    };
    // Level, reverb send, bit-depth reduction and the output of one step, in each build: the host
    // rate buffers times the level (glide + modulation, within 0 .. maxLevel) into the output, the
    // send ("Reverb Send" + modulation, within 0 .. 1) times the signal before or after the level
    // into the reverb send.
    void mixStepSSE(float* const* outputs, int frameOffset, float* const* sends, float* const* ppPart,
                    const float* pLevel, const float* pLevelMod, const float* pSendMod,
                    const MixSettings& settings);
    void mixStepAVX(float* const* outputs, int frameOffset, float* const* sends, float* const* ppPart,
                    const float* pLevel, const float* pLevelMod, const float* pSendMod,
                    const MixSettings& settings);
    void mixStepAVX2(float* const* outputs, int frameOffset, float* const* sends, float* const* ppPart,
                     const float* pLevel, const float* pLevelMod, const float* pSendMod,
                     const MixSettings& settings);
    // One sub-step of the two oversampled accumulators: += a voice group's vectors, or times the
    // algorithm's gain; in each build.
    static void accumulateSSE(float* const* ppStep, const float* pLeft, const float* pRight);
    static void accumulateAVX(float* const* ppStep, const float* pLeft, const float* pRight);
    static void accumulateAVX2(float* const* ppStep, const float* pLeft, const float* pRight);
    static void scaleSSE(float* const* ppStep, float gain);
    static void scaleAVX(float* const* ppStep, float gain);
    static void scaleAVX2(float* const* ppStep, float gain);
    void latchActivity(int voice);
    void markActivity(int voice, std::uint8_t state);
    void allocateBuffers(int channels, int factor);
    static int laneCount();

    Engine* const _pEngine;
    MidiEventQueue& _midiQueue;
    PartParams _params;
    std::mutex _mutex;
    std::atomic<std::uint8_t> _runState{NeverPrepared};
    bool _bLeftEngine = false;
    std::atomic<bool> _bWasCurrent{false};
    std::int32_t _voicesSetting = 0;
    std::unique_ptr<float*[]> _ppOversampled;
    std::unique_ptr<float*[]> _ppHostRate;
    AlignedFloatBuffer _oversampledBlock;
    AlignedFloatBuffer _hostRateBlock;
    SnHEngine::SourceRef _modOutputs[3] = {};
    ModSourceEngine* _pModulators[s_modulatorCount] = {};
    OversamplingFilterCache _filterCache;
    // Every voice made so far (at most 64, reserved at construction, so none ever moves).
    std::vector<Voice, Voice::Allocator> _voices;
    std::int32_t _voiceCount = 0;
    ActivityPair _activity[s_maxVoices];
    VoiceAllocator _allocator;
    AlgRenderer _algRenderer;
    std::uint8_t _modulatorChanged[s_modulatorCount] = {};
    std::uint8_t _modulatorModes[s_modulatorCount] = {};
    std::int8_t _modulatorUses[s_modulatorCount] = {};
    std::uint8_t _runSharedMask = 0;
    std::uint8_t _perVoiceMask = 0;
    std::uint8_t _retriggerMask = 0;
    std::uint32_t _envelopeRescale = 0;
    std::uint8_t _retuneMask = 0;
    PartNote _partNote;
    ModValueRecord _midiRecords[4];
    NoteSlotTable _noteSlots;
    LfoEngine _lfo1;
    LfoEngine _lfo2;
    EnvelopeRuntime _modEnv;
    SnHEngine _snh;
    // The shared modulation envelope's output, as a reference the sample-and-hold can follow.
    const float* _pModEnvOutput;
    // The operator parameter glides: entry 2i follows operator i's "Amplitude", 2i + 1 its "Depth".
    SmoothedParam _operatorRamps[12];
    // The steady batches (see SteadyBatch), one per batch position in the active order: the
    // batch's voices as it was taken, and the epoch it holds in (count 0: none held).
    struct SteadySlot
    {
        std::uint64_t epoch = 0;
        std::int8_t count = 0;
        // A batch small enough for the per-voice kernels keeps its voices' own layout: each voice
        // takes its still step (Voice::renderStill) and the batch the algorithm step as usual.
        std::uint8_t bVoices = 0;
        std::uint8_t voices[8] = {};
    };
    static constexpr int s_steadySlotCount = s_maxVoices / 4;
    std::unique_ptr<SteadyBatch[]> _steadyBatches;
    SteadySlot _steadySlots[s_steadySlotCount];
    // Whether the steady batches taken so far still hold, and what they were taken with.
    SteadyBatchEpoch _steadyEpoch;
    // Rebuilt under the mutex, before a step's voices, when _planChanges has a flag raised, the
    // pitch bend moved, or at a control step.
    VoiceStepPlan _voicePlan;
    // Hears every parameter the plan reads: each operator's own, the matrix's and "Algorithm"
    // (the plan's route lists change with the operators' amounts and sources, under the mutex).
    struct PlanChanges final : ChangeFlagsListener
    {
    };
    PlanChanges _planChanges;
    std::vector<ParameterBase*> _planParams;
    // The "Voice Mode" the render last took, to tell a switch between the mono and poly modes.
    std::uint8_t _lastVoiceMode = 0;
    OutputLevelRamp _outputLevel;
    // How the matrix reaches the effect units; built before them.
    ModDestContext _modDest;
    ChorusUnit _chorus;
    DelayUnit _delay;
    OverdriveUnit _overdrive;
    OutputQuantizer _quantizer;
    EditorNotifier* _pEditorNotifier = nullptr;
    std::atomic<MeterSink*> _pOutputMeter{nullptr};
};

}  // namespace Synth
