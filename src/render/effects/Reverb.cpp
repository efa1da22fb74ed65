/*
 * Owns the storage and parameter side of a reverb network of nine line groups, whose audio is
 * computed by one of three kernels. Setup allocates the delay lines, fills the tables that depend
 * on the sample rate and clears the filter memories; it must run before the first render. Each
 * render step turns parameter changes into a controls record, then hands it to the chosen kernel
 * together with `_state`, which carries everything that lasts between steps. Switching on wipes
 * the old tail, while switching off starts a fade during which the unit stays active.
 */
#include "render/effects/Reverb.h"

#include "DSP/FilterCoefficients.h"
#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"
#include "render/effects/ReverbKernels.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Synth {

// Four lines for each of the nine groups. The 36 lengths are distinct primes, so two lines rarely
// fall into step: 127 and 227 first meet after 28829 samples.
const std::uint32_t Reverb::s_reverbShortLengths[s_shortLineCount] = {
    127, 227, 353, 613, 163, 223, 317, 479, 149, 199, 293, 419, 139, 211, 331, 499, 157, 229,
    359, 577, 113, 251, 457, 839, 137, 239, 409, 701, 151, 257, 461, 797, 131, 263, 509, 967};
// Three lines per group, the longest matching the sum of the other two to within one sample: 1691
// + 2737 = 4428, but 1342 + 2172 = 3514 beside 3515. It stands first in the sixth to eighth groups
// and last in the others.
const std::uint32_t Reverb::s_reverbMidLengths[s_midLineCount] = {
    1691, 2737, 4428, 1342, 2172, 3515, 1243, 2011, 3254, 1450, 2346, 3796, 1566, 2534,
    4100, 5166, 3192, 1973, 4783, 2956, 1827, 5579, 3448, 2131, 2302, 3724, 6026};
const std::uint32_t Reverb::s_reverbLongLengths[s_longLineCount] = {8245, 6548, 6067,  7064, 7637,
                                                                    9618, 8907, 10386, 11224};

namespace {

// Corner scales of the six damping groups: 2^(-g/4) for the high-pass, 2^(-g/5) for the low-pass.
constexpr float s_highPassScales[ReverbKernelState::s_dampingGroups] = {
    1.0f, 0.84090143f, 0.70711356f, 0.59460104f, 0.5f, 0.42045072f};
constexpr float s_lowPassScales[ReverbKernelState::s_dampingGroups] = {1.0f,        0.87054932f, 0.75786287f,
                                                                       0.65976119f, 0.57434958f, 0.5f};
// The modulating sines: 1/golden ratio squared, 1/golden ratio, and 1 Hz.
constexpr float s_oscillatorRates[3] = {0.382f, 0.618f, 1.0f};

ReverbLine lineOf(AlignedFloatBuffer& buffer)
{
    // The record only points into the buffer, which keeps ownership, so it must be taken again
    // whenever the buffer's storage is replaced.
    return ReverbLine{buffer.samples(), buffer.length(), 0, 0};
}

}  // namespace

// Level 0 selects the CPU's own level. Both function pointers are picked from `_level`, and
// members are initialised in declaration order, so `_level` has to stay declared ahead of them.
Reverb::Reverb(GroupParamT* pParent, std::int32_t level)
    : _level(level != 0 ? level : CpuFeatures::get(0).level),
      _pSetup(_level == 1 ? &Reverb::setupSSE : &Reverb::setupAVX),
      _pRender(pickBuild<RenderFn>(_level, &Reverb::renderSSE, &Reverb::renderAVX, &Reverb::renderAVX2)),
      _params(pParent)
{
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(&_state) % 32 == 0);
    resyncSmoothers();
}

Reverb::~Reverb() = default;

void Reverb::setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t)
{
    (this->*_pSetup)(channelCount, sampleRate);
}

void Reverb::setupSSE(std::int32_t channelCount, std::int32_t sampleRate)
{
    setupForLanes(4, channelCount, sampleRate);
}

void Reverb::setupAVX(std::int32_t channelCount, std::int32_t sampleRate)
{
    setupForLanes(8, channelCount, sampleRate);
}

