#include "synth/Engine.h"

#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"
#include "common/ProcessLog.h"
// The one include of a higher room (docs/layout.md): the engine makes, starts and destroys the
// patch state it owns; the rest of synth/ reaches it through records/PatchPartEvents.h.
#include "patch/state/PatchStateManager.h"
#include "render/FloatMode.h"
#include "synth/EditorNotifier.h"
#include "synth/PartEngine.h"

namespace Synth {

namespace {

std::int32_t resolveLevel(int level)
{
    return level != 0 ? level : CpuFeatures::get(0).level;
}

// The part render step of each build.
bool partStepSSE(PartEngine& part, float* const* ppOut, int frame, float* const* ppSends, PartStepContext* pContext)
{
    return part.renderSSE(ppOut, frame, ppSends, pContext);
}
bool partStepAVX(PartEngine& part, float* const* ppOut, int frame, float* const* ppSends, PartStepContext* pContext)
{
    return part.renderAVX(ppOut, frame, ppSends, pContext);
}
bool partStepAVX2(PartEngine& part, float* const* ppOut, int frame, float* const* ppSends, PartStepContext* pContext)
{
    return part.renderAVX2(ppOut, frame, ppSends, pContext);
}

}  // namespace

Engine::Engine(int channelCount, int level)
    : _reverb(&_params, resolveLevel(level)), _params(_reverb.params()), _filterCache(0, 1, 2),
      _channelCount(channelCount), _partSlots(*this),
      _pPatchState(std::make_unique<Patch::PatchStateManager>(*this, _partSlots))
{
    const std::int32_t resolved = resolveLevel(level);
    _pRender = pickBuild<RenderEntry>(resolved, &Engine::renderSSE, &Engine::renderAVX, &Engine::renderAVX2);
    _pPartStep = pickBuild<PartStep>(resolved, &partStepSSE, &partStepAVX, &partStepAVX2);
    _laneCount = resolved == 1 ? 4 : 8;
    // Members already built unwind on their own if the first part cannot be built.
    PartEngine& first = _parts.emplaceBack(*this);
    first.markCurrent();
    _currentPartIndex.store(0, std::memory_order_relaxed);
    _pCurrentPart.store(&first, std::memory_order_release);
}

Engine::~Engine()
{
    if (_runState == static_cast<std::uint8_t>(RunState::Suspended) ||
        _runState == static_cast<std::uint8_t>(RunState::Running))
        freeBuffers();
    // The patch state goes before the parts it applies patches to, the parts before the queue
    // they read from and the parameter root they joined.
    _pPatchState.reset();
    _pCurrentPart.store(nullptr, std::memory_order_relaxed);
    _partSlots.releaseRemovedParts({});
    _parts.clear();
}

int Engine::getPartCount() const
{
    return _parts.size();
}

int Engine::getCurrentPartIndex() const
{
    return _currentPartIndex.load(std::memory_order_relaxed);
}

void Engine::selectPart(int index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    PartEngine* pPart = _parts.at(index);
    if (pPart == nullptr)
        return;
    PartEngine& part = *pPart;
    if (PartEngine* pOld = _pCurrentPart.load(std::memory_order_relaxed))
        pOld->setEditorNotifier(nullptr);
    part.markCurrent();
    _currentPartIndex.store(index, std::memory_order_relaxed);
    _pCurrentPart.store(&part, std::memory_order_release);
    _params.setCurrentPart(index);
    part.setEditorNotifier(_pNotifier);
}

PartEngine* Engine::addPart()
{
    PartEngine* pPart;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        pPart = &_parts.emplaceBack(*this);
    }
    // Outside the lock: a part that is linked but not yet prepared is skipped by the block driver,
    // which sees the part's prepared state only once the part has published it.
    pPart->prepare(_filterCache, _channelCount, _voicesPerPart);
    return pPart;
}

PartEngine* Engine::removePart(int index)
{
    const PartList::Detached gone = takePart(index);
    return index < _parts.size() ? _parts.at(index) : nullptr;
}

PartList::Detached Engine::takePart(int index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Callers move the selection off a part before it goes: the current part is refused, as is an
    // index with no part.
    const PartEngine* pPart = _parts.at(index);
    if (pPart == nullptr || pPart == _pCurrentPart.load(std::memory_order_relaxed)) {
        if (pPart != nullptr)
            Solvane::ProcessLog::write("Engine: the current part cannot be removed, refused.\n");
        return {};
    }
    PartList::Detached gone = _parts.detach(index);
    gone->leaveEngine();
    return gone;
}

PartEngine* Engine::getPart(int index) const
{
    return _parts.at(index);
}

Patch::PatchPartEvents& Engine::getPatchStateInterface()
{
    return *_pPatchState;
}

void Engine::setEditorNotifier(EditorNotifier* pNotifier)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pNotifier = pNotifier;
    if (PartEngine* pPart = _pCurrentPart.load(std::memory_order_relaxed))
        pPart->setEditorNotifier(pNotifier);
}

void Engine::freeBuffers()
{
    delete[] _ppOutputs;
    delete[] _ppSends;
    _ppOutputs = nullptr;
    _ppSends = nullptr;
    _outputBlock.allocate(0);
    _sendBlock.allocate(0);
}

void Engine::releaseBuffers()
{
    freeBuffers();
    _runState = static_cast<std::uint8_t>(RunState::BuffersReleased);
}

