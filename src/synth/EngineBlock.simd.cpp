// The block driver's lane work of one build: the output cleared, every step of the block rendered
// (parts, reverb, DC blocker and clamp) into the engine's output buffers. The float mode, the
// engine mutex and the end of the block are the engine's (Engine::runBlock), so this file holds no
// cleanup code and shares no inline code with the other builds.
#include "SIMD/Lanes.h"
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

SIMD_INLINE float clamp(float y)
{
    const float upper = y < 1.0f ? y : 1.0f;
    return upper > -1.0f ? upper : -1.0f;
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
            // Sample by sample, left and right side by side; the memory runs across steps and
            // blocks. It is held in locals through the step, so that the chain from one sample to
            // the next does not pass through memory (the output could alias it, as far as the
            // compiler knows).
            float* pLeft = ppOutputs[0] + s;
            float* pRight = ppOutputs[1] + s;
            float lastInLeft = engine._dcLastIn[0];
            float lastInRight = engine._dcLastIn[1];
            float lastOutLeft = engine._dcLastOut[0];
            float lastOutRight = engine._dcLastOut[1];
            for (int k = 0; k < kLanes; ++k) {
                const float xLeft = pLeft[k];
                const float xRight = pRight[k];
                lastOutLeft = coefficient * (lastOutLeft + xLeft - lastInLeft);
                lastOutRight = coefficient * (lastOutRight + xRight - lastInRight);
                lastInLeft = xLeft;
                lastInRight = xRight;
                pLeft[k] = clamp(lastOutLeft);
                pRight[k] = clamp(lastOutRight);
            }
            engine._dcLastIn[0] = lastInLeft;
            engine._dcLastIn[1] = lastInRight;
            engine._dcLastOut[0] = lastOutLeft;
            engine._dcLastOut[1] = lastOutRight;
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
