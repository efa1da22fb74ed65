#include "synth/envelope/EnvelopeCore.h"

#include "SIMD/FastMath.h"
#include "common/Assert.h"
#include "records/ModProvider.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/voice/Note.h"

#include "render/StartupTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Synth {

namespace {

constexpr float s_per127 = 0.007874016f;        // 1 / 127
constexpr float s_velocityStep = 0.015873017f;  // 1 / 63

// 2^x by the fast form every scaling uses (exactly 1 at 0).
float exp2Fast(float x)
{
    return _mm_cvtss_f32(FastExp2SSE(_mm_set1_ps(x)));
}

// A velocity as the rate scalings read it: 0 for none (255), else (v - 64) / 63.
float velocityTerm(std::uint8_t velocity)
{
    return velocity == Note::s_notReleased ? 0.0f : static_cast<float>(velocity - 64) * s_velocityStep;
}

}  // namespace

EnvelopeCore::EnvelopeCore(std::uint8_t index, EnvelopeGroup& group,
                           const OversamplingFilterCache& rateRecord, ModProvider* pVoice)
    : _index(index), _group(group), _rateRecord(rateRecord), _pVoice(pVoice)
{
    SOLVANE_ASSERT(index <= s_modEnvIndex);
    SOLVANE_ASSERT((pVoice == nullptr) == (index == s_modEnvIndex));
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(_rateLanes) % 32 == 0);
    resetRates();
}

void EnvelopeCore::resetRates()
{
    for (auto& lanes : _rateLanes)
        for (int k = 0; k < 8; ++k)
            lanes[k] = static_cast<float>(k);
}

void EnvelopeCore::startOver()
{
    const std::uint8_t flags = _stage.segment.flags;
    const std::uint8_t curveType = _stage.segment.curveType;
    _stage = StageState{};
    _stage.segment.flags = flags & static_cast<std::uint8_t>(~(s_flagReleasing | s_flagFinished));
    _stage.segment.curveType = curveType;
    _stageNumber = s_firstStage;
}

void EnvelopeCore::reset()
{
    startOver();
    resetRates();
    _kernelValues[0] = 0.0f;
    _kernelValues[1] = 0.0f;
}

float EnvelopeCore::noteOn(const Note& note, bool bRestart)
{
    _releaseRateFactor = 1.0f;
    const float previousScale = _amplitudeScale;
    std::uint8_t flags = _stage.segment.flags & static_cast<std::uint8_t>(~s_flagRetrigger);
    if (note.getStartKind() == Note::StartKind::Retrigger)
        flags |= s_flagRetrigger;
    _stage.segment.flags = flags;
    if (bRestart)
        startOver();
    updateScaling(EnvelopeGroup::s_everything);
    return previousScale;
}

void EnvelopeCore::setReleaseFromVelocity(float velOffRateScale, const Note& note)
{
    const float v = velocityTerm(note.getReleaseVelocity());
    _releaseRateFactor = exp2Fast(-2.0f * v * velOffRateScale);
    updateRateScale();
}

void EnvelopeCore::release(const Note& note)
{
    if (isReleasing())
        return;
    _stageNumber = s_releaseStage;
    _stage.segment.flags |= s_flagReleasing;
    _stage.position = 0.0;
    _stage.curveSteps = 0;
    setReleaseFromVelocity(_group.getValues().velOffRateScale.load(), note);
}

void EnvelopeCore::setNeutral()
{
    _velocityRateFactor = 1.0f;
    _releaseRateFactor = 1.0f;
    _keyRateFactor = 1.0f;
    _rateScale = 1.0f;
    _velocityAmpFactor = 1.0f;
    _keyAmpFactor = 1.0f;
    _amplitudeScale = 1.0f;
}

float EnvelopeCore::keyScalingValue(const KeyScalingGroup::Values& values, int key)
{
    const int b = values.breakpoint.load();
    const bool bLeft = key < b;
    float u =
        static_cast<float>(std::abs(key - b)) * s_per127 * (bLeft ? values.left.load() : values.right.load());
    if ((bLeft ? values.slopeLeft.load() : values.slopeRight.load()) == 1)  // "Exp"
        u = std::fabs(u) * u;
    return u;
}

