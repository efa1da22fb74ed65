// The overdrive's step kernel of one build: the added distortion product through its low-pass and
// DC blocker, or the logarithmic soft clipper, or both mixed while the mode changes.

#include "SIMD/FastMathLanes.h"
#include "render/RenderLanes.h"
#include "render/effects/FxLanes.h"
#include "render/effects/OverdriveKernel.h"

#include <bit>
#include <cstdint>

namespace Synth::SIMD_NS {

namespace {

constexpr float s_driveStep = 0.001f;
constexpr float s_epsilon = 0.0009765625f;         // 2^-10
constexpr float s_oneLessEpsilon = 0.9990234375f;  // 1 - 2^-10

// a x b + c on the pairs of both channels, rounded as mulAddScalar rounds.
SIMD_INLINE __m128 mulAddPairs(__m128 a, __m128 b, __m128 c)
{
#if SIMD_LEVEL == 3
    return _mm_fmadd_ps(a, b, c);
#else
    return _mm_add_ps(_mm_mul_ps(a, b), c);
#endif
}

// The first mode: x + D y, with y the product w = x|x| + |x| through three one-pole low-passes
// and the DC blocker, frame by frame in time order.
void addDistortion(OverdriveState& state, Floats drive, float* const* ppChannels)
{
    alignas(32) float products[2][kLanes];
    for (int c = 0; c < 2; ++c) {
        const Floats x = Floats::load(ppChannels[c]);
        const Floats m = absolute(x);
        mulAdd(x, m, m).store(products[c]);
    }
    // Both channels' filters side by side, each channel's state in a lane of its own.
    alignas(16) float pairs[2 * kLanes];
    interleavePairs(products[0], products[1], pairs);
    const __m128 lowPass = _mm_set1_ps(state.lowPassCoefficient);
    const __m128 dc = _mm_set1_ps(state.dcCoefficient);
    __m128 s1 = loadPair(state.lowPass[0]);
    __m128 s2 = loadPair(state.lowPass[1]);
    __m128 s3 = loadPair(state.lowPass[2]);
    __m128 u = loadPair(state.dcIn);
    __m128 y = loadPair(state.dcOut);
    for (int j = 0; j < kLanes; ++j) {
        s1 = mulAddPairs(lowPass, _mm_sub_ps(loadPair(pairs + 2 * j), s1), s1);
        s2 = mulAddPairs(lowPass, _mm_sub_ps(s1, s2), s2);
        s3 = mulAddPairs(lowPass, _mm_sub_ps(s2, s3), s3);
        y = _mm_mul_ps(dc, _mm_sub_ps(_mm_add_ps(y, s3), u));
        u = s3;
        storePair(pairs + 2 * j, y);
    }
    storePair(state.lowPass[0], s1);
    storePair(state.lowPass[1], s2);
    storePair(state.lowPass[2], s3);
    storePair(state.dcIn, u);
    storePair(state.dcOut, y);
    deinterleavePairs(pairs, products[0], products[1]);
    for (int c = 0; c < 2; ++c)
        mulAdd(drive, Floats::load(products[c]), Floats::load(ppChannels[c])).store(ppChannels[c]);
}

// Whether a step of the first mode would only write +0: a silent input (either zero) and a filter
// at rest, every float of it +0, whose product of a silent input is +0 all the way through and
// leaves it at rest.
bool isAtRest(const OverdriveState& state, float* const* ppChannels)
{
    for (int c = 0; c < 2; ++c)
        if (!allLanes(cmpEq(Floats::load(ppChannels[c]), Floats::zero())))
            return false;
    std::uint32_t bits = 0;
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 3; ++k)
            bits |= std::bit_cast<std::uint32_t>(state.lowPass[k][c]);
        bits |= std::bit_cast<std::uint32_t>(state.dcIn[c]) | std::bit_cast<std::uint32_t>(state.dcOut[c]);
    }
    return bits == 0;
}

