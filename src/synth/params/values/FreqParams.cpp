/*
 * Splits one operator frequency into a coarse and a fine parameter that share a single stored
 * number. The coarse value is the frequency quantised to a step of the current mode (whole ratio,
 * semitone or 100 Hz), the fine value is what remains, and combine joins them again. Setting
 * either part rereads the other from the stored frequency, so the two stay in step. The coarse
 * parameter must exist first, since the fine one registers with it. A mode change restores or
 * clamps the frequency, and randomising picks ratios that suit the operators being modulated.
 */
#include "synth/params/values/FreqParams.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "common/Assert.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace Synth {

namespace {

using Mode = FreqCoarseParam::Mode;

// What s_maxHz leaves above 19900, the highest coarse step in Fixed mode; it is the full scale of
// the fine part there.
constexpr float s_fixedFineRange = FreqCoarseParam::s_maxHz - 19900.0f;

// Cents of a ratio. A ratio that is not positive (a fine part reset to zero) counts as 1: there
// is no pitch below every pitch.
int centsOf(float x)
{
    // Written as a negated comparison so that NaN also ends here and never reaches the logarithm.
    if (!(x > 0.0f))
        return 0;
    return static_cast<int>(std::lround(std::log2(static_cast<double>(x)) * 1200.0));
}

// The nearest semitone of a number of cents, -60..60.
int semitonesOf(int cents)
{
    if (std::abs(cents) >= 6051)
        return cents < 0 ? -60 : 60;
    // Division truncates towards zero, so the remainder has the sign of the cents: -151 gives -1
    // and -51, which moves on to -2. An exact half stays at the step nearer zero, so 150 gives 1.
    int s = cents / 100;
    const int r = cents % 100;
    if (r < -50)
        --s;
    else if (r > 50)
        ++s;
    return s;
}

float semitoneRatio(int s)
{
    return static_cast<float>(std::exp2(static_cast<double>(s) / 12.0));
}

// Relative parts are both ratios and multiply, with 1 as the neutral fine part; the other modes
// add, with 0 as the neutral one. Ratio 2 with fine 0.5 gives 2.5.
float combine(Mode mode, float coarse, float fine)
{
    return mode == Mode::Relative ? coarse * fine : coarse + fine;
}

// The ratios that suit a modulator whose target runs at `key`. The order matters: skewedDraw
// favours low positions, so the entries wanted most often stand first.
struct RatioSet
{
    float key;
    std::vector<float> list;
};

const std::vector<RatioSet>& ratioSets()
{
    // Keys and list entries share these constants because they are compared with ==; a third
    // written with other digits might not match its own key.
    static const float t = 1.0f / 3.0f, tt = 2.0f / 3.0f, ft = 4.0f / 3.0f, fv = 5.0f / 3.0f,
                       s6 = 1.0f / 6.0f, f6 = 5.0f / 6.0f, s7 = 1.0f / 7.0f, st = 7.0f / 3.0f,
                       et = 8.0f / 3.0f, tn = 10.0f / 3.0f, sx = 16.0f / 3.0f;
    static const std::vector<RatioSet> s_sets = {
        {1.0f, {1,      2, 0.5f, 3,  t,    4,    0.25f, 5,     0.2f, 6,    s6,    7,    s7,   8,
                0.125f, 9, 1.5f, tt, 2.5f, 0.4f, ft,    0.75f, fv,   0.6f, 1.25f, 0.8f, 3.5f, 4.5f}},
        {2.0f, {1,  2,    0.5f, 3,    t,    4,  0.25f, 5,     6,    7,    8,   9,
                10, 1.5f, tt,   2.5f, 0.4f, ft, 0.75f, 1.25f, 0.8f, 3.5f, 4.5f}},
        {0.5f, {1, 2, 0.5f, 3, t, 4, 0.25f, 1.5f, tt, 0.75f, 2.5f, 1.25f, 3.5f, 1.75f}},
        {4.0f, {1, 2, 0.5f, 3, 4, 5, 6, 7, 8, 9, 1.5f, tt, 2.5f, 0.4f, ft, fv, 3.5f}},
        {0.25f, {0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2, 2.25f, 0.125f}},
        {8.0f, {1, 2, 3, 4, 5, 6, 7, 8, 1.5f, 1.25f, 1.75f, 2.25f, 2.5f}},
        {0.125f, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}},
        {1.5f, {1, 1.5f, 2, 0.5f, 3, 2.5f, 3.5f, 4, 4.5f, 5, 5.5f, 6, 7.5f, 0.75f, 0.25f}},
        {tt, {1, tt, t, 2, 0.5f, ft, fv, st, et, tn}},
        {3.0f, {1, 2, 0.5f, 3, t, 4, 0.25f, tt, 5, 6, 7, 8, 9}},
        {t, {1, t, 2, 0.5f, tt, ft, fv, 3}},
        {6.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        {s6, {s6, t, 0.5f, tt, f6, 1}},
        {ft, {1, ft, et, 2, 4, 8, tt, 0.5f, t}},
        {0.75f, {1, 0.75f, 1.5f, 0.5f, 2.25f, 3, 3.75f, 4.5f, 5.25f}},
        {et, {1, et, tt, ft, tt, 2, 3, 4, sx}},
        {0.375f, {0.375f, 0.75f, 1.125f, 1.5f, 1.875f, 2.25f, 2.625f}},
    };
    return s_sets;
}

// A draw concentrated near 0 for small amounts: the first entries of a list.
float skewedDraw(RandomSource& source)
{
    const float a = source.takeAmount();
    const float u = source.draw();
    // Amount 1 gives exponent 1 and leaves the draw even. Amount 0 gives 1 / 0.15, about 6.7, so a
    // draw of 0.5 falls to about 0.01. The 0.15 also keeps the divisor above zero.
    return std::pow(u, 1.0f / (a * 0.85f + 0.15f));
}

}  // namespace