void EnvelopeCore::updateScaling(std::uint8_t mask)
{
    SOLVANE_ASSERT(_pVoice != nullptr);
    const Note& note = _pVoice->getNote();
    const int key = note.getKey();
    if (key == Note::s_noKey) {
        setNeutral();
        return;
    }
    const EnvelopeGroup::Values& values = _group.getValues();
    if ((mask & EnvelopeGroup::s_velocityRate) != 0)
        _velocityRateFactor =
            exp2Fast(-2.0f * velocityTerm(note.getVelocity()) * values.velOnRateScale.load());
    if ((mask & EnvelopeGroup::s_keyRate) != 0)
        _keyRateFactor = exp2Fast(-3.0f * keyScalingValue(_group.getKeyRateScale().getValues(), key));
    updateRateScale();
    if ((mask & EnvelopeGroup::s_velocityAmp) != 0)
        _velocityAmpFactor = _pVoice->getVelocityScale(_index);
    if ((mask & EnvelopeGroup::s_keyAmp) != 0)
        _keyAmpFactor = exp2Fast(36.0f * keyScalingValue(_group.getKeyAmpScale().getValues(), key));
    _amplitudeScale = note.getUnisonSpread() * _keyAmpFactor * _velocityAmpFactor;
}

float EnvelopeCore::curve(float x, float from, float to, float floor) const
{
    from = from > floor ? from : floor;
    to = to > floor ? to : floor;
    if (to == from)
        return 0.0f;
    const int i = 2 * _stage.segment.curveType + (from > to ? 1 : 0);
    SOLVANE_ASSERT(i >= 0 && i < 2 * EnvelopeSegment::s_curveCount);
    const float k = EnvelopeSegment::s_curveRate[i];
    return (exp2Fast(k * (x - from) / (to - from)) - 1.0f) * EnvelopeSegment::s_curveExpRecip[i];
}

std::int32_t EnvelopeCore::countCurveSteps() const
{
    const StageState& st = _stage;
    if (_stageNumber == s_firstStage || _stageNumber == s_sustainStage || _stageNumber >= s_endStage ||
        st.fadeLeft > 0 || st.segment.levelDelta == 0.0f || !(st.position > 0.0) || !(st.step > 0.0))
        return 0;
    // Steps of the whole count keep the progress below 1 - 1e-6 - step: far more room than the
    // rounding of adding the step that many times (below 2^-53 of each sum) could use.
    const double steps = (1.0 - 1e-6 - st.position) / st.step - 1.0;
    return steps >= 1.0 ? static_cast<std::int32_t>(std::min(steps, 1e9)) : 0;
}

float EnvelopeCore::curveValue(float x, float from, float to) const
{
    return curve(x, from, to, s_curveFloor);
}

float EnvelopeCore::curveValueFine(float x, float from, float to) const
{
    return curve(x, from, to, s_curveFloorFine);
}

namespace {

// How much longer a de-click fade is at each oversampling factor, as a power of two.
constexpr int s_fadeOffset[5] = {0, 0, 1, 1, 2};

int fadeOffset(int factor)
{
    return s_fadeOffset[std::clamp(factor, 1, 4)];
}

// A frame count rounded to the nearest multiple of `lanes`; a remainder of half the lanes goes
// down.
std::int32_t roundToLanes(std::int32_t n, int lanes)
{
    const std::int32_t r = n % lanes;
    return r <= lanes / 2 ? n - r : n + lanes - r;
}

}  // namespace

void EnvelopeCore::armFade(int exponent)
{
    const int n =
        std::clamp(exponent, StartupTables::s_smoothStepMinLog2, StartupTables::s_smoothStepMaxLog2);
    _stage.fadeExponent = static_cast<std::int16_t>(n);
    _stage.fadeLeft = static_cast<std::int16_t>(1 << n);
    _stage.fadeStart = _kernelValues[1];
    _stage.fadeSlope = _kernelValues[1] - _kernelValues[0];
}

void EnvelopeCore::resetRatesIfModulated()
{
    if (_rateLanes[0][1] != 1.0f || _rateLanes[1][1] != 1.0f)
        resetRates();
}

