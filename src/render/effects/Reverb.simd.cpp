// The reverb's block kernel of one build: a nine-channel feedback delay network. The stereo send
// is spread over nine channels; each passes four input all-passes, receives the Householder-mixed
// outputs of the nine slowly modulated long lines, passes three loop all-passes, a tone-controlled
// high-pass and low-pass pair and its decay gain, and is written back into its long line. Five of
// the nine written signals form the stereo output.
#include "SIMD/FastMathLanes.h"
#include "render/effects/FxLanes.h"
#include "render/effects/ReverbKernels.h"

#include <cstring>

namespace Synth::SIMD_NS {

namespace {

constexpr int s_channels = ReverbKernelState::s_channels;
constexpr float s_twoPi = 6.2831855f;

// Loop all-pass coefficient of each channel.
constexpr float s_loopCoefficients[s_channels] = {0.51f, 0.56f,  0.61f,  0.56f, 0.51f,
                                                  0.41f, -0.46f, -0.41f, 0.36f};
// Long line length / 6000: a channel's gain per pass is base^(k / 2), so every channel decays at
// the same rate per second whatever its length.
constexpr float s_decayExponents[s_channels] = {1.3741667f, 1.0913333f, 1.0111667f, 1.1773333f, 1.2728333f,
                                                1.603f,     1.4845f,    1.731f,     1.8706667f};
// Damping group of each channel: longer lines get lower corners.
constexpr int s_dampingGroupOf[s_channels] = {2, 1, 0, 1, 2, 4, 3, 4, 5};
// Which of the five input mixes feeds each channel: 0 (L - R) / 2, 1 L, 2 (L + R) x 0.707107, 3 R,
// 4 (R - L) / 2.
constexpr int s_inputMixOf[s_channels] = {0, 1, 2, 3, 4, 1, 2, 3, 2};
// The modulation of each long line's read point: depth in samples, signed, and its source
// (0 sin 0.382 Hz, 1 sin 0.618 Hz, 2 sin 1 Hz, 3 cos 0.618 Hz, 4 cos 1 Hz).
constexpr float s_modulationDepths[s_channels] = {78, 67, 60, -67, -78, 97, -88, 97, -111};
constexpr int s_modulationSourceOf[s_channels] = {2, 1, 0, 1, 2, 3, 3, 4, 4};

constexpr float s_timeStep = 0.001f;
constexpr float s_toneStep = 0.000666667f;
constexpr float s_levelStep = 0.001f;

SIMD_INLINE Floats squareRoot(Floats x)
{
#if SIMD_LEVEL == 1
    return _mm_sqrt_ps(x.v);
#else
    return _mm256_sqrt_ps(x.v);
#endif
}

SIMD_INLINE float absolute(float x)
{
    return x < 0.0f ? -x : x;
}

SIMD_INLINE std::uint32_t wrapIndex(std::int64_t index, std::uint32_t length)
{
    // A read may reach behind the start of the array as well as past its end.
    if (index < 0)
        index += length;
    else if (index >= length)
        index -= length;
    return static_cast<std::uint32_t>(index);
}

#if SIMD_LEVEL == 3
// wrapIndex on eight lanes, for the hardware gather.
SIMD_INLINE __m256i wrapIndices(__m256i index, std::uint32_t length)
{
    const __m256i n = _mm256_set1_epi32(static_cast<std::int32_t>(length));
    const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), index);
    index = _mm256_add_epi32(index, _mm256_and_si256(negative, n));
    const __m256i inside = _mm256_cmpgt_epi32(n, index);
    return _mm256_sub_epi32(index, _mm256_andnot_si256(inside, n));
}
#endif

SIMD_INLINE void advancePosition(std::uint32_t& position, int count, std::uint32_t length)
{
    position += static_cast<std::uint32_t>(count);
    if (position >= length)
        position -= length;
}

// The next `count` samples at the read position; lanes from `count` on read 0.
SIMD_INLINE Floats readLine(ReverbLine& line, int count)
{
    Floats result;
    if (count == kLanes && line.readPos + kLanes <= line.length) {
        result = Floats::loadUnaligned(line.pSamples + line.readPos);
    } else {
        alignas(32) float lanes[kLanes];
        for (int k = 0; k < kLanes; ++k)
            lanes[k] =
                k < count ? line.pSamples[wrapIndex(std::int64_t{line.readPos} + k, line.length)] : 0.0f;
        result = Floats::load(lanes);
    }
    advancePosition(line.readPos, count, line.length);
    return result;
}

SIMD_INLINE void writeLine(ReverbLine& line, Floats value, int count)
{
    if (count == kLanes && line.writePos + kLanes <= line.length) {
        value.storeUnaligned(line.pSamples + line.writePos);
    } else {
        alignas(32) float lanes[kLanes];
        value.store(lanes);
        for (int k = 0; k < count; ++k)
            line.pSamples[wrapIndex(std::int64_t{line.writePos} + k, line.length)] = lanes[k];
    }
    advancePosition(line.writePos, count, line.length);
}

