#pragma once

#include "SIMD/AlignedFloatBuffer.h"
#include "render/effects/Reverb.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/PartList.h"
#include "synth/PartSlots.h"
#include "synth/midi/MidiEventQueue.h"
#include "synth/params/SynthParams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Patch {
class PatchPartEvents;
class PatchStateManager;
}  // namespace Patch

namespace Synth {

class EditorNotifier;
class PartEngine;
struct PartStepContext;
namespace sse {
struct BlockDriver;
}
namespace avx {
struct BlockDriver;
}
namespace avx2 {
struct BlockDriver;
}

// The synthesizer without the host: the parameter root "Synth", one to four parts, the engine
// reverb, the MIDI event queue, the output and reverb-send buffers, the output DC blocker, the
// patch state and the block driver of the processor level. The plug-in object derives from it.
//
// Threads: the block driver holds the engine mutex for a whole host block; adding, removing and
// selecting parts and installing the editor notifier take it too, so the part list and the
// notifier never change while a block renders. Whoever takes both the engine mutex and a part
// mutex takes the engine's first. setup, resume, suspend and releaseBuffers take no lock: the host
// does not call them while it processes.
class Engine
{
public:
    // The block driver: (engine, frames, carried frames were served first, transport started).
    using RenderEntry = void (*)(Engine&, int, bool, bool);
    // One part's render step of one build; the driver calls it for every prepared part.
    using PartStep = bool (*)(PartEngine&, float* const*, int, float* const*, PartStepContext*);

    enum class RunState : std::uint8_t
    {
        NeverConfigured = 0,
        BuffersReleased = 1,
        Suspended = 2,  // configured, not processing
        Running = 3,
    };

    static constexpr int s_controlPeriod = 256;
    static constexpr float s_dcCoefficient = 0.999f;

    // `level` picks the build of the block driver, the reverb and the part render (1 SSE, 2 AVX,
    // any other value AVX2 with FMA); 0 takes the processor level. The caller makes sure the
    // processor runs the build it asks for.
    explicit Engine(int channelCount = 2, int level = 0);

    // The part list changes only while the patch state's lock is held (PatchPartEvents): the
    // callers of addPart, removePart and takePart hold it, and getPart's walk may rely on it. An
    // index with no part is refused and logged: selectPart does nothing, takePart answers an empty
    // handle, getPart and removePart answer null.
    virtual int getPartCount() const;
    virtual int getCurrentPartIndex() const;
    virtual void selectPart(int index);
    virtual PartEngine* addPart();
    virtual PartEngine* removePart(int index);
    // Takes part `index` out of the list and out of the host's parameters and the MIDI queue, under
    // the engine mutex, without destroying it: it goes with the answer, outside the mutex. The
    // current part is refused.
    PartList::Detached takePart(int index);
    virtual PartEngine* getPart(int index) const;
    virtual Patch::PatchPartEvents& getPatchStateInterface();
    virtual ~Engine();
    // Asks the host to re-read the program names and the parameter texts. Any thread, never waits:
    // the plug-in gives the host the request later, where the host expects a call back.
    virtual void updateHostDisplay() {}
    virtual void releaseBuffers();
    // Configures for a host rate and a block size (a multiple of the lane count), `channels`
    // channels and `voicesPerPart` voices per part. Answers true.
    virtual bool setup(int sampleRate, int blockSize, int channels, int voicesPerPart);
    // An empty hook for derived classes, after setup in the table of operations.
    virtual void configured() {}
    virtual void resume();
    virtual void suspend();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Installs (null removes) the editor's notifier on the engine and the current part.
    void setEditorNotifier(EditorNotifier* pNotifier);
    // One-shot requests taken by the next block: restart every part's sources; stop every voice.
    void requestPatchReset() { _patchResetRequest.store(1, std::memory_order_relaxed); }
    void requestVoicesOff() { _voicesOffRequest.store(1, std::memory_order_relaxed); }