void EnvelopeCore::refreshRates(int level, ModProvider* pRateSource)
{
    const int source = _group.getRateModRouteSource();
    if (source < 0 || pRateSource == nullptr) {
        resetRatesIfModulated();
        return;
    }
    alignas(32) float value[8];
    if (level == 1)
        pRateSource->getSourceValueSSE(source, 0, false, value);
    else if (level == 2)
        pRateSource->getSourceValueAVX(source, 0, false, value);
    else
        pRateSource->getSourceValueAVX2(source, 0, false, value);
    const EnvelopeGroup::Values& values = _group.getValues();
    const float ra = value[0] * values.rateModAmtAttacks.load();
    const float rd = value[0] * values.rateModAmtDecays.load();
    if (ra == 0.0f && rd == 0.0f) {
        resetRatesIfModulated();
        return;
    }
    const float attack = exp2Fast(2.0f * ra);
    const float decay = exp2Fast(2.0f * rd);
    for (int k = 0; k < 8; ++k) {
        _rateLanes[0][k] = attack * static_cast<float>(k);
        _rateLanes[1][k] = decay * static_cast<float>(k);
    }
}

void EnvelopeCore::applyRate()
{
    const bool bFalling = (_stage.segment.flags & EnvelopeSegment::s_flagShrinking) != 0;
    const double m = _rateLanes[bFalling ? 1 : 0][1];
    _stage.step = m * _stage.baseStep;
    _stage.curveStep = m * _stage.curveBaseStep;
}

void EnvelopeCore::resumeAttack(float level)
{
    // A retriggered "Log" attack from a level between the release level and the attack level
    // goes on along the attack's own curve from where that curve passes the level, so that
    // neither its shape nor its length changes and nothing jumps.
    const EnvelopeGroup::Values& values = _group.getValues();
    float from = values.releaseLevel.load();
    float to = values.attackLevel.load();
    if (level == to)
        return;
    const bool bBetween = to >= from ? (from <= level && level <= to) : (to <= level && level <= from);
    if (!bBetween)
        return;
    if (!isModEnv()) {
        _stage.segment.startLevel = from;
        _stage.position = curveValueFine(level, from, to);
        return;
    }
    // The modulation envelope's curve from the release level is one part only when both levels
    // lie on one side of zero; one crossing zero starts plainly from the present level.
    if (from * to < 0.0f)
        return;
    if (from <= 0.0f && to <= 0.0f) {
        from = -from;
        to = -to;
        level = -level;
    }
    _stage.segment.startLevel = values.releaseLevel.load();
    _stage.position = curveValue(level, from, to);
}

void EnvelopeCore::enterPart(int part, int lanes)
{
    StageState& st = _stage;
    EnvelopeSegment& seg = st.segment;
    const float start = part == 0 ? seg.startLevel : st.partStart2;
    const float end = st.partEnd[part];
    seg.startLevel = start;
    seg.levelDelta = end - start;
    seg.log2Ratio = st.partLog2[part];
    seg.flags = static_cast<std::uint8_t>(seg.flags & ~EnvelopeSegment::s_flagFalling);
    if (std::fabs(start) > std::fabs(end))
        seg.flags |= EnvelopeSegment::s_flagFalling;
    st.curvePosition = 0.0;
    if (st.partFrames[part] > 0) {
        st.frameStep = 1.0f / static_cast<float>(st.partFrames[part]);
        st.curveBaseStep = static_cast<double>(lanes) / st.partFrames[part];
    }
}