// Matches the key exactly and returns null for a ratio without a list, such as 2.5, so callers
// need a fallback. The pointer leads into a static table and stays valid.
const std::vector<float>* FreqCoarseParam::findRatioList(float key)
{
    for (const RatioSet& set : ratioSets())
        if (set.key == key)
            return &set.list;
    return nullptr;
}

const std::vector<float>& FreqCoarseParam::ratioKeys()
{
    static const std::vector<float> s_keys = [] {
        std::vector<float> keys;
        for (const RatioSet& set : ratioSets())
            keys.push_back(set.key);
        return keys;
    }();
    return s_keys;
}

FreqCoarseParam::FreqCoarseParam(GroupParamT* pOwner, ControllingParam& freqMode,
                                 RelaxedValue<float>* pFrequency, const OperatorRole& role)
    : ControlledParameterT(freqMode, nullptr, pOwner, "Freq Coarse",
                           FloatParamSpec{1.0f, 0.0f, s_maxHz, 1.0f, 0, 100, nullptr}),
      _pFrequency(pFrequency), _role(role),
      _mode(static_cast<Mode>(std::min<std::uint8_t>(freqMode.getChoice(), 2)))
{
    SOLVANE_ASSERT(pFrequency != nullptr);
    // The frequency keeps the fine part it had and takes the coarse part of 1.0.
    const float f = getFrequency();
    const Mode mode = _mode.load(std::memory_order_relaxed);
    const float q = quantiseFrequency(mode, 1.0f);
    // The base setValue is used below because the fine part is already at hand. In Ratio mode a
    // stored 2.25 becomes 1.25; in Fixed mode 1.0 quantises to 0, so 440 becomes 40.
    const float fine = FreqFineParam::finePart(mode, f);
    ParameterFloatPos::setValue(q);
    storeFrequency(combine(mode, q, fine));
    initNormCache();
}

// Copies the pointers only, so the peers must outlive their use here. A null entry is allowed;
// pickRatio checks for it.
void FreqCoarseParam::setPeers(std::span<FreqCoarseParam* const, 6> peers)
{
    std::copy(peers.begin(), peers.end(), _peers.begin());
}

void FreqCoarseParam::setFine(FreqFineParam* pFine)
{
    _pFine = pFine;
}

float FreqCoarseParam::getFrequency() const
{
    return _pFrequency->load();
}

// Each store also remembers the frequency for its kind of mode, Ratio and Relative sharing one
// memory. onControllingParamChange reads these back, so every write of the frequency should pass
// through here.
void FreqCoarseParam::storeFrequency(float frequency)
{
    _pFrequency->store(frequency);
    if (_mode.load(std::memory_order_relaxed) == Mode::Fixed)
        _lastFixed.store(frequency, std::memory_order_relaxed);
    else
        _lastRatio.store(frequency, std::memory_order_relaxed);
}