    // Renders `frames` frames (a multiple of the lane count, at most the block size) into the
    // output buffers from frame 0, with the block driver of the processor level.
    void render(int frames, bool bCarriedUsed, bool bTransportStarted)
    {
        _pRender(*this, frames, bCarriedUsed, bTransportStarted);
    }
    static void renderSSE(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
    static void renderAVX(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
    static void renderAVX2(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
    static void renderBlockSSE(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
    static void renderBlockAVX(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
    static void renderBlockAVX2(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);

    SynthParams& getParams() { return _params; }
    EngineReverb& getReverb() { return _reverb; }
    MidiEventQueue& getMidiQueue() { return _midiQueue; }
    OversamplingFilterCache& getFilterCache() { return _filterCache; }
    PartSlots& getPartSlots() { return _partSlots; }
    Patch::PatchStateManager& getPatchState() { return *_pPatchState; }
    PartEngine* getCurrentPart() const { return _pCurrentPart.load(std::memory_order_acquire); }
    EditorNotifier* getEditorNotifier() const { return _pNotifier; }

    float* const* getOutputBuffers() const { return _ppOutputs; }
    float* const* getSendBuffers() const { return _ppSends; }
    int getBlockSize() const { return _blockSize; }
    int getChannelCount() const { return _channelCount; }
    int getControlCounter() const { return _controlCounter; }
    std::uint8_t getRunState() const { return _runState; }
    // The lane count of the processor level's build: the step length.
    int getLaneCount() const { return _laneCount; }

protected:
    // The build's part render step, chosen at construction with the render entry. Tests put a
    // recording step in its place.
    void setPartStep(PartStep step) { _pPartStep = step; }

private:
    // The block driver of each build works on the engine's members.
    friend struct sse::BlockDriver;
    friend struct avx::BlockDriver;
    friend struct avx2::BlockDriver;

    void freeBuffers();
    // The block driver's frame around the lane work of a build: the float mode, the step context
    // with the requests taken, the engine mutex, the editor's block feed, the end of the queue's
    // block and the tempo flag.
    using BlockSteps = void (*)(Engine&, int, PartStepContext&);
    void runBlock(int frames, bool bCarriedUsed, bool bTransportStarted, int lanes, BlockSteps steps);
    // One step of every part that has been prepared, each with its own copy of the context.
    void renderParts(float* const* ppOutputs, int frame, float* const* ppSends,
                     const PartStepContext& context);

    RenderEntry _pRender = nullptr;
    EngineReverb _reverb;
    SynthParams _params;
    std::atomic<std::int32_t> _currentPartIndex{0};
    std::atomic<PartEngine*> _pCurrentPart{nullptr};
    EditorNotifier* _pNotifier = nullptr;
    // Channel pointers into the two blocks (null without buffers); plain pointers, since the block
    // drivers read them.
    float** _ppOutputs = nullptr;
    float** _ppSends = nullptr;
    AlignedFloatBuffer _outputBlock;
    AlignedFloatBuffer _sendBlock;
    OversamplingFilterCache _filterCache;
    std::int32_t _blockSize = 0;
    std::int32_t _channelCount;
    std::int32_t _voicesPerPart = 0;
    std::int32_t _controlCounter = 0;
    MidiEventQueue _midiQueue;
    PartList _parts;
    std::mutex _mutex;
    PartSlots _partSlots;
    float _dcCoefficient = s_dcCoefficient;
    // Previous input and output of the DC blocker, left and right.
    float _dcLastIn[2] = {0.0f, 0.0f};
    float _dcLastOut[2] = {0.0f, 0.0f};
    std::unique_ptr<Patch::PatchStateManager> _pPatchState;
    std::uint8_t _runState = 0;
    std::atomic<std::uint8_t> _patchResetRequest{0};
    std::atomic<std::uint8_t> _voicesOffRequest{0};
    PartStep _pPartStep = nullptr;
    std::int32_t _laneCount;
};

}  // namespace Synth