bool Engine::setup(int sampleRate, int blockSize, int channels, int voicesPerPart)
{
    SOLVANE_ASSERT(blockSize > 0 && blockSize % _laneCount == 0);
    SOLVANE_ASSERT(channels > 0);
    const bool bFirst = _runState == static_cast<std::uint8_t>(RunState::NeverConfigured);
    const bool bHasBuffers = _runState == static_cast<std::uint8_t>(RunState::Suspended) ||
                             _runState == static_cast<std::uint8_t>(RunState::Running);

    _filterCache.update(OversamplingFilterCache(sampleRate, 1, 2));
    const std::uint8_t flags = _filterCache.getChangeFlags();
    const bool bRateChanged = (flags & OversamplingFilterCache::s_rateChanged) != 0;
    const int lanes = _laneCount;

    if (!bHasBuffers || blockSize != _blockSize || channels != _channelCount ||
        (flags & OversamplingFilterCache::s_factorChanged) != 0) {
        if (bHasBuffers)
            releaseBuffers();
        // Built aside first, so that a failed allocation leaves no half-made buffers behind.
        auto ppOutputs = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
        auto ppSends = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
        AlignedFloatBuffer outputBlock;
        AlignedFloatBuffer sendBlock;
        outputBlock.allocate(static_cast<std::uint32_t>(blockSize * channels));
        sendBlock.allocate(static_cast<std::uint32_t>(lanes * channels));
        // Every channel gets its pointer, whatever the count; channel c starts c blocks (or c
        // steps) after channel 0.
        for (int c = 0; c < channels; ++c) {
            ppOutputs[static_cast<std::size_t>(c)] = outputBlock.samples() + c * blockSize;
            ppSends[static_cast<std::size_t>(c)] = sendBlock.samples() + c * lanes;
        }
        delete[] _ppOutputs;
        delete[] _ppSends;
        _ppOutputs = ppOutputs.release();
        _ppSends = ppSends.release();
        _outputBlock = std::move(outputBlock);
        _sendBlock = std::move(sendBlock);
    }

    if (bFirst || bRateChanged || blockSize != _blockSize)
        _midiQueue.setup(_filterCache.getSampleRate(), blockSize, lanes);

    for (const PartList::Link* p = _parts.first(); p != _parts.end(); p = p->pNext)
        PartList::partOf(p).prepare(_filterCache, channels, voicesPerPart);

    if (bFirst || channels != _channelCount || bRateChanged)
        _reverb.setup(channels, sampleRate);

    _filterCache.clearChangeFlags();
    _channelCount = channels;
    _blockSize = blockSize;
    _voicesPerPart = voicesPerPart;

    if (bFirst)
        _pPatchState->startOnce({0, false});

    _runState = static_cast<std::uint8_t>(RunState::Suspended);
    return true;
}

void Engine::resume()
{
    for (const PartList::Link* p = _parts.first(); p != _parts.end(); p = p->pNext)
        PartList::partOf(p).resume();
    if (_pNotifier != nullptr)
        _pNotifier->processingStarted();
    _runState = static_cast<std::uint8_t>(RunState::Running);
    _controlCounter = 0;
}

void Engine::suspend()
{
    _runState = static_cast<std::uint8_t>(RunState::Suspended);
    for (const PartList::Link* p = _parts.first(); p != _parts.end(); p = p->pNext)
        PartList::partOf(p).killAllVoices();
    if (_pNotifier != nullptr)
        _pNotifier->processingStopped();
}

void Engine::renderSSE(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
{
    renderBlockSSE(engine, frames, bCarriedUsed, bTransportStarted);
}

void Engine::renderAVX(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
{
    renderBlockAVX(engine, frames, bCarriedUsed, bTransportStarted);
}

void Engine::renderAVX2(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
{
    renderBlockAVX2(engine, frames, bCarriedUsed, bTransportStarted);
}

void Engine::runBlock(int frames, bool bCarriedUsed, bool bTransportStarted, int lanes, BlockSteps steps)
{
    // Without buffers (before the first setup, or after they were released) nothing is rendered.
    if (_ppOutputs == nullptr)
        return;
    SOLVANE_ASSERT(frames >= 0 && frames <= _blockSize && frames % lanes == 0);
    RenderFloatMode floatMode;

    // Exchanges, so that a request made at this moment is either taken now or kept whole for the
    // next block, and each is acted on once.
    const bool bReset = _patchResetRequest.exchange(0, std::memory_order_relaxed) != 0;
    const bool bVoicesOff = _voicesOffRequest.exchange(0, std::memory_order_relaxed) != 0;
    PartStepContext context;
    context.eventOffset = static_cast<std::int8_t>(bCarriedUsed ? lanes : 0);
    context.partFlags = static_cast<std::uint8_t>((bTransportStarted || bReset ? PartStepContext::s_resetModSources : 0) |
                                                  (bVoicesOff ? PartStepContext::s_killVoices : 0));
    {
        std::lock_guard<std::mutex> lock(_mutex);
        steps(*this, frames, context);
        if (_pNotifier != nullptr)
            _pNotifier->blockOutput(frames, 0, _ppOutputs);
        // Still under the mutex: a part removed on another thread takes its read position out of
        // the queue, which must not happen while the queue forgets the block.
        _midiQueue.endBlock();
    }
    _params.getTempo().testAndClearDirty();
}

void Engine::renderParts(float* const* ppOutputs, int frame, float* const* ppSends, const PartStepContext& context)
{
    for (const PartList::Link* p = _parts.first(); p != _parts.end(); p = p->pNext) {
        PartEngine& part = PartList::partOf(p);
        // A part linked by addPart but not yet prepared is skipped: it publishes its run state
        // last, so one that reads as prepared is prepared whole.
        if (part.getRunState() == PartEngine::NeverPrepared)
            continue;
        PartStepContext copy = context;
        _pPartStep(part, ppOutputs, frame, ppSends, &copy);
    }
}

}  // namespace Synth