// Examples: Ratio 2.7 gives 2, Fixed 440 gives 400, and Relative 1.5 is 702 cents, hence 7
// semitones or about 1.498. Ratio and Fixed round down, so their remainder is never negative;
// Relative rounds to the nearest step, so its remainder can lie on either side.
float FreqCoarseParam::quantiseFrequency(Mode mode, float x)
{
    switch (mode) {
    case Mode::Ratio:
        return std::trunc(std::max(x, 0.0f));
    case Mode::Relative:
        return semitoneRatio(semitonesOf(centsOf(x)));
    default:
        return std::trunc(std::max(x, 0.0f) / 100.0f) * 100.0f;
    }
}

float FreqCoarseParam::clampFrequency(float frequency) const
{
    // Takes NaN as well as negatives to 0; Relative mode then raises that 0 to its lowest ratio.
    if (!(frequency > 0.0f))
        frequency = 0.0f;
    switch (getMode()) {
    case Mode::Ratio:
        return std::min(frequency, s_maxRatio);
    case Mode::Relative:
        return std::clamp(frequency, std::exp2(-s_maxOctaves), std::exp2(s_maxOctaves));
    default:
        return std::min(frequency, s_maxHz);
    }
}

// Sets both parts from one frequency: 2.5 in Ratio mode stores 2.5, makes the coarse value 2 and
// hands 0.5 to the fine parameter. The fine part comes last because its setValue joins it with the
// coarse part of the frequency stored by then.
void FreqCoarseParam::setFrequency(float frequency, const ParamChangeContext* pContext)
{
    const Mode mode = getMode();
    const float q = quantiseFrequency(mode, frequency);
    const float fine = FreqFineParam::finePart(mode, frequency);
    // canChange guards only the coarse part; the fine part goes on to its own parameter either
    // way.
    if (canChange(pContext)) {
        const bool bChanged = ParameterFloatPos::setValue(q);
        storeFrequency(frequency);
        setNormCache(normalise(q));
        takeDefaultOnLoad(pContext);
        notifyChanged(bChanged, pContext);
    }
    if (_pFine != nullptr)
        _pFine->setValue(fine, pContext);
}

// Moves the coarse step and keeps the fine remainder: at 2.5 in Ratio mode, a v of 3.7 counts as 3
// and gives 3.5.
bool FreqCoarseParam::setValue(float v)
{
    const Mode mode = getMode();
    const float q = quantiseFrequency(mode, v);
    const float fine = FreqFineParam::finePart(mode, getFrequency());
    const bool bChanged = ParameterFloatPos::setValue(q);
    storeFrequency(combine(mode, q, fine));
    return bChanged;
}

float FreqCoarseParam::normalise(float v) const
{
    switch (getMode()) {
    case Mode::Ratio:
        return quantiseFrequency(Mode::Ratio, v) / quantiseFrequency(Mode::Ratio, s_maxRatio);
    case Mode::Relative:
        if (v <= 0.0f)
            return 0.5f;
        // The 121 semitones lie 1/120 apart: an octave down is (-12 + 60) / 120 = 0.4.
        return static_cast<float>(semitonesOf(centsOf(v)) + 60) / 120.0f;
    default:
        return std::min(quantiseFrequency(Mode::Fixed, v) / quantiseFrequency(Mode::Fixed, s_maxHz), 1.0f);
    }
}

float FreqCoarseParam::denormalise(float n) const
{
    switch (getMode()) {
    case Mode::Ratio:
        return 32.0f * n;
    case Mode::Relative:
        // Scaling by 121 instead of 120 puts each position k/120 slightly above the whole number
        // k, so truncation finds it again: 0.4 gives 48.4, then 48, then -12. Position 1 gives 121
        // and needs the limit.
        return semitoneRatio(std::min(static_cast<int>(n * 121.0f), 120) - 60);
    default: {
        // Whole hundreds, as the value is stored; the float product of 19900 and a position k/199
        // can land just below 100k, which would truncate a hundred lower than the host's own value.
        const double hundreds = 199.0 * static_cast<double>(n);
        return static_cast<float>(100.0 * std::floor(hundreds + 1e-4));
    }
    }
}