// One all-pass of a chain: the line's output d, x - c d into the line, d + c (x - c d) out.
SIMD_INLINE Floats allPass(ReverbLine& line, Floats x, Floats c, int count)
{
    const Floats d = readLine(line, count);
    const Floats v = negMulAdd(c, d, x);
    writeLine(line, v, count);
    return mulAdd(c, v, d);
}

// Quadratic interpolation through three taps around a fractional position per lane.
SIMD_INLINE Floats readModulated(ReverbLine& line, Floats delays, int count)
{
    const Floats q = delays - Floats::broadcast(0.5f) - laneIndices();
    const Ints whole = truncToInts(q);
    const Floats t = toFloats(whole) - q;
    alignas(32) float taps[3][kLanes];
#if SIMD_LEVEL == 3
    const __m256i base =
        _mm256_sub_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(line.readPos)), whole.v);
    for (int tap = 0; tap < 3; ++tap) {
        const __m256i index = wrapIndices(_mm256_add_epi32(base, _mm256_set1_epi32(tap)), line.length);
        _mm256_store_ps(taps[tap], _mm256_i32gather_ps(line.pSamples, index, 4));
    }
#else
    alignas(32) float qLanes[kLanes];
    q.store(qLanes);
    for (int k = 0; k < kLanes; ++k) {
        const std::int64_t base = std::int64_t{line.readPos} - static_cast<std::int32_t>(qLanes[k]);
        for (int tap = 0; tap < 3; ++tap)
            taps[tap][k] = line.pSamples[wrapIndex(base + tap, line.length)];
    }
#endif
    const Floats half = Floats::broadcast(0.5f);
    const Floats tMinus1 = t - Floats::broadcast(1.0f);
    const Floats tMinus2 = t - Floats::broadcast(2.0f);
    const Floats w0 = half * tMinus1 * tMinus2;
    const Floats w1 = t * tMinus2;
    const Floats w2 = half * t * tMinus1;
    const Floats y =
        mulAdd(w2, Floats::load(taps[2]), negMulAdd(w1, Floats::load(taps[1]), w0 * Floats::load(taps[0])));
    advancePosition(line.readPos, count, line.length);
    return y;
}

// Decay gains and damping coefficients for each frame, from the smoothed "Time" and "Tone".
void updateCoefficients(ReverbKernelState& state, int count)
{
    const Floats tone = advanceSmoother(state.tone, s_toneStep, count);
    const Floats time = advanceSmoother(state.time, s_timeStep, count);
    const Floats absTone = andNot(Floats::fromBits(0x80000000u), tone);
    const Floats stretch =
        asFloats(fastPow2Bits(absTone * Floats::broadcast(ReverbKernelState::s_toneStretch)));
    const Floats base = mulAdd(time * Floats::broadcast(ReverbKernelState::s_decayTimeScale), stretch,
                               Floats::broadcast(ReverbKernelState::s_decayBaseFloor));
    const Floats logBase = fastLog2(base);
    for (int channel = 0; channel < s_channels; ++channel) {
        const Floats power = asFloats(fastPow2Bits(Floats::broadcast(s_decayExponents[channel]) * logBase));
        squareRoot(power).store(state.gains[channel]);
    }
    for (int channel = 0; channel < s_channels; ++channel) {
        const float* pHigh = state.highPassTable[s_dampingGroupOf[channel]];
        const float* pLow = state.lowPassTable[s_dampingGroupOf[channel]];
        const Floats hpLo = Floats::broadcast(pHigh[1]);
        const Floats hpHi = Floats::broadcast(pHigh[2]);
        const Floats lpLo = Floats::broadcast(pLow[0]);
        const Floats lpHi = Floats::broadcast(pLow[1]);
        min(Floats::broadcast(pHigh[0]), mulAdd(hpHi - hpLo, tone, hpLo)).store(state.highPass[channel]);
        min(Floats::broadcast(pLow[2]), mulAdd(lpHi - lpLo, tone, lpHi)).store(state.lowPass[channel]);
    }
}

// Lane j of the returned vector is the sine (and cosine) of each oscillator after j + 1 frames.
void runOscillators(ReverbKernelState& state, int count, Floats (&sources)[5])
{
    Floats phases[3];
    for (int i = 0; i < 3; ++i) {
        phases[i] = Floats::broadcast(state.phases[i]) + Floats::load(state.increments[i]);
        float next = lastLane(phases[i], count);
        if (next >= s_twoPi)
            next -= s_twoPi;
        state.phases[i] = next;
    }
    sources[0] = fastSin(phases[0]);
    fastSinCos(phases[1], sources[1], sources[3]);
    fastSinCos(phases[2], sources[2], sources[4]);
}

}  // namespace

