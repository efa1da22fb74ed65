// The block driver of one build: one host block, rendered step by step into the engine's output
// buffers. Everything that is not lane arithmetic (locks, requests, the part walk, the queue) is
// reached through the engine's out-of-line operations, so this file shares no inline code with the
// other builds.
#include "SIMD/Lanes.h"
#include "common/Assert.h"
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/PartStepContext.h"

namespace Synth::SIMD_NS {

struct BlockDriver
{
    static void run(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted);
};

namespace {

// Flush-to-zero, denormals-are-zero, rounding to nearest, every exception masked. The operator
// steps rely on rounding to nearest for the phase reduction and on flush-to-zero for decaying
// feedback memories.
constexpr unsigned s_renderMxcsr = 0x8000u | 0x0040u | 0x1F80u;

// Loads `value` (0 for the render setting) into the SSE control register; answers what it held.
SIMD_INLINE unsigned setMxcsr(unsigned value)
{
    const unsigned previous = _mm_getcsr();
    _mm_setcsr(value == 0 ? s_renderMxcsr : value);
    return previous;
}

// The caller's float mode comes back however the block ends, an exception included.
class RenderFloatMode
{
public:
    RenderFloatMode() : _saved(setMxcsr(0)) {}
    ~RenderFloatMode() { setMxcsr(_saved); }
    RenderFloatMode(const RenderFloatMode&) = delete;
    RenderFloatMode& operator=(const RenderFloatMode&) = delete;

private:
    unsigned _saved;
};

SIMD_INLINE void clear(float* p, int count)
{
    for (int i = 0; i < count; i += kLanes)
        Floats::zero().store(p + i);
}

SIMD_INLINE void addInto(float* pOut, const float* pIn)
{
    (Floats::load(pOut) + Floats::load(pIn)).store(pOut);
}

SIMD_INLINE float clamp(float y)
{
    const float upper = y < 1.0f ? y : 1.0f;
    return upper > -1.0f ? upper : -1.0f;
}

}  // namespace

// The engine's friend: the members it works on are the engine's.
void BlockDriver::run(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
{
    float* const* ppOutputs = engine._ppOutputs;
    // Without buffers (before the first setup, or after they were released) nothing is rendered.
    if (ppOutputs == nullptr)
        return;
    const int blockSize = engine._blockSize;
    const int channels = engine._channelCount;
    SOLVANE_ASSERT(frames >= 0 && frames <= blockSize && frames % kLanes == 0);

    RenderFloatMode floatMode;

    // Aggregate-initialised: no constructor of a type outside this build is called.
    PartStepContext context{static_cast<std::int8_t>(bCarriedUsed ? kLanes : 0), false,
                            engine.takeStepFlags(bTransportStarted)};

    for (int c = 0; c < channels; ++c)
        clear(ppOutputs[c], blockSize);

    float* const* ppSends = engine._ppSends;
    EngineReverb& reverb = engine._reverb;
    const float coefficient = engine._dcCoefficient;

    {
    engine.lockForBlock();
    // Released however the block ends, an exception from a part or the reverb included.
    struct Unlock
    {
        Engine& engine;
        ~Unlock() { engine.unlockAfterBlock(); }
    } unlock{engine};

    for (int s = 0; s < frames; s += kLanes) {
        context.controlTick = engine._controlCounter == 0;
        for (int c = 0; c < channels && c < 2; ++c)
            clear(ppSends[c], kLanes);

        engine.renderParts(ppOutputs, s, ppSends, context);

        if (reverb.isActive()) {
            // Overwrites the sends with the wet signal.
            reverb.SIMD_NAME(render)(Reverb::Sends{ppSends[0], ppSends[channels > 1 ? 1 : 0]}, kLanes);
            for (int c = 0; c < channels; ++c)
                addInto(ppOutputs[c] + s, ppSends[c]);
        }

        if (channels == 2) {
            float* pLeft = ppOutputs[0] + s;
            float* pRight = ppOutputs[1] + s;
            for (int k = 0; k < kLanes; ++k) {
                const float yLeft = coefficient * (engine._dcLastOut[0] + pLeft[k] - engine._dcLastIn[0]);
                const float yRight = coefficient * (engine._dcLastOut[1] + pRight[k] - engine._dcLastIn[1]);
                engine._dcLastIn[0] = pLeft[k];
                engine._dcLastIn[1] = pRight[k];
                engine._dcLastOut[0] = yLeft;
                engine._dcLastOut[1] = yRight;
                pLeft[k] = clamp(yLeft);
                pRight[k] = clamp(yRight);
            }
        }

        context.partFlags = 0;
        engine._controlCounter += kLanes;
        if (engine._controlCounter >= Engine::s_controlPeriod)
            engine._controlCounter = 0;
    }

    if (engine._pNotifier != nullptr)
        engine._pNotifier->blockOutput(frames, 0, ppOutputs);
    }

    engine.finishBlock();
}

}  // namespace Synth::SIMD_NS

namespace Synth {

#if SIMD_LEVEL == 1
void Engine::renderBlockSSE(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
#elif SIMD_LEVEL == 2
void Engine::renderBlockAVX(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
#else
void Engine::renderBlockAVX2(Engine& engine, int frames, bool bCarriedUsed, bool bTransportStarted)
#endif
{
    SIMD_NS::BlockDriver::run(engine, frames, bCarriedUsed, bTransportStarted);
}

}  // namespace Synth