std::pair<int, int> FreqCoarseParam::getDisplayRange() const
{
    switch (getMode()) {
    case Mode::Ratio:
        return {0, 32};
    case Mode::Relative:
        return {-60, 60};
    default:
        return {0, 199};
    }
}

std::string FreqCoarseParam::getValueText(int) const
{
    const Mode mode = getMode();
    const float q = quantiseFrequency(mode, getFrequency());
    switch (mode) {
    case Mode::Ratio:
        return std::to_string(static_cast<int>(q)) + "x";
    case Mode::Relative:
        return std::to_string(std::clamp(centsOf(getValue()), -6050, 6050) / 100) + " s";
    default:
        return std::to_string(static_cast<int>(q)) + "Hz";
    }
}

std::string FreqCoarseParam::formatDisplay() const
{
    const float f = getFrequency();
    switch (getMode()) {
    case Mode::Ratio:
        return ValueText::fixed(f, 3, 7) + "x";
    case Mode::Relative: {
        const int c = std::clamp(centsOf(f), -6050, 6050);
        // Quotient and remainder carry the same sign, so -150 reads "-1s-50c" and 702 reads "7s
        // 2c"; the minus takes the place of the blank.
        const int cents = c % 100;
        return std::to_string(c / 100) + (cents >= 0 ? "s " : "s") + std::to_string(cents) + "c";
    }
    default:
        break;
    }
    if (f >= 1000.0f)
        return ValueText::fixed(f, 1, 7);
    std::string s = ValueText::fixed(f, 6).substr(0, 5);
    // Keeps at least one decimal while trimming zeros: 50 is cut to "50.00" and ends as "50.0Hz",
    // 5.25 ends as "5.25Hz".
    const std::size_t keep = f >= 100.0f ? 5 : (f >= 10.0f ? 4 : 3);
    while (s.size() > keep && s.back() == '0')
        s.pop_back();
    return s + "Hz";
}

std::string FreqCoarseParam::formatEditText() const
{
    if (getMode() != Mode::Fixed)
        return ValueText::fixed(getFrequency(), 3, 7);
    std::string s = formatDisplay();
    // Removes the "Hz" that formatDisplay adds below 1000; from 1000 up there is no unit to
    // remove, so both limits must agree.
    if (getFrequency() < 1000.0f)
        s.resize(s.size() - 2);
    return s;
}

// Here one position covers the whole frequency, not just the coarse step, so it goes through
// setFrequency and yields both parts. In Ratio mode 0.5 gives 16.4975, that is 16 and 0.4975; in
// Relative mode 0.5 gives ratio 1.
void FreqCoarseParam::setFromLegacyNormalised(float n, const ParamChangeContext* pContext)
{
    switch (getMode()) {
    case Mode::Ratio:
        setFrequency(n * 32.995f, pContext);
        break;
    case Mode::Relative:
        setFrequency(std::exp2((n - 0.5f) * 2.0f * s_maxOctaves), pContext);
        break;
    default:
        setFrequency(n * 19999.5f, pContext);
        break;
    }
}