void EnvelopeCore::setupModEnvCurve(float target, std::int32_t frames, int lanes)
{
    StageState& st = _stage;
    EnvelopeSegment& seg = st.segment;
    float start = seg.startLevel;
    st.bTwoPart = 0;
    st.bInPart2 = 0;
    if (std::fabs(start) < s_curveFloor)
        start = target < 0.0f ? -s_curveFloor : s_curveFloor;
    seg.startLevel = start;
    const bool bSameSide = (start >= 0.0f && target >= 0.0f) || (start <= 0.0f && target <= 0.0f);
    if (bSameSide) {
        if (std::fabs(target) < s_curveFloor)
            target = start > 0.0f ? s_curveFloor : -s_curveFloor;
        st.partEnd[0] = target;
        st.partLog2[0] = std::log2(target / start);
        st.partFrames[0] = frames;
    } else {
        // Through zero in two exponential spans: toward 2^-10 on the start's side, then from
        // 2^-10 on the target's side; the frames split by the spans' octaves.
        const float end1 = start > 0.0f ? s_curveFloor : -s_curveFloor;
        const float start2 = -end1;
        const float l1 = std::log2(end1 / start);
        const float l2 = std::log2(target / start2);
        const float octaves = std::fabs(l1) + std::fabs(l2);
        // From 2^-10 straight to -2^-10 neither span has an octave to run: the crossing falls in
        // the middle, as it does for spans of equal length.
        const float share = octaves > 0.0f ? std::fabs(l1) / octaves : 0.5f;
        const auto f1 = roundToLanes(static_cast<std::int32_t>(std::floor(share * frames + 0.5f)), lanes);
        st.bTwoPart = 1;
        st.partEnd[0] = end1;
        st.partEnd[1] = target;
        st.partStart2 = start2;
        st.partLog2[0] = l1;
        st.partLog2[1] = l2;
        st.partFrames[0] = f1;
        st.partFrames[1] = frames - f1;
    }
    seg.flags = static_cast<std::uint8_t>(seg.flags & ~EnvelopeSegment::s_flagShrinking);
    if (std::fabs(start) > std::fabs(target))
        seg.flags |= EnvelopeSegment::s_flagShrinking;
    // A part of no frames is skipped: the segment begins in part 2.
    const int part = st.bTwoPart != 0 && st.partFrames[0] == 0 ? 1 : 0;
    st.bInPart2 = static_cast<std::uint8_t>(part);
    const double resumed = st.position;  // a resumed attack starts on its curve where it was
    enterPart(part, lanes);
    if (st.bTwoPart == 0 && resumed > 0.0) {
        st.curvePosition = resumed;
        st.frameStep = static_cast<float>((1.0 - resumed) / frames);
        st.curveBaseStep = lanes * ((1.0 - resumed) / frames);
    }
}

void EnvelopeCore::startSegment(int lanes)
{
    const EnvelopeGroup::Values& values = _group.getValues();
    StageState& st = _stage;
    EnvelopeSegment& seg = st.segment;
    const bool bModEnv = isModEnv();
    const float last = _kernelValues[1];
    float seconds = 0.0f;
    float target = 0.0f;
    switch (_stageNumber) {
    case s_firstStage:
        seconds = _group.delayTime.getSeconds();
        break;
    case s_attackStage:
        seg.curveType = values.attackSlope.load();
        target = values.attackLevel.load();
        seconds = _group.attackTime.getSeconds();
        if ((seg.flags & s_flagRetrigger) != 0) {
            seg.flags &= static_cast<std::uint8_t>(~s_flagRetrigger);
            seg.startLevel = last;
            constexpr int lin = static_cast<int>(EnvelopeSegment::Curve::Lin);
            if (seg.curveType <= lin) {
                armFade(6 - seg.curveType + fadeOffset(_rateRecord.getFactor()));
                if (seg.curveType < lin)
                    resumeAttack(last);
            } else {
                st.fadeLeft = 0;
            }
        } else {
            seg.startLevel = values.releaseLevel.load();
        }
        break;
    case s_decay1Stage:
        seg.curveType = values.decay1Slope.load();
        seg.startLevel = values.attackLevel.load();
        target = values.decay1Level.load();
        seconds = _group.decay1Time.getSeconds();
        break;
    case s_decay2Stage:
        seg.curveType = values.decay2Slope.load();
        seg.startLevel = values.decay1Level.load();
        target = values.sustainLevel.load();
        seconds = _group.decay2Time.getSeconds();
        break;
    default: {
        SOLVANE_ASSERT(_stageNumber == s_releaseStage);
        // Released, the segment leaves from where the output is; run as part of a loop while
        // the key is held, it leaves from the sustain level.
        const bool bLoopedRelease =
            !isReleasing() && values.looping.load() != 0 && values.loopEnd.load() == EnvelopeGroup::End;
        seg.curveType = values.releaseSlope.load();
        seg.startLevel = bLoopedRelease ? values.sustainLevel.load() : last;
        target = values.releaseLevel.load();
        seconds = _group.releaseTime.getSeconds(seg.startLevel);
        break;
    }
    }

    // The length in frames, a whole number of steps, with the rounding carried on.
    const float exact = seconds * _rateRecord.getOversampledRate() * _rateScale + st.carry;
    auto frames = static_cast<std::int32_t>(std::floor(exact + 0.5f));
    if (_stageNumber != s_firstStage && frames < s_minStageFrames) {
        frames = s_minStageFrames;
        // A stage stretched to the minimum takes its excess from the next one, but never more
        // than one minimum's worth: stages that are all too short (a tight loop of them) would
        // otherwise pile up a debt that wipes out every later stage's length.
        st.carry =
            std::max(exact - static_cast<float>(s_minStageFrames), -static_cast<float>(s_minStageFrames));
    } else {
        frames = frames > 0 ? roundToLanes(frames, lanes) : 0;
        if (frames <= 0) {
            st.carry = std::max(exact, -static_cast<float>(s_minStageFrames));
            st.position = 1.0;
            return;
        }
        st.carry = exact - static_cast<float>(frames);
    }

    // A one-stage loop shorter than the fade running into it cuts the fade to fit the stage;
    // the window tables start at 2^3 frames, so no fade is cut shorter.
    if (st.fadeLeft > frames && values.looping.load() != 0 &&
        values.loopEnd.load() - values.loopStart.load() == 1) {
        const int n = frames < 2 ? 0 : static_cast<int>(ilog2(static_cast<std::uint32_t>(frames / 2))) + 1;
        const int e = std::max(n, StartupTables::s_smoothStepMinLog2);
        if ((1 << e) < st.fadeLeft) {
            st.fadeExponent = static_cast<std::int16_t>(e);
            st.fadeLeft = static_cast<std::int16_t>(1 << e);
        }
    }

    const double i = (1.0 - st.position) / frames;
    st.baseStep = lanes * i;
    if (_stageNumber != s_firstStage) {
        if (bModEnv) {
            setupModEnvCurve(target, frames, lanes);
        } else {
            st.frameStep = static_cast<float>(i);
            seg.setSegmentTarget(target);
        }
    } else if (!bModEnv) {
        st.frameStep = static_cast<float>(i);
    }
    st.position += i;
    applyRate();
}