void readModulatedBlock(ReverbLine& line, const float* pDelays, float* pOut, int count)
{
    alignas(32) float lanes[kLanes];
    for (int k = 0; k < kLanes; ++k)
        lanes[k] = pDelays[k];
    readModulated(line, Floats::load(lanes), count).store(lanes);
    for (int k = 0; k < kLanes; ++k)
        pOut[k] = lanes[k];
}

void renderReverb(ReverbKernelState& state, const ReverbControls& controls, float* pLeft, float* pRight,
                  int count)
{
    state.time.target = controls.time;
    state.tone.target = controls.tone;
    state.level.target = controls.level;
    if (controls.bUpdateCoefficients)
        updateCoefficients(state, count);

    Floats sources[5];
    runOscillators(state, count, sources);

    alignas(32) float inLeft[kLanes] = {};
    alignas(32) float inRight[kLanes] = {};
    std::memcpy(inLeft, pLeft, sizeof(float) * count);
    std::memcpy(inRight, pRight, sizeof(float) * count);
    const Floats left = Floats::load(inLeft);
    const Floats right = Floats::load(inRight);
    const Floats half = Floats::broadcast(0.5f);
    const Floats mixes[5] = {(left - right) * half, left, (left + right) * Floats::broadcast(0.707107f),
                             right, (right - left) * half};

    // Every long line is read before any is written.
    Floats delayed[s_channels];
    Floats sum = Floats::zero();
    for (int channel = 0; channel < s_channels; ++channel) {
        const float depth = s_modulationDepths[channel];
        const Floats offset = mulAdd(Floats::broadcast(depth), sources[s_modulationSourceOf[channel]],
                                     Floats::broadcast(-absolute(depth)));
        delayed[channel] = readModulated(state.longLines[channel], offset, count);
        sum = sum + delayed[channel];
    }
    // The nine outputs pass a Householder reflection (I - 2/9) before they are fed back.
    const Floats reflected = sum * Floats::broadcast(0.222222f);

    alignas(32) float diffused[s_channels][kLanes];
    for (int channel = 0; channel < s_channels; ++channel) {
        Floats x = mixes[s_inputMixOf[channel]];
        for (int i = 0; i < ReverbKernelState::s_inputAllPasses; ++i)
            x = allPass(state.inputLines[channel * ReverbKernelState::s_inputAllPasses + i], x, half, count);
        x = mulAdd(Floats::load(state.gains[channel]), delayed[channel] - reflected, x);
        const Floats c = Floats::broadcast(s_loopCoefficients[channel]);
        for (int i = 0; i < ReverbKernelState::s_loopAllPasses; ++i)
            x = allPass(state.loopLines[channel * ReverbKernelState::s_loopAllPasses + i], x, c, count);
        x.store(diffused[channel]);
    }

    // The damping filters recurse frame by frame.
    Floats outputs[s_channels];
    for (int channel = 0; channel < s_channels; ++channel) {
        float highOut = state.highPassOut[channel];
        float lowOut = state.lowPassOut[channel];
        float previous = state.previousIn[channel];
        alignas(32) float damped[kLanes] = {};
        for (int k = 0; k < count; ++k) {
            const float u = diffused[channel][k];
            highOut = state.highPass[channel][k] * (highOut + u - previous);
            previous = u;
            lowOut = lowOut + state.lowPass[channel][k] * (highOut - lowOut);
            damped[k] = lowOut;
        }
        state.highPassOut[channel] = highOut;
        state.lowPassOut[channel] = lowOut;
        state.previousIn[channel] = previous;
        outputs[channel] = Floats::load(state.gains[channel]) * Floats::load(damped);
        writeLine(state.longLines[channel], outputs[channel], count);
    }

    Floats level = advanceSmoother(state.level, s_levelStep, count);
    if (state.bFading) {
        Floats fade =
            negMulAdd(laneNumbers(), Floats::broadcast(state.fadeStep), Floats::broadcast(state.fadeGain));
        alignas(32) float lanes[kLanes];
        fade.store(lanes);
        bool bEnded = false;
        for (int k = 0; k < kLanes; ++k)
            bEnded = bEnded || lanes[k] < 0.0f;
        if (bEnded) {
            fade = max(fade, Floats::zero());
            state.bFading = 0;
        }
        level = level * fade;
        state.fadeGain = lastLane(fade, count);
    }

    const Floats scale = level * half;
    const Floats centre = outputs[2] * Floats::broadcast(0.70709997f);
    alignas(32) float outLeft[kLanes];
    alignas(32) float outRight[kLanes];
    ((outputs[0] + outputs[1] + centre) * scale).store(outLeft);
    ((outputs[3] + outputs[4] + centre) * scale).store(outRight);
    std::memcpy(pLeft, outLeft, sizeof(float) * count);
    std::memcpy(pRight, outRight, sizeof(float) * count);
}

}  // namespace Synth::SIMD_NS