// Chooses a ratio from the operator's place in the algorithm: a modulator follows the operators it
// feeds, a carrier draws from the keys. Peers are read at their current frequency, so the result
// depends on which of them were randomised before. Where no rule applies the answer is 1.
float FreqCoarseParam::pickRatio(RandomSource& source) const
{
    const AlgID algorithm = _role.algorithm();
    const int op = _role.index();
    auto peer = [this](int i) -> const FreqCoarseParam* {
        return i >= 0 && i < AlgID::s_operatorCount ? _peers[static_cast<std::size_t>(i)] : nullptr;
    };
    if (algorithm.algorithm < 0)
        return 1.0f;
    if (!_role.isCarrier()) {
        const OperatorSet targets = algorithm.getDirectTargets(op);
        if (targets.count() == 1) {
            const FreqCoarseParam* pT = peer(targets.front());
            if (pT == nullptr || pT->getMode() == Mode::Fixed)
                return 1.0f;
            const float s = skewedDraw(source);
            // With a target at 2 and s = 0.1, the 23 entries give index 2, the ratio 0.5.
            if (const std::vector<float>* pList = findRatioList(pT->getFrequency()))
                return (*pList)[static_cast<std::size_t>(choiceIndex(s, static_cast<int>(pList->size())))];
            // Without a list the ratio is 1 to 4 times the target's: 2.5 with s = 0.3 gives k = 2
            // and 5.0.
            const int k = std::min(static_cast<int>(4.0f * s + 1.0f), 4);
            return std::min(s_maxRatio, static_cast<float>(k) * pT->getFrequency());
        }
        if (targets.count() == 2) {
            const FreqCoarseParam* pA = peer(targets.front());
            const FreqCoarseParam* pB = peer(targets.back());
            if (pA == nullptr || pB == nullptr || pA->getMode() == Mode::Fixed ||
                pB->getMode() == Mode::Fixed)
                return 1.0f;
            const std::vector<float>* pListA = findRatioList(pA->getFrequency());
            const std::vector<float>* pListB = findRatioList(pB->getFrequency());
            if (pListA == nullptr || pListB == nullptr)
                return 1.0f;
            // Takes the first ratio of A's list that B's list also holds, without a draw. Targets
            // at 0.125 and 3 give 0.25, as 0.125 is missing from the second list.
            for (float r : *pListA)
                if (std::find(pListB->begin(), pListB->end(), r) != pListB->end())
                    return r;
            return 1.0f;
        }
        return 1.0f;
    }
    const int carriers = algorithm.getCarrierCount();
    if (carriers == 1)
        return 1.0f;
    if (op == carriers - 1) {
        // The part keeps one carrier on the fundamental.
        bool bOtherAtOne = false;
        for (int c = 0; c < carriers - 1; ++c) {
            const FreqCoarseParam* pC = peer(c);
            if (pC != nullptr && pC->getMode() != Mode::Fixed && pC->getFrequency() == 1.0f)
                bOtherAtOne = true;
        }
        if (!bOtherAtOne)
            return 1.0f;
    }
    // The 17 is the number of sets in ratioSets and must change with it: a larger number would
    // index past the end, a smaller one would leave out the last keys.
    return ratioKeys()[static_cast<std::size_t>(choiceIndex(skewedDraw(source), 17))];
}

void FreqCoarseParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    if (getMode() == Mode::Fixed) {
        const float e = getValue() / s_maxHz;
        const float a = source.takeAmount();
        // Moves from the coarse value by up to the amount times the full scale, either way: amount
        // 0.5 and a draw of 0.75 add a quarter of s_maxHz. The clamp below keeps the result above
        // zero.
        const float f = (a * (2.0f * source.draw() - 1.0f) + e) * s_maxHz;
        setFrequency(std::clamp(f, 0.01f, s_maxHz), pContext);
        return;
    }
    setFrequency(pickRatio(source), pContext);
}

void FreqCoarseParam::onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext)
{
    const Mode mode = static_cast<Mode>(std::min<std::uint8_t>(choice, 2));
    // The mode is switched first because the calls below quantise, normalise and remember the
    // frequency under the new one.
    const Mode previous = _mode.exchange(mode, std::memory_order_relaxed);
    const float lastRatio = _lastRatio.load(std::memory_order_relaxed);
    const float before = getNormValue();
    switch (mode) {
    case Mode::Ratio:
        // Coming from Fixed, the number is in hertz and means nothing as a ratio, so the
        // remembered ratio returns. Coming from Relative, the frequency stays and only the
        // position is worked out on the new scale.
        if (previous == Mode::Fixed)
            setFrequency(lastRatio, pContext);
        else
            setNormCache(normalise(getValue()));
        break;
    case Mode::Relative:
        // A remembered ratio may be 0 or beyond the octave limits, which Relative mode can't
        // express, hence the clamp.
        setFrequency(clampFrequency(previous == Mode::Fixed ? lastRatio : getFrequency()), pContext);
        break;
    default:
        setFrequency(_lastFixed.load(std::memory_order_relaxed), pContext);
        break;
    }
    dispatchToUI(pContext->bAsync, pContext->updateContext);
    if (getNormValue() != before)
        notifyControllingChange(pContext);
}