void Reverb::setupForLanes(int lanes, std::int32_t channelCount, std::int32_t sampleRate)
{
    if (channelCount < 0)
        throw std::invalid_argument("Reverb: negative channel count");
    if (sampleRate < 1)
        throw std::invalid_argument("Reverb: sample rate below 1 Hz");
    // The null test makes the first setup allocate whatever value `_channelCount` starts with. The
    // count is stored only after the allocation has succeeded, so after a throw the next call
    // tries again.
    if (channelCount != _channelCount || _state.longLines[0].pSamples == nullptr) {
        allocateLines();
        _channelCount = channelCount;
    }
    if (sampleRate != _sampleRate) {
        computeRateTables(lanes, sampleRate);
        _sampleRate = sampleRate;
    }
    clearRunningState();
    resyncSmoothers();
}

void Reverb::allocateLines()
{
    // Every new array is had before any old one is given up, so a failure leaves the reverb whole.
    AlignedFloatBuffer shortLines[s_shortLineCount];
    AlignedFloatBuffer midLines[s_midLineCount];
    AlignedFloatBuffer longLines[s_longLineCount];
    for (int g = 0; g < s_longLineCount; ++g) {
        for (int i = 4 * g; i < 4 * g + 4; ++i)
            shortLines[i].allocate(s_reverbShortLengths[i]);
        for (int i = 3 * g; i < 3 * g + 3; ++i)
            midLines[i].allocate(s_reverbMidLengths[i]);
        longLines[g].allocate(s_reverbLongLengths[g]);
    }
    for (int i = 0; i < s_shortLineCount; ++i) {
        _shortLines[i] = std::move(shortLines[i]);
        // Taken after the move, from the member that now owns the samples; both positions go back
        // to 0.
        _state.inputLines[i] = lineOf(_shortLines[i]);
    }
    for (int i = 0; i < s_midLineCount; ++i) {
        _midLines[i] = std::move(midLines[i]);
        _state.loopLines[i] = lineOf(_midLines[i]);
    }
    for (int i = 0; i < s_longLineCount; ++i) {
        _longLines[i] = std::move(longLines[i]);
        _state.longLines[i] = lineOf(_longLines[i]);
    }
}

void Reverb::computeRateTables(int lanes, std::int32_t sampleRate)
{
    const float period = 1.0f / static_cast<float>(sampleRate);
    const float radiansPerHz = period * 6.2831855f;
    // Lane k holds the phase advance of k + 1 frames in radians, so one vector serves a whole
    // step. At 48000 Hz the 1 Hz sine gets about 0.000131 in lane 0 and 0.000524 in lane 3. Lanes
    // the build does not use stay 0.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 8; ++k)
            _state.increments[i][k] =
                k < lanes ? radiansPerHz * s_oscillatorRates[i] * static_cast<float>(k + 1) : 0.0f;
    // The scales lower the corners from group to group: the high-pass pair falls from 12 and 640
    // Hz to about 5 and 269 Hz, the low-pass pair from 1560 and 50000 Hz to 780 and 25000 Hz.
    // Multiplying by the period makes each a fraction of the sample rate; the constant entries
    // hold at every rate.
    for (int g = 0; g < ReverbKernelState::s_dampingGroups; ++g) {
        const float h = s_highPassScales[g];
        const float l = s_lowPassScales[g];
        const float highLow = h * 12.0f;
        const float highHigh = h * 640.0f;
        const float lowLow = l * 1560.0f;
        const float lowHigh = l * 50000.0f;
        _state.highPassTable[g][0] = 0.9999f;
        _state.highPassTable[g][1] = expNeg2Pi(highLow * period);
        _state.highPassTable[g][2] = expNeg2Pi(highHigh * period);
        _state.lowPassTable[g][0] = 1.0f - expNeg2Pi(lowLow * period);
        _state.lowPassTable[g][1] = 1.0f - expNeg2Pi(lowHigh * period);
        _state.lowPassTable[g][2] = 1.0f;
    }
}

void Reverb::clearRunningState()
{
    std::fill(std::begin(_state.highPassOut), std::end(_state.highPassOut), 0.0f);
    std::fill(std::begin(_state.lowPassOut), std::end(_state.lowPassOut), 0.0f);
    std::fill(std::begin(_state.previousIn), std::end(_state.previousIn), 0.0f);
}