EnvelopeCore::StepKind EnvelopeCore::settleStage(int lanes, bool bTick, int level, ModProvider* pRateSource,
                                                 float& holdLevel)
{
    const EnvelopeGroup::Values& values = _group.getValues();
    StageState& st = _stage;
    const bool bModEnv = isModEnv();
    // A loop whose stages all pass without a frame would jump back forever within this call: at
    // the second jump without output the loop is left as if it were off.
    bool bJumped = false;
    for (;;) {
        if (_stageNumber == s_sustainStage) {
            holdLevel = values.sustainLevel.load();
            return StepKind::Hold;
        }
        if (_stageNumber >= s_endStage) {
            holdLevel = values.releaseLevel.load();
            if (holdLevel == 0.0f)
                st.segment.flags |= s_flagFinished;
            return StepKind::Hold;
        }
        if (st.position == 0.0)
            startSegment(lanes);
        if (st.position < 1.0)
            break;

        st.position = 0.0;
        const bool bLoop = values.looping.load() != 0 && !isReleasing();
        if (bLoop && _stageNumber == values.loopEnd.load() && !bJumped) {
            bJumped = true;
            if (values.loopStart.load() <= EnvelopeGroup::Decay1)
                _stageNumber = static_cast<std::uint8_t>(values.loopStart.load() + 1);
            // The fade's length grows with the jump it hides.
            const float reference = _stageNumber == s_firstStage    ? 0.0f
                                    : _stageNumber == s_attackStage ? values.attackLevel.load()
                                    : _stageNumber == s_decay1Stage ? values.decay1Level.load()
                                                                    : values.sustainLevel.load();
            const float jump = std::fabs(reference - _kernelValues[1]);
            const int grow =
                bModEnv ? static_cast<int>(10.0f * jump) : static_cast<int>(std::floor(16.0f * jump));
            armFade(fadeOffset(_rateRecord.getFactor()) + grow);
        } else if (bLoop && _stageNumber == s_decay2Stage && values.loopEnd.load() == EnvelopeGroup::End) {
            _stageNumber = s_releaseStage;  // the loop runs through the release, not the sustain
        } else {
            if (_stageNumber == s_releaseStage)
                st.segment.flags |= s_flagReleasing;
            ++_stageNumber;
        }
    }

    if (bTick) {
        refreshRates(level, pRateSource);
        applyRate();
    }
    if (_stageNumber == s_firstStage)
        return StepKind::Zero;
    if (bModEnv && st.bTwoPart != 0 && st.bInPart2 == 0 && st.curvePosition >= 1.0 - 1e-9) {
        st.bInPart2 = 1;
        enterPart(1, lanes);
        applyRate();
    }
    return StepKind::Curve;
}

}  // namespace Synth