// Registers itself with the coarse parameter and takes its start value from the frequency already
// stored. The base setValue is used so that nothing is written back.
FreqFineParam::FreqFineParam(GroupParamT* pOwner, ControllingParam& freqMode, FreqCoarseParam& coarse)
    : ControlledParameterT(freqMode, nullptr, pOwner, "Freq Fine",
                           FloatParamSpec{1.0f, 0.0f, FreqCoarseParam::s_maxHz, 1.0f, 0, 199, nullptr}),
      _coarse(coarse)
{
    coarse.setFine(this);
    ParameterFloatPos::setValue(finePart(coarse.getMode(), coarse.getFrequency()));
    initNormCache();
}

// Ratio 2.75 leaves 0.75 and Fixed 440 leaves 40, but Relative 1.5 leaves a factor of about 1.001,
// the 2 cents above 7 semitones.
float FreqFineParam::finePart(FreqCoarseParam::Mode mode, float x)
{
    if (mode == Mode::Relative) {
        if (!(x > 0.0f))
            return 1.0f;
        return x / FreqCoarseParam::quantiseFrequency(mode, x);
    }
    return std::max(x, 0.0f) - FreqCoarseParam::quantiseFrequency(mode, x);
}

bool FreqFineParam::setValue(float v)
{
    const Mode mode = _coarse.getMode();
    const float q = FreqCoarseParam::quantiseFrequency(mode, _coarse.getFrequency());
    // Only the remainder of v counts, so 1.25 in Ratio mode acts as 0.25 and can't move the coarse
    // step.
    const float fine = finePart(mode, v);
    const bool bChanged = ParameterFloatPos::setValue(fine);
    _coarse.storeFrequency(combine(mode, q, fine));
    return bChanged;
}

float FreqFineParam::normalise(float v) const
{
    switch (_coarse.getMode()) {
    case Mode::Ratio:
        return std::clamp(v - FreqCoarseParam::quantiseFrequency(Mode::Ratio, v), 0.0f, 1.0f);
    case Mode::Relative: {
        if (v <= 0.0f)
            return 0.5f;
        int c = centsOf(v);
        // Drops the whole semitones: 702 cents leave 2, giving position 0.52.
        c -= 100 * semitonesOf(c);
        return static_cast<float>(std::clamp(c, -50, 50) + 50) / 100.0f;
    }
    default:
        return std::clamp((v - FreqCoarseParam::quantiseFrequency(Mode::Fixed, v)) / s_fixedFineRange, 0.0f,
                          1.0f);
    }
}

float FreqFineParam::denormalise(float n) const
{
    switch (_coarse.getMode()) {
    case Mode::Ratio:
        // The limit keeps the top coarse step of 32 plus the fine part within s_maxRatio.
        return std::min(n, FreqCoarseParam::s_maxRatio - 32.0f);
    case Mode::Relative:
        // As with the semitones, one more than the number of intervals makes truncation find the
        // step again: 0.52 gives 52.52, then 52, then 2 cents.
        return static_cast<float>(std::exp2((std::min(static_cast<int>(n * 101.0f), 100) - 50) / 1200.0));
    // The same scale as normalise, so a stored remainder reads back as it was (a scale of 100
    // here would raise it by 0.01 % at every save and load).
    default:
        return std::min(s_fixedFineRange * n, s_fixedFineRange);
    }
}

std::pair<int, int> FreqFineParam::getDisplayRange() const
{
    return _coarse.getMode() == Mode::Relative ? std::pair<int, int>{-50, 50} : std::pair<int, int>{0, 199};
}

std::string FreqFineParam::getValueText(int) const
{
    const float v = getValue();
    switch (_coarse.getMode()) {
    case Mode::Ratio:
        // Cuts the leading zero, so 0.25 reads ".250x".
        return ValueText::fixed(v - std::trunc(v), 3).substr(1) + "x";
    case Mode::Relative:
        return std::to_string(std::clamp(centsOf(v), -6050, 6050) % 100) + " c";
    default:
        return ValueText::fixed(v, v < 100.0f ? 2 : 1) + "Hz";
    }
}

void FreqFineParam::onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext)
{
    // The value stays and only its position is worked out anew, under the mode the coarse
    // parameter reports at this moment, so that one has to learn of the change first.
    setNormCache(normalise(getValue()));
    ControlledParameterT::onControllingParamChange(choice, pContext);
}

}  // namespace Synth
