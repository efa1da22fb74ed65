#pragma once

#include "render/AlgRenderer.h"
#include "render/OversamplingFilterCache.h"
#include "synth/MidiPart.h"
#include "synth/ModProvider.h"
#include "synth/ModValueRecord.h"
#include "synth/NoteSlotTable.h"
#include "synth/PartNote.h"
#include "synth/PartStepContext.h"
#include "synth/Voice.h"
#include "synth/VoiceAllocator.h"
#include "synth/params/PartEngineAccess.h"
#include "synth/params/PartParams.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Synth {

class Engine;
class EditorNotifier;
class MeterSink;
class ModSourceEngine;
class LfoEngine;
class EnvelopeRuntime;
class SnHEngine;

// One part of the synthesizer at run time: its parameters, voices, voice allocator, part-level
// modulators, effect units and output stage. The engine keeps one to four of them, each in a node
// allocated on a 32-byte boundary.
class PartEngine final : public ModProvider, public PartEngineAccess, public MidiPart
{
public:
    static constexpr int s_maxVoices = 64;

    // The run state the block driver reads before it renders the part.
    enum RunState : std::uint8_t
    {
        NeverPrepared = 0,
        Prepared = 1,
        Running = 2,
    };

    explicit PartEngine(Engine& engine);
    ~PartEngine() override;
    PartEngine(const PartEngine&) = delete;
    PartEngine& operator=(const PartEngine&) = delete;

    // Readies the part for the engine's rate, `channels` channels and at most `voicesPerPart`
    // voices.
    void prepare(const OversamplingFilterCache& format, int channels, int voicesPerPart);
    // Processing resumes: the delay line starts silent.
    void resume();
    // Every voice stops at once.
    void killAllVoices();
    // The part modulators start again.
    void resetModSources();
    // Takes the modulators' change masks and "Voice Mode" values and derives which run shared and
    // which per voice.
    void updateModSourceMasks();
    void setEditorNotifier(EditorNotifier* pNotifier) { _pEditorNotifier = pNotifier; }
    void setOutputMeter(MeterSink* pMeter) { _pOutputMeter = pMeter; }
    // Frees the step buffers (the engine releases its buffers).
    void freeBuffers();

    // The part render of one step (see PartStepContext); false when the part rendered nothing.
    bool renderSSE(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);
    bool renderAVX(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);
    bool renderAVX2(float* const* outputs, int frameOffset, float* const* sends, PartStepContext* pContext);

    // 0 never prepared, 1 prepared, 2 running. Published last by prepare (release), so a reader
    // that sees 1 (acquire) sees the whole preparation.
    std::uint8_t getRunState() const { return _runState.load(std::memory_order_acquire); }
    void setRunning() { _runState.store(Running, std::memory_order_release); }

    PartParams& getParams() { return _params; }
    const PartParams& getParams() const { return _params; }
    OversamplingFilterCache& getFilterCache() { return _filterCache; }
    ModSourceEngine& getPartModulator(int k);
    LfoEngine& getLfo(int i);
    EnvelopeRuntime& getModEnv();
    SnHEngine& getSnH();
    // The "Voice Mode" of modulator k as the last mask update took it.
    std::uint8_t getModulatorMode(int k) const { return _modulatorModes[k]; }
    NoteSlotTable& getNoteSlotTable() { return _noteSlots; }
    Note& getPartNote() { return _partNote; }
    PartNote& getPartNoteRecord() { return _partNote; }
    const ModMatrixGroup& getMatrix() const { return _params.matrix; }
    Engine& getEngine() { return *_pEngine; }
    Voice& getVoice(int i) { return _voices[static_cast<std::size_t>(i)]; }
    int getVoiceCount() const { return static_cast<int>(_voices.size()); }
    VoiceAllocator& getAllocator() { return _allocator; }
    AlgRenderer& getAlgRenderer() { return _algRenderer; }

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

private:
    Engine* _pEngine;
    PartParams _params;
    std::mutex _mutex;
    std::atomic<std::uint8_t> _runState{NeverPrepared};
    std::int32_t _voicesSetting = 0;
    OversamplingFilterCache _filterCache;
    std::vector<Voice, Voice::Allocator> _voices;
    VoiceAllocator _allocator;
    AlgRenderer _algRenderer;
    std::uint8_t _modulatorModes[4] = {};
    PartNote _partNote;
    ModValueRecord _midiRecords[4];
    NoteSlotTable _noteSlots;
    EditorNotifier* _pEditorNotifier = nullptr;
    MeterSink* _pOutputMeter = nullptr;
};

}  // namespace Synth
