// One step of one operator of a voice in one build: its envelope, its own pitch and amplitude
// modulation, and the four vectors the algorithm step reads (feedback amount, phase, depth,
// output level).

#include "SIMD/FastMathLanes.h"
#include "render/RenderLanes.h"
#include "synth/EditorNotifier.h"
#include "synth/ModValueLanes.h"
#include "synth/PartEngine.h"
#include "synth/Voice.h"
#include "synth/params/ModMatrixGroup.h"

namespace Synth {

namespace SIMD_NS {
namespace {

constexpr int kDestinationFeedback = 2;  // "FB 1"; operator i's is 2 + i
constexpr int kDestinationDepth = 8;     // "Dpth 1"
constexpr std::uint8_t kFreqModeFixed = 2;

SIMD_INLINE Floats clamp01(Floats x)
{
    return min(max(x, Floats::zero()), Floats::broadcast(1.0f));
}

// 2^x, skipped (exactly 1) when every lane of x is 0: the common case without modulation.
SIMD_INLINE Floats pow2OrOne(Floats x)
{
    if (allLanes(cmpEq(x, Floats::zero())))
        return Floats::broadcast(1.0f);
    return asFloats(fastPow2Bits(x));
}

SIMD_INLINE float lastLane(Floats x)
{
    alignas(32) float lanes[8];
    x.store(lanes);
    return lanes[kLanes - 1];
}

}  // namespace
}  // namespace SIMD_NS

bool Voice::SIMD_NAME(renderOperator)(VoiceOperator& op, bool bTick, OperatorEnvelopeFeed* pFeed)
{
    using namespace SIMD_NS;
    using Lane = VoiceOperator::Lane;
    const int index = op.getIndex();
    const PartData& part = *_pData;
    const OperatorData& data = part.operators[index];
    if (data.on.load() == 0) {
        // An operator that is off is silent and never keeps the voice alive.
        Floats::zero().store(op.lanes(Lane::Amplitude));
        return true;
    }

    const ModMatrixGroup& matrix = _pPart->getMatrix();
    alignas(32) float sum[8];

    Floats feedback = Floats::broadcast(data.feedback.load());
    if (matrix.getRouting(kDestinationFeedback + index).getCount() > 0) {
        ModRouting::SIMD_NAME(sum)(matrix, kDestinationFeedback + index, *this, sum);
        feedback = clamp01(feedback + Floats::load(sum));
    }
    feedback.store(op.lanes(Lane::FeedbackAmount));

    Floats depth = Floats::load(_pPart->getOperatorDepthLanes(index));
    if (matrix.getRouting(kDestinationDepth + index).getCount() > 0) {
        ModRouting::SIMD_NAME(sum)(matrix, kDestinationDepth + index, *this, sum);
        depth = clamp01(depth + Floats::load(sum));
    }
    depth.store(op.lanes(Lane::Depth));

    // The operator's own modulation: pitch in octaves (from the voice's detune), amplitude in log2
    // gain.
    Floats pitch = Floats::load(_detunePan);
    Floats gainExponent = Floats::zero();
    const ModRouteList& routes = op.getGroup().getModRoutes();
    for (int r = 0; r < routes.count; ++r) {
        const int source = routes.entries[r].source;
        const int slot = routes.entries[r].slot;
        // The LFOs and the sample-and-hold wait for their delay.
        if ((source == 0 || source == 1 || source == 3) && _sampleCounter < getModulatorDelay(source))
            continue;
        const float pitchAmount = data.pModAmount[slot].load();
        const float gainAmount = data.aModAmount[slot].load();
        if (pitchAmount == 0.0f && gainAmount == 0.0f)
            continue;
        alignas(32) float value[8];
        SIMD_NAME(getModSource)(source, 0, false, value);
        const Floats v = Floats::load(value);
        const OperatorData::SlotModes& modes = data.slotModes[slot];
        if (pitchAmount != 0.0f)
            pitch =
                mulAdd(Floats::broadcast(pitchAmount), applyPolarity(v, modes.pitchPolarity.load()), pitch);
        if (gainAmount != 0.0f)
            gainExponent = mulAdd(Floats::broadcast(gainAmount), applyPolarity(v, modes.ampPolarity.load()),
                                  gainExponent);
    }
    const Floats gain = pow2OrOne(gainExponent);

    EnvelopeCore& envelope = _envelopes[index];
    alignas(32) float levels[8];
    envelope.SIMD_NAME(stepOperator)(bTick, levels);
    if (pFeed != nullptr)
        pFeed->push(levels, kLanes);

    // The level scale: the envelope's velocity and key scaling, reached by a glide after a
    // restarted note changed it.
    VoiceOperator::LevelGlide& glide = op.levelGlide();
    Floats scale;
    if (_note.getStartKind() == Note::StartKind::New ||
        (glide.bSettled != 0 && glide.current == glide.target)) {
        scale = Floats::broadcast(envelope.getAmplitudeScale());
    } else if (glide.current == glide.target) {
        scale = Floats::broadcast(glide.current);
        glide.bSettled = 1;
    } else {
        scale = rampToward(glide.current, glide.target);
        glide.current = lastLane(scale);
        glide.bSettled = 0;
    }
    const Floats level =
        scale * Floats::load(_pPart->getOperatorAmplitudeLanes(index)) * Floats::load(levels) * gain;
    min(level, Floats::broadcast(1.0f)).store(op.lanes(Lane::Amplitude));

    // A "Fixed" operator keeps its frequency under pitch bend.
    if (part.pitchBend != 0.0f && data.freqMode.load() != kFreqModeFixed)
        pitch = pitch + Floats::broadcast(part.pitchBend);

    if (const float offset = op.getGlideOffset(); offset != 0.0f) {
        // The portamento offset moves toward 0 and stops there.
        Floats moved = Floats::broadcast(offset) + Floats::load(op.lanes(Lane::GlideRamp));
        moved = offset >= 0.0f ? max(moved, Floats::zero()) : min(moved, Floats::zero());
        op.setGlideOffset(lastLane(moved));
        pitch = pitch + moved;
    }

    // Frame k's phase: the running phase plus the increments to frame k at the modulated pitch,
    // less one frame's increment.
    const float* pIncrements = op.lanes(Lane::PhaseIncrement);
    const Floats advance = pow2OrOne(pitch) * Floats::load(pIncrements);
    float& phase = _phases[index];
    (Floats::broadcast(phase) + advance - Floats::broadcast(pIncrements[0])).store(op.lanes(Lane::Phase));
    phase += lastLane(advance);

    // A modulator never holds the voice; a carrier does until its envelope has ended at level 0.
    return op.getGroup().getDepth() != 0 || envelope.isFinished();
}

}  // namespace Synth