// Puts the smoothers directly on the parameter values, marked settled, so that nothing glides in
// from an older setting.
void Reverb::resyncSmoothers()
{
    const std::pair<ReverbSmoother*, float> smoothers[] = {{&_state.time, _params.time.getValue()},
                                                           {&_state.tone, _params.tone.getValue()},
                                                           {&_state.level, _params.level.getValue()}};
    for (auto [pSmoother, value] : smoothers)
        *pSmoother = ReverbSmoother{value, value, 1};
}

void Reverb::clearLines()
{
    for (ReverbLine* pLines : {_state.inputLines, _state.longLines, _state.loopLines}) {
        // The arrays have decayed to pointers, so the count is found by comparing addresses. Lines
        // without storage are skipped below, and positions are left alone.
        const int count = pLines == _state.inputLines  ? s_shortLineCount
                          : pLines == _state.longLines ? s_longLineCount
                                                       : s_midLineCount;
        for (int i = 0; i < count; ++i)
            if (pLines[i].pSamples != nullptr)
                std::memset(pLines[i].pSamples, 0, sizeof(float) * pLines[i].length);
    }
}

bool Reverb::isActive() const
{
    // The change flag counts as activity because only a rendered step takes it: without that term
    // a switch-off would never reach `takeControls` and its fade would not start.
    return _params.on.isOn() || _params.on.isDirty() || _state.bFading != 0;
}

ReverbControls Reverb::takeControls()
{
    if (_params.on.testAndClearDirty()) {
        if (_params.on.isOn()) {
            // A switch-on starts from silence: the tail frozen when the reverb went quiet is gone.
            clearLines();
            clearRunningState();
        } else if (_state.bFading == 0) {
            // Switching off lets the output fall to 0 over 1000 frames while the network runs on.
            _state.bFading = 1;
            // The guard above keeps a second switch-off during a fade from throwing the gain back
            // to 1, which would be heard as a jump.
            _state.fadeGain = 1.0f;
            _state.fadeStep = 0.001f;
        }
    }
    // Both flags are taken into locals first; called inside the `||` below, the second could be
    // skipped and stay pending.
    const bool bTimeChanged = _params.time.testAndClearDirty();
    const bool bToneChanged = _params.tone.testAndClearDirty();
    ReverbControls controls{};
    controls.time = _params.time.getValue();
    controls.tone = _params.tone.getValue();
    controls.level = _params.level.getValue();
    // The coefficients stay as they are only while nothing moves: the smoothers have arrived at
    // the values the parameters hold now.
    bool bSettled = true;
    // Level is left out: it travels in `controls.level`, and a change of it alone asks for no new
    // coefficients.
    for (auto [pSmoother, value] :
         {std::pair{&_state.time, controls.time}, std::pair{&_state.tone, controls.tone}}) {
        pSmoother->target = value;
        // The flag is only cleared here, so a smoother that has reached its value but is still
        // marked unsettled gets another update.
        if (pSmoother->current != value)
            pSmoother->bSettled = 0;
        bSettled = bSettled && pSmoother->bSettled != 0;
    }
    controls.bUpdateCoefficients = bTimeChanged || bToneChanged || !bSettled;
    return controls;
}

void Reverb::render(Sends sends, int count)
{
    (this->*_pRender)(sends, count);
}

void Reverb::renderSSE(Sends sends, int count)
{
    // A step may be shorter than the lane count but not longer. `takeControls` consumes the change
    // flags, so it must run once per step.
    SOLVANE_ASSERT(count >= 1 && count <= 4 && _state.longLines[0].pSamples != nullptr);
    const ReverbControls controls = takeControls();
    sse::renderReverb(_state, controls, sends.pLeft, sends.pRight, count);
}

void Reverb::renderAVX(Sends sends, int count)
{
    SOLVANE_ASSERT(count >= 1 && count <= 8 && _state.longLines[0].pSamples != nullptr);
    const ReverbControls controls = takeControls();
    avx::renderReverb(_state, controls, sends.pLeft, sends.pRight, count);
}

void Reverb::renderAVX2(Sends sends, int count)
{
    SOLVANE_ASSERT(count >= 1 && count <= 8 && _state.longLines[0].pSamples != nullptr);
    const ReverbControls controls = takeControls();
    avx2::renderReverb(_state, controls, sends.pLeft, sends.pRight, count);
}

}  // namespace Synth
