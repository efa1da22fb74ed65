// The block driver's lane work of one build: the output cleared, every step of the block rendered
// (parts, reverb, DC blocker and clamp) into the engine's output buffers. The float mode, the
// engine mutex and the end of the block are the engine's (Engine::runBlock), so this file holds no
// cleanup code and shares no inline code with the other builds.
#include "SIMD/Lanes.h"
#include "render/RenderLanes.h"
#include "synth/Engine.h"
#include "synth/PartStepContext.h"

namespace Synth::SIMD_NS {

struct BlockDriver
{
    static void steps(Engine& engine, int frames, PartStepContext& context);
};

namespace {

SIMD_INLINE void clear(float* p, int count)
{
    for (int i = 0; i < count; i += kLanes)
        Floats::zero().store(p + i);
}

SIMD_INLINE void addInto(float* pOut, const float* pIn)
{
    (Floats::load(pOut) + Floats::load(pIn)).store(pOut);
}

// Within -1 .. 1 (a NaN gives 1: the minimum answers its second operand).
SIMD_INLINE Floats clamp(Floats y)
{
    return max(min(y, Floats::broadcast(1.0f)), Floats::broadcast(-1.0f));
}

}  // namespace

void BlockDriver::steps(Engine& engine, int frames, PartStepContext& context)
{
    float* const* ppOutputs = engine._ppOutputs;
    float* const* ppSends = engine._ppSends;
    const int channels = engine._channelCount;
    EngineReverb& reverb = engine._reverb;
    const float coefficient = engine._dcCoefficient;

    for (int c = 0; c < channels; ++c)
        clear(ppOutputs[c], engine._blockSize);

    for (int s = 0; s < frames; s += kLanes) {
        context.controlTick = engine._controlCounter == 0;
        context.lastStep = s + kLanes >= frames;
        for (int c = 0; c < channels; ++c)
            clear(ppSends[c], kLanes);

        engine.renderParts(ppOutputs, s, ppSends, context);

        if (reverb.isActive()) {
            // Overwrites the sends with the wet signal.
            reverb.SIMD_NAME(render)(Reverb::Sends{ppSends[0], ppSends[channels > 1 ? 1 : 0]}, kLanes);
            for (int c = 0; c < channels; ++c)
                addInto(ppOutputs[c] + s, ppSends[c]);
        }

        if (channels == 2) {
            // Sample by sample, left and right side by side in the two low lanes of a vector; the
            // memory runs across steps and blocks, and stays in registers through the step.
            float* pLeft = ppOutputs[0] + s;
            float* pRight = ppOutputs[1] + s;
            alignas(16) float pairs[2 * kLanes];
            interleavePairs(pLeft, pRight, pairs);
            const __m128 c = _mm_set1_ps(coefficient);
            __m128 lastIn = loadPair(engine._dcLastIn);
            __m128 lastOut = loadPair(engine._dcLastOut);
            for (int k = 0; k < kLanes; ++k) {
                const __m128 x = loadPair(pairs + 2 * k);
                lastOut = _mm_mul_ps(c, _mm_sub_ps(_mm_add_ps(lastOut, x), lastIn));
                lastIn = x;
                storePair(pairs + 2 * k, lastOut);
            }
            storePair(engine._dcLastIn, lastIn);
            storePair(engine._dcLastOut, lastOut);
            deinterleavePairs(pairs, pLeft, pRight);
            for (float* pChannel : {pLeft, pRight})
                clamp(Floats::load(pChannel)).store(pChannel);
        }

        // The part flags reach the parts in the first step only.
        context.partFlags = 0;
        engine._controlCounter += kLanes;
        if (engine._controlCounter >= Engine::s_controlPeriod)
            engine._controlCounter = 0;
    }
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
    engine.runBlock(frames, bCarriedUsed, bTransportStarted, SIMD_NS::kLanes, &SIMD_NS::BlockDriver::steps);
}

}  // namespace Synth
