/*
 * Holds one envelope's times, levels, slopes, loop and scaling, either for an operator, which has
 * an EnvelopeOwner, or for the modulation envelope, whose owner is null. Changes of velocity and
 * key scaling raise flags through the listener, while changes of the rate modulation are turned
 * into source uses for the engine part. The copy methods match parameters of two operator
 * envelopes by their position in the list, so the order in ownList matters. randomiseAll draws the
 * loop last, because a carrier's loop is chosen from the levels just drawn.
 */
#include "synth/params/groups/EnvelopeGroup.h"

#include "DSP/SegmentTime.h"
#include "Effects/TimeDefs.h"
#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <algorithm>
#include <cmath>

namespace Synth {

namespace {

const char* const s_timeModes[2] = {"Time", "Sync"};
const char* const s_stages[7] = {"Start", "Delay", "Attack", "Decay 1", "Decay 2", "Sust", "End"};

FloatParamSpec amountSpec(float init)
{
    return FloatParamSpec{init, -1.0f, 1.0f, 1.0f, 100, -100, &ValueText::percent};
}

}  // namespace

EnvelopeGroup::EnvelopeGroup(GroupParamT* pParent, int opIndex, const std::string& name,
                             EnvelopeOwner* pOwner, ParameterFloatPos* pTempo, PartEngineAccess* pEngine)
    : EnvelopeGroup(pParent, opIndex, name, pOwner, pTempo, pEngine, {})
{
    SOLVANE_ASSERT(opIndex >= 0 && opIndex < s_modEnvIndex);
}

EnvelopeGroup::EnvelopeGroup(GroupParamT* pParent, ParameterFloatPos* pTempo, PartEngineAccess* pEngine,
                             std::vector<ParameterBase*> extra)
    : EnvelopeGroup(pParent, s_modEnvIndex, "ModEnv", nullptr, pTempo, pEngine, std::move(extra))
{}

// The other two constructors end here, and the index picks the defaults. The modulation envelope
// starts looping, with attack, decay 1 and sustain levels at 1 and no velocity scaling. An
// operator starts without looping, with levels 1, 0.9 and 0.8 and velocity amounts of 0.1 for the
// note-on rate and 0.9 for the amplitude.
EnvelopeGroup::EnvelopeGroup(GroupParamT* pParent, int index, const std::string& name, EnvelopeOwner* pOwner,
                             ParameterFloatPos* pTempo, PartEngineAccess* pEngine,
                             std::vector<ParameterBase*> extra)
    : GroupParamT(pParent, name, ownList(std::move(extra))), _pEngine(pEngine), _pOwner(pOwner),
      _index(static_cast<std::uint8_t>(index)), timeMode(this, "Time Mode", ChoiceParamSpec{0, s_timeModes},
                                                         BoundValueT<std::uint8_t>::Arg{&_values.timeMode}),
      delayTime(this, "Delay Time", timeMode, pTempo, 0.0f),
      attackTime(this, "Attack Time", timeMode, pTempo, 0.05f),
      attackLevel(this, "Attack Level", index == s_modEnvIndex, 1.0f, {&_values.attackLevel}),
      decay1Time(this, "Decay 1 Time", timeMode, pTempo, 0.4f),
      decay1Level(this, "Decay 1 Level", index == s_modEnvIndex, index == s_modEnvIndex ? 1.0f : 0.9f,
                  {&_values.decay1Level}),
      decay2Time(this, "Decay 2 Time", timeMode, pTempo, 0.4f),
      sustainLevel(this, "Sustain Level", index == s_modEnvIndex, index == s_modEnvIndex ? 1.0f : 0.8f,
                   {&_values.sustainLevel}),
      releaseTime(this, timeMode, pTempo, 0.5f, *this),
      releaseLevel(this, "Release Level", index == s_modEnvIndex, 0.0f, {&_values.releaseLevel}),
      attackSlope(1, this, "Attack Slope", 0, BoundValueT<std::uint8_t>::Arg{&_values.attackSlope}),
      decay1Slope(1, this, "Decay 1 Slope", 8, BoundValueT<std::uint8_t>::Arg{&_values.decay1Slope}),
      decay2Slope(1, this, "Decay 2 Slope", 8, BoundValueT<std::uint8_t>::Arg{&_values.decay2Slope}),
      releaseSlope(1, this, "Release Slope", 8, BoundValueT<std::uint8_t>::Arg{&_values.releaseSlope}),
      loopStart(this, "Loop Start Stage", ChoiceParamSpec{Start, s_stages}, {&_values.loopStart}),
      loopEnd(this, "Loop End Stage", ChoiceParamSpec{End, s_stages}, {&_values.loopEnd}),
      looping(this, "Looping", ChoiceParamSpec{index == s_modEnvIndex ? 1 : 0, nullptr}, {&_values.looping}),
      velOnRateScale(this, "Vel On Rate Scale", amountSpec(index == s_modEnvIndex ? 0.0f : 0.1f),
                     {&_values.velOnRateScale}),
      velOffRateScale(this, "Vel Off Rate Scale", amountSpec(0.0f), {&_values.velOffRateScale}),
      velAmpScale(this, "Vel Amp Scale", amountSpec(index == s_modEnvIndex ? 0.0f : 0.9f),
                  {&_values.velAmpScale}),
      rateModSrc(this, {&_values.rateModSrc, this}),
      rateModAmtAttacks(this, "Rate Mod Amt Attacks", amountSpec(0.0f), {&_values.rateModAmtAttacks, this}),
      rateModAmtDecays(this, "Rate Mod Amt Decays", amountSpec(0.0f), {&_values.rateModAmtDecays, this}),
      _keyRate(this, name, KeyScalingGroup::Kind::Rate, index == s_modEnvIndex),
      _keyAmp(this, name, KeyScalingGroup::Kind::Amp, index == s_modEnvIndex)
{
    addGroup(&_keyRate);
    addGroup(&_keyAmp);
    // These parameters report to onParamChanged. The list is kept so that the destructor takes the
    // listener off the same ones.
    for (ParameterBase* p :
         {static_cast<ParameterBase*>(&velAmpScale), static_cast<ParameterBase*>(&velOnRateScale)})
        _watched.push_back(p);
    for (KeyScalingGroup* g : {&_keyRate, &_keyAmp})
        for (ParameterBase* p : g->getParams())
            _watched.push_back(p);
    for (ParameterBase* p : _watched)
        p->addListener(this);
}

EnvelopeGroup::~EnvelopeGroup()
{
    for (ParameterBase* p : _watched)
        p->removeListener(this);
}

// Runs as an argument of the base constructor, before the parameters are built, so it may take
// their addresses but not read them. The order is a contract: copyCoreFrom addresses rows by
// number, and a row inserted in the middle would shift them.
std::vector<ParameterBase*> EnvelopeGroup::ownList(std::vector<ParameterBase*> extra)
{
    std::vector<ParameterBase*> list = {
        &timeMode,        &delayTime,    &attackTime,  &attackLevel,       &decay1Time,      &decay1Level,
        &decay2Time,      &sustainLevel, &releaseTime, &releaseLevel,      &attackSlope,     &decay1Slope,
        &decay2Slope,     &releaseSlope, &loopStart,   &loopEnd,           &looping,         &velOnRateScale,
        &velOffRateScale, &velAmpScale,  &rateModSrc,  &rateModAmtAttacks, &rateModAmtDecays};
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

ParamBlock* EnvelopeGroup::getBlock(std::uint16_t blockIndex)
{
    // Block 1 is the four slopes, which are constructed with that index. Block 0 is the group
    // itself, except in the modulation envelope, where it is the amplitude scaling block.
    if (blockIndex == 1)
        return &_slopeBlock;
    if (blockIndex == 0 && isModEnv())
        return getAmpScalingBlock();
    return this;
}

void EnvelopeGroup::onParamChanged(ParameterBase* pParam, const ParamChangeContext*)
{
    if (pParam == &velAmpScale)
        raise(s_velocityAmp);
    else if (pParam == &velOnRateScale)
        raise(s_velocityRate);
    else if (pParam->getOwner() == &_keyRate)
        raise(s_keyRate);
    else if (pParam->getOwner() == &_keyAmp)
        raise(s_keyAmp);
    else
        raise(s_everything);  // the modulation envelope's "Voice Mode"
}

// Both amounts share one source, which is in use while either of them differs from 0. With decays
// at 0, moving attacks from 0 to 0.3 begins the use; decays then going to 0.2 changes nothing; the
// use ends when the last of the two returns to 0.
void EnvelopeGroup::rateModChanged(ParameterBase* pParam)
{
    auto use = [this](bool bBegin, int source) {
        if (PartEngineAccess::isCounted(source))
            _pEngine->changeSourceUse(bBegin, source, 0);
    };
    auto add = [this](int source) {
        // There is a single route slot and an occupied one is kept, so a source change has to
        // remove the old source before adding the new one.
        if (_routeCount == 0) {
            _routeSource = static_cast<std::uint8_t>(source);
            _routeCount = 1;
        }
    };
    auto remove = [this](int source) {
        if (_routeCount != 0 && _routeSource == source) {
            _routeSource = 255;
            _routeCount = 0;
        }
    };
    if (pParam == &rateModSrc) {
        if (_values.rateModAmtAttacks.load() == 0.0f && _values.rateModAmtDecays.load() == 0.0f)
            return;
        const int previous = rateModSrc.getPrevValue();
        const int source = rateModSrc.getValue();
        if (previous != -1) {
            use(false, previous);
            remove(previous);
        }
        if (source != -1) {
            use(true, source);
            add(source);
        }
        return;
    }
    const int source = rateModSrc.getValue();
    if (source == -1)
        return;
    const auto& amount = *static_cast<BoundFloatPosNeg*>(pParam);
    const float other =
        pParam == &rateModAmtAttacks ? _values.rateModAmtDecays.load() : _values.rateModAmtAttacks.load();
    const bool bWas = amount.getPrevValue() != 0.0f || other != 0.0f;
    const bool bNow = amount.getValue() != 0.0f || other != 0.0f;
    if (bWas == bNow)
        return;
    use(bNow, source);
    if (bNow)
        add(source);
    else
        remove(source);
}

const LevelDbParam* EnvelopeGroup::getTimeScaleParam() const
{
    return _pOwner != nullptr ? &_pOwner->getAmplitudeParam() : nullptr;
}

float EnvelopeGroup::releaseSegmentSeconds(float fromLevel, float rate) const
{
    const float target = _values.releaseLevel.load();
    if (const LevelDbParam* pAmp = getTimeScaleParam())
        return ampSegmentTimeFromRate(fromLevel, target, rate, pAmp->getValue());
    return segmentTimeFromRate(fromLevel, target, rate);
}

float EnvelopeGroup::releaseTextLevel() const
{
    if (isModEnv())
        return _values.sustainLevel.load();
    return std::max({_values.attackLevel.load(), _values.decay1Level.load(), _values.sustainLevel.load()});
}

bool EnvelopeGroup::isPartFlagSet() const
{
    return _pOwner == nullptr || _pOwner->isPartFlagSet();
}

// Operator envelopes share one parameter layout, so a parameter's position here finds its
// counterpart there. Decay 2 is paired with the sustain level, the level it leads to. Delay has no
// level, hence the null; Start and Sustain have neither time nor level and copy nothing. The
// modulation envelope has no owner and returns at once.
void EnvelopeGroup::copyStageToOthers(int stage, const ParamChangeContext* pContext)
{
    if (_pOwner == nullptr)
        return;
    std::vector<std::pair<ParameterBase*, ParameterBase*>> rows;  // (time, level) of the stage
    switch (stage) {
    case Delay:
        rows = {{&delayTime, nullptr}};
        break;
    case Attack:
        rows = {{&attackTime, &attackLevel}};
        break;
    case Decay1:
        rows = {{&decay1Time, &decay1Level}};
        break;
    case Decay2:
        rows = {{&decay2Time, &sustainLevel}};
        break;
    case End:
        rows = {{&releaseTime, &releaseLevel}};
        break;
    default:
        return;
    }
    const auto& mine = getParams();
    auto position = [&mine](ParameterBase* p) {
        return static_cast<std::size_t>(std::find(mine.begin(), mine.end(), p) - mine.begin());
    };
    for (int op = 0; op < s_modEnvIndex; ++op) {
        EnvelopeGroup* pOther = _pOwner->getOperatorEnvelope(op);
        if (pOther == nullptr || pOther == this)
            continue;
        for (const auto& [pTime, pLevel] : rows)
            for (ParameterBase* p : {pTime, pLevel})
                if (p != nullptr)
                    pOther->getParams()[position(p)]->setNormalised(p->getNormValue(), pContext);
    }
}

void EnvelopeGroup::copyFrom(int opIndex, const ParamChangeContext* pContext)
{
    EnvelopeGroup* pSource = _pOwner != nullptr ? _pOwner->getOperatorEnvelope(opIndex) : nullptr;
    if (pSource == nullptr || pSource == this)
        return;
    const auto& mine = getParams();
    const auto& theirs = pSource->getParams();
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
        mine[i]->setNormalised(theirs[i]->getNormValue(), pContext);
    // Key scaling parameters belong to child groups and are not in getParams, so the loop above
    // does not reach them.
    _keyAmp.copyFrom(pSource->_keyAmp, pContext);
    _keyRate.copyFrom(pSource->_keyRate, pContext);
}

void EnvelopeGroup::copyCoreFrom(int opIndex, const ParamChangeContext* pContext)
{
    EnvelopeGroup* pSource = _pOwner != nullptr ? _pOwner->getOperatorEnvelope(opIndex) : nullptr;
    if (pSource == nullptr || pSource == this)
        return;
    const auto& mine = getParams();
    const auto& theirs = pSource->getParams();
    auto copyRows = [&](std::size_t first, std::size_t last) {  // rows numbered from 1
        for (std::size_t row = first; row <= last; ++row)
            mine[row - 1]->setNormalised(theirs[row - 1]->getNormValue(), pContext);
    };
    // Row 1 is the time mode, rows 2 to 10 are the times and levels, 11 to 14 the slopes and 15 to
    // 17 the loop. Velocity scaling and rate modulation in rows 18 to 23 keep their values, as do
    // the key scaling groups.
    copyRows(2, 10);
    copyRows(1, 1);
    copyRows(11, 14);
    copyRows(15, 17);
}

// A stage stands for the point where its segment ends, so the start stage's own segment is not
// counted. A loop from Attack to Decay 2 adds the decay 1 and decay 2 times; one from Sustain to
// End adds just the release, measured from the sustain level.
float EnvelopeGroup::getLoopSeconds() const
{
    const int s = _values.loopStart.load();
    const int e = _values.loopEnd.load();
    float t = 0.0f;
    if (s == Start)
        t += delayTime.getSeconds();
    if (s < Attack && e > Delay)
        t += attackTime.getSeconds();
    if (s < Decay1 && e > Attack)
        t += decay1Time.getSeconds();
    if (s < Decay2 && e > Decay1)
        t += decay2Time.getSeconds();
    if (e == End)
        t += releaseTime.getSeconds(_values.sustainLevel.load());
    return t;
}

std::string EnvelopeGroup::getLoopTimeText() const
{
    const float t = getLoopSeconds();
    if (_values.timeMode.load() == 1)
        return TimeDefs::lengthText(t, delayTime.getTempo());
    return EnvTimeParam::secondsText(t);
}

// Finds how far positive key scaling may go on one side before the operator's headroom is used up,
// at most 1. For amp 0.25, y is 2 / 36 = 0.056; right of breakpoint 63 lie 64 keys, a factor of
// 0.504, so the result is about 0.11. With the exponential curve y becomes 0.236 and the result
// about 0.47.
float EnvelopeGroup::maxKeyAmpScale(bool bRightSide, int breakpoint, bool bExpCurve, float amp)
{
    float y = std::log2(1.0f / std::max(amp, 1.0f / 65536.0f)) / 36.0f;
    // An amp above 1 makes y negative and its square root NaN; the negated comparison below
    // catches both.
    if (bExpCurve)
        y = std::sqrt(y);
    // An operator at full level has no headroom; a breakpoint at the end of the keyboard leaves
    // that side no keys to boost, which must not divide 0 by 0.
    if (!(y > 0.0f))
        return 0.0f;
    const float keys = bRightSide ? static_cast<float>(127 - breakpoint) : static_cast<float>(breakpoint);
    if (keys <= 0.0f)
        return 1.0f;
    return std::min(y / (keys * 0.007874016f), 1.0f);
}

bool EnvelopeGroup::isModulatorOperator() const
{
    return _pOwner != nullptr && !_pOwner->getRole().isCarrier();
}

bool EnvelopeGroup::isFirstCarrier() const
{
    if (_pOwner == nullptr)
        return false;
    const OperatorRole& role = _pOwner->getRole();
    const AlgID algorithm = role.algorithm();
    if (algorithm.algorithm < 0)
        return role.index() == 0;
    // The lowest operator at depth 0 counts as the first carrier. A negative algorithm is settled
    // above without reading the depths, in favour of operator 0.
    const std::uint8_t* depths = algorithm.getOperatorDepths();
    for (int op = 0; op < AlgID::s_operatorCount; ++op)
        if (depths[op] == 0)
            return op == role.index();
    return false;
}

void EnvelopeGroup::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    randomiseParams(source, pContext);
    randomiseShape(source, pContext);
    randomiseLoop(source, pContext);
}

void EnvelopeGroup::randomiseParams(RandomSource& source, const ParamChangeContext* pContext)
{
    for (ParameterBase* p :
         {static_cast<ParameterBase*>(&timeMode), static_cast<ParameterBase*>(&attackSlope),
          static_cast<ParameterBase*>(&decay1Slope), static_cast<ParameterBase*>(&decay2Slope),
          static_cast<ParameterBase*>(&releaseSlope), static_cast<ParameterBase*>(&velOnRateScale),
          static_cast<ParameterBase*>(&velOffRateScale), static_cast<ParameterBase*>(&velAmpScale),
          static_cast<ParameterBase*>(&rateModSrc)})
        p->randomise(source, pContext);
    // Amounts are drawn only for a chosen source; if both come out as 0 the source is reset, so
    // none is left selected without effect.
    if (rateModSrc.getValue() != -1) {
        rateModAmtAttacks.randomise(source, pContext);
        rateModAmtDecays.randomise(source, pContext);
        if (rateModAmtAttacks.getValue() == 0.0f && rateModAmtDecays.getValue() == 0.0f)
            rateModSrc.resetToZero(pContext);
    }
    _keyRate.randomiseAll(source, pContext);
    // Positive key scaling could push a carrier above full level, so a carrier takes the limited
    // path; modulators and the modulation envelope draw freely.
    if (_pOwner == nullptr || isModulatorOperator())
        _keyAmp.randomiseAll(source, pContext);
    else
        randomiseKeyAmpOfCarrier(source, pContext);
}

void EnvelopeGroup::randomiseKeyAmpOfCarrier(RandomSource& source, const ParamChangeContext* pContext)
{
    // Breakpoint and slopes come first, because maxKeyAmpScale below depends on their new values.
    _keyAmp.breakpoint.randomise(source, pContext);
    _keyAmp.slopeLeft.randomise(source, pContext);
    _keyAmp.slopeRight.randomise(source, pContext);
    const float a = source.takeAmount();
    const float amp = _pOwner->getAmplitudeParam().getValue();
    for (const bool bRight : {false, true}) {
        if (!source.shouldRandomise())
            continue;
        // Spreads the draw over plus or minus a squared, so 0.25 either way for an amount of 0.5.
        // Negative values need no headroom, so just positive ones are limited.
        float c = (source.draw() * 2.0f - 1.0f) * a * a;
        if (c > 0.0f) {
            const bool bExp = (bRight ? _keyAmp.slopeRight : _keyAmp.slopeLeft).getValue() != 0;
            c = std::min(c, maxKeyAmpScale(bRight, _keyAmp.breakpoint.getValue(), bExp, amp));
        }
        (bRight ? _keyAmp.right : _keyAmp.left).setValue(std::clamp(c, -1.0f, 1.0f), pContext);
        ++source.count;
    }
}

void EnvelopeGroup::randomiseShape(RandomSource& source, const ParamChangeContext* pContext)
{
    // The first carrier keeps its delay. The others, the modulation envelope among them, draw one
    // with probability and amount cut to 30 percent: 0.5 becomes 0.15.
    if (!isFirstCarrier()) {
        source.probabilityOverride = std::clamp(source.takeProbability() * 0.3f, 0.0f, 1.0f);
        source.amountOverride = std::clamp(source.takeAmount() * 0.3f, 0.0f, 1.0f);
        source.shapeMode = RandomSource::Shape::FoldedNormalSquared;
        delayTime.randomise(source, pContext);
        // Shaping meant for a delay that was locked must not reach the next parameter.
        source.probabilityOverride = -1.0f;
        source.amountOverride = -1.0f;
        source.shapeMode = RandomSource::Shape::Plain;
    }
    // Squaring holds back the attack and decay times: an amount of 0.5 acts as 0.25, while 1 stays
    // 1. The release time and the levels are drawn without this override.
    const float a = source.takeAmount();
    const float e = std::clamp(a * a, 0.0f, 1.0f);
    for (EnvTimeParam* p : {&attackTime, &decay1Time, &decay2Time}) {
        source.amountOverride = e;
        p->randomise(source, pContext);
        source.amountOverride = -1.0f;
    }
    for (ParameterBase* p :
         {static_cast<ParameterBase*>(&releaseTime), static_cast<ParameterBase*>(&attackLevel),
          static_cast<ParameterBase*>(&decay1Level), static_cast<ParameterBase*>(&sustainLevel)})
        p->randomise(source, pContext);
    // Even when the first test passes, the release level changes only if a further draw is at most
    // 0.03, so it mostly keeps its value.
    if (source.shouldRandomise() && source.draw() <= 0.03f) {
        releaseLevel.setNormalised(source.draw(), pContext);
        ++source.count;
    }
}

// Start and Sustain would also reach the default branch and get the release level, so callers must
// not pass them; both stage lists in randomiseCarrierLoop leave them out.
float EnvelopeGroup::levelAtStage(int stage) const
{
    switch (stage) {
    case Attack:
        return _values.attackLevel.load();
    case Decay1:
        return _values.decay1Level.load();
    case Decay2:
        return _values.sustainLevel.load();
    default:
        return _values.releaseLevel.load();  // Delay and End
    }
}

void EnvelopeGroup::randomiseLoop(RandomSource& source, const ParamChangeContext* pContext)
{
    // The power lowers a probability that lies between 0 and 1: 0.5 becomes about 0.41.
    source.probabilityOverride = std::clamp(std::pow(source.takeProbability(), 1.3f), 0.0f, 1.0f);
    looping.randomise(source, pContext);
    source.probabilityOverride = -1.0f;
    if (!looping.isOn() || !source.shouldRandomise())
        return;
    if (_pOwner == nullptr || isModulatorOperator()) {
        static constexpr std::uint8_t s_starts[5] = {Start, Delay, Attack, Decay1, Sustain};
        static constexpr std::uint8_t s_ends[4] = {End, Decay2, Decay1, Attack};
        const std::uint8_t start = s_starts[randomUniformIndex(5)];
        std::uint8_t end = End;
        if (start != Sustain) {
            // s_ends runs from the latest stage to the earliest, so its first entries are those
            // behind the start: 4 for Start and Delay, 3 for Attack, 2 for Decay 1. Sustain leaves
            // End as the one choice. The loop's start thus stays before its end.
            const int allowed = start <= Delay ? 4 : (start == Attack ? 3 : 2);
            end = s_ends[randomUniformIndex(allowed)];
        }
        loopStart.setValue(start, pContext);
        loopEnd.setValue(end, pContext);
    } else {
        randomiseCarrierLoop(source, pContext);
    }
    source.count += 2;
}

// Picks an anchor stage a, the loudest or the quietest point, and a partner f close to it in
// level, which keeps the level jump of the loop small. A stage that is no closer than the best so
// far, but within a factor of 4 of the anchor, is kept as an alternative.
void EnvelopeGroup::randomiseCarrierLoop(RandomSource& source, const ParamChangeContext* pContext)
{
    const Values& v = _values;
    std::vector<std::uint8_t> stages;
    std::vector<int> candidates;
    int a = 0;
    int f = 0;
    float g = 2.0f;
    if (source.draw() < 0.5f) {
        // Around the loudest point.
        stages = {Attack, Decay1, Decay2, End};
        const float attack = std::max(v.attackLevel.load(), -1.0f);
        if (v.releaseLevel.load() > v.attackLevel.load() && v.releaseLevel.load() > v.decay1Level.load() &&
            v.releaseLevel.load() > v.sustainLevel.load())
            a = 3;
        else if (v.sustainLevel.load() > std::max(attack, v.decay1Level.load()))
            a = 2;
        else if (v.decay1Level.load() > attack)
            a = 1;
        // With levels 1.0, 0.9, 0.8 and release 0, the anchor is Attack. Decay 1 becomes f with a
        // difference of 0.1, Decay 2 becomes a candidate since 1.0 / 0.8 = 1.25, and End is passed
        // over because its level is 0. As g starts at 2, the first stage compared is taken for
        // levels within 0 to 1.
        for (int i = 0; i < 4; ++i) {
            if (i == a)
                continue;
            const float la = levelAtStage(stages[a]);
            const float li = levelAtStage(stages[i]);
            const float diff = la - li;
            if (diff < g) {
                f = i;
                g = diff;
            } else if (li != 0.0f && la / li < 4.0f) {
                candidates.push_back(i);
            }
        }
    } else {
        // Around the quietest point.
        stages = {Delay, Attack, Decay1, Decay2, End};
        // The search starts at Delay, which has the release level, so End, with the same level,
        // cannot win the strict comparison below.
        float c = std::min(1.0f, v.releaseLevel.load());
        const float levels[4] = {v.attackLevel.load(), v.decay1Level.load(), v.sustainLevel.load(),
                                 v.releaseLevel.load()};
        for (int k = 0; k < 4; ++k) {
            if (levels[k] < c) {
                c = levels[k];
                a = k + 1;
            }
        }
        // The floor keeps li / h from dividing by 0. With levels 1.0, 0.9, 0.8 and release 0 the
        // anchor is Delay; each later stage is closer than the one before, and End, at difference
        // 0, becomes f.
        const float h = c > 1.0f / 65536.0f ? c : 1.0f / 65536.0f;
        for (int i = 0; i < 5; ++i) {
            if (i == a)
                continue;
            const float li = levelAtStage(stages[i]);
            const float diff = li - levelAtStage(stages[a]);
            if (diff < g) {
                f = i;
                g = diff;
            } else if (li / h < 4.0f) {
                candidates.push_back(i);
            }
        }
    }
    // When there are alternatives, a draw of at least 0.5 replaces the closest stage by one of
    // them. The bound n - 1 covers a draw of 1, which would give index n.
    if (!candidates.empty() && source.draw() >= 0.5f) {
        const int n = static_cast<int>(candidates.size());
        f = candidates[static_cast<std::size_t>(
            std::min(static_cast<int>(static_cast<float>(n) * source.draw()), n - 1))];
    }
    // Both stage lists are in time order, so the smaller index is the loop's start whichever of
    // the two was the anchor.
    loopStart.setValue(stages[static_cast<std::size_t>(std::min(f, a))], pContext);
    loopEnd.setValue(stages[static_cast<std::size_t>(std::max(f, a))], pContext);
}

}  // namespace Synth