// The soft clipper's curves for the drive of each lane.
void computeCurves(OverdriveState& state, Floats drive)
{
    const Floats k = drive * Floats::broadcast(8.0f);
    const Floats n = Floats::broadcast(1.0f) / fastLog2(k + Floats::fromBits(0x3F800001u));  // 1.0000001
    const Floats a =
        asFloats(fastPow2Bits(drive * Floats::broadcast(-2.0f))) * Floats::broadcast(s_oneLessEpsilon);
    const Floats b = asFloats(fastPow2Bits(drive * Floats::fromBits(0xC039999Au))) *  // -2.9
                     Floats::broadcast(s_oneLessEpsilon);
    k.store(state.k);
    n.store(state.n);
    a.store(state.a);
    b.store(state.b);
    approxReciprocal(Floats::broadcast(s_epsilon) + a).store(state.r);
}

void softClip(OverdriveState& state, Floats drive, bool bRecompute, float* const* ppChannels)
{
    drive.store(state.previousDrive);
    const Floats active = cmpLt(Floats::zero(), drive);
    if (!bRecompute && !anyLane(active))
        return;
    if (bRecompute)
        computeCurves(state, drive);
    const Floats epsilon = Floats::broadcast(s_epsilon);
    const Floats k = Floats::load(state.k);
    const Floats n = Floats::load(state.n);
    const Floats a = Floats::load(state.a);
    const Floats b = Floats::load(state.b);
    const Floats r = Floats::load(state.r);
    for (int c = 0; c < 2; ++c) {
        const Floats x = Floats::load(ppChannels[c]);
        // A silent channel stays exactly silent.
        if (allLanes(cmpEq(x, Floats::zero())))
            continue;
        const Floats t = absolute(x) - epsilon;
        const Floats shaped = active & cmpLt(Floats::zero(), t);
        // 1.0009775, the float nearest 1 / (1 - 2^-10).
        const Floats s = fastLog2(t * Floats::fromBits(0x3F802008u) * k + Floats::broadcast(1.0f)) * n;
        const Floats positive = mulAdd(s, a, epsilon);
        const Floats negative = negate(mulAdd(s, b, epsilon));
        const Floats z = select(shaped, select(cmpGe(x, Floats::zero()), positive, negative), x);
        (z * r).store(ppChannels[c]);
    }
}

// A change of mode under way: both curves on the input, mixed by the weight of the new one. The
// clipper's curves follow the drive in every step of the fade.
void crossfade(OverdriveState& state, const OverdriveControls& controls, Floats drive,
               float* const* ppChannels)
{
    alignas(32) float added[2][kLanes];
    alignas(32) float clipped[2][kLanes];
    for (int c = 0; c < 2; ++c) {
        const Floats x = Floats::load(ppChannels[c]);
        x.store(added[c]);
        x.store(clipped[c]);
    }
    float* const addedChannels[2] = {added[0], added[1]};
    float* const clippedChannels[2] = {clipped[0], clipped[1]};
    addDistortion(state, drive, addedChannels);
    softClip(state, drive, true, clippedChannels);
    const Floats weight = min(mulAdd(laneNumbers(), Floats::broadcast(controls.crossfadeStep),
                                     Floats::broadcast(controls.crossfade)),
                              Floats::broadcast(1.0f));
    const Floats clipWeight = controls.mode == 1 ? weight : Floats::broadcast(1.0f) - weight;
    for (int c = 0; c < 2; ++c) {
        const Floats a = Floats::load(added[c]);
        mulAdd(clipWeight, Floats::load(clipped[c]) - a, a).store(ppChannels[c]);
    }
}

}  // namespace

void renderOverdrive(OverdriveState& state, const OverdriveControls& controls, float* const* ppChannels)
{
    Floats drive = advanceSmoother(state.drive, s_driveStep, kLanes);
    bool bRecompute = controls.bRecompute != 0;
    if (controls.pModulation != nullptr) {
        drive = clampUnit(drive + Floats::load(controls.pModulation));
        if (controls.mode == 1 && !allLanes(cmpEq(drive, Floats::load(state.previousDrive))))
            bRecompute = true;
    }
    if (controls.crossfadeStep != 0.0f) {
        crossfade(state, controls, drive, ppChannels);
        return;
    }
    if (controls.mode == 0) {
        if (isAtRest(state, ppChannels)) {
            for (int c = 0; c < 2; ++c)
                Floats::zero().store(ppChannels[c]);
            return;
        }
        addDistortion(state, drive, ppChannels);
    } else {
        softClip(state, drive, bRecompute, ppChannels);
    }
}

}  // namespace Synth::SIMD_NS
