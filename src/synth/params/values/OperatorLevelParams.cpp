/*
 * Adapts an operator's level, feedback and feedback source to its place in the current algorithm.
 * OperatorRole reads the algorithm afresh at each query, so a level's text, default and random
 * spread follow the role without being told of a change. The feedback source instead keeps its own
 * atomic copy of the allowed operators, updated by the algorithm's notification. Its positions
 * count within that set, so the set has to be stored before a value is normalised against it.
 */
#include "synth/params/values/OperatorLevelParams.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "common/Assert.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Synth {

// Keeps the pointer rather than a copy, so the algorithm must outlive the role.
OperatorRole::OperatorRole(const AlgID* pAlgorithm, int opIndex) : _pAlgorithm(pAlgorithm), _opIndex(opIndex)
{
    SOLVANE_ASSERT(pAlgorithm != nullptr && opIndex >= 0 && opIndex < AlgID::s_operatorCount);
}

AlgID OperatorRole::algorithm() const
{
    // Written under the part's mutex on another thread; read here as one two-byte value.
    return std::atomic_ref<AlgID>(*const_cast<AlgID*>(_pAlgorithm)).load(std::memory_order_relaxed);
}

int OperatorRole::depth() const
{
    // One load serves both the test and the lookup, so a change in between cannot mix two
    // algorithms. A negative algorithm gives depth 0, the carrier case.
    const AlgID a = algorithm();
    return a.algorithm < 0 ? 0 : a.getOperatorDepths()[_opIndex];
}

int OperatorRole::carrierCount() const
{
    const AlgID a = algorithm();
    return a.algorithm < 0 ? 1 : a.getCarrierCount();
}

LevelDbParam::LevelDbParam(GroupParamT* pOwner, const OperatorRole& role, BoundValueT<float>::Arg storage)
    : Base(pOwner, "Amplitude",
           FloatParamSpec{role.isCarrier() ? s_carrierDefault : s_modulatorDefault, 0.0f, 1.0f, 3.0f, 0, 150,
                          nullptr},
           storage),
      _role(role)
{}

// Evaluated at each call, so a reset after an algorithm change uses the new role's default, not
// the one passed at construction.
float LevelDbParam::getRoleDefault() const
{
    return _role.isCarrier() ? s_carrierDefault : s_modulatorDefault;
}

std::string LevelDbParam::getValueText(int) const
{
    const float v = getValue();
    if (!_role.isCarrier()) {
        if (v == 0.0f)
            return "0";
        // Modulators show an index of 0 to 14 with fewer decimals from 10 upwards: 0.5 reads 7
        // with three decimals, 0.75 reads 10.5 with two.
        const float index = v * 14.0f;
        return ValueText::fixed(index, index < 10.0f ? 3 : 2);
    }
    // The cut lies at -100 dB and also keeps zero away from the logarithm.
    if (v <= 0.00001f)
        return "-inf";
    const float d = 20.0f * std::log10(v);
    return ValueText::fixed(d, d > -10.0f ? 1 : 0) + "dB";
}

bool LevelDbParam::setToInitial(const ParamChangeContext* pContext)
{
    const bool bChanged = storeAndRecache(getRoleDefault());
    takeDefaultOnLoad(pContext);
    onStored(bChanged, pContext);
    return bChanged;
}

void LevelDbParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    const int depth = _role.depth();
    if (depth != 0) {
        // Deeper modulators get a lower ceiling, roughly another factor of 0.9 per level. The
        // result is a control position, whereas the carrier branch below sets the level itself.
        const float share = depth == 1 ? 0.9f : (depth == 2 ? 0.81f : 0.73f);
        setNormalised(std::clamp(source.draw() * share, 0.0f, 1.0f), pContext);
        return;
    }
    const int carriers = _role.carrierCount();
    // The more carriers share the output, the lower a level may fall: a draw of 1 gives 0.5 for
    // one carrier, 0.25 for two and 0.125 for three or more. The growing exponents keep middle
    // draws high; 0.5 still gives about 0.74, 0.67 and 0.69.
    const float d = source.draw();
    float v = 0.0f;
    if (carriers == 1)
        v = std::exp2(-1.0f * std::pow(d, 1.2f));
    else if (carriers == 2)
        v = std::exp2(-2.0f * std::pow(d, 1.8f));
    else
        v = std::exp2(-3.0f * std::pow(d, 2.5f));
    setValue(std::clamp(v, 0.0f, 1.0f), pContext);
}

FeedbackParam::FeedbackParam(GroupParamT* pOwner, const LevelDbParam& amplitude,
                             BoundValueT<float>::Arg storage)
    : ParameterFloatPosT(pOwner, "Feedback", FloatParamSpec{0.0f, 0.0f, 1.0f, 1.0f, 0, 100, nullptr},
                         storage),
      _amplitude(amplitude)
{}

std::string FeedbackParam::getValueText(int) const
{
    return ValueText::percent(getValue());
}

void FeedbackParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // Has to be set before the draw it shapes.
    source.shapeMode = RandomSource::Shape::FoldedNormal;
    // Louder operators get less feedback: full amplitude halves the draw, zero amplitude leaves it
    // as it is.
    const float n = source.draw() * std::exp2(-_amplitude.getValue());
    setNormalised(std::clamp(n, 0.0f, 1.0f), pContext);
}

OperatorSet FeedbackSourceParam::allowedFor(AlgID algorithm, int opIndex)
{
    OperatorSet allowed;
    if (algorithm.algorithm >= 0)
        allowed = algorithm.getModulatedOperators(opIndex);
    // The operator itself is always included, so the set is never empty; back() and the count - 1
    // clamps rely on that.
    allowed.set(opIndex);
    return allowed;
}

FeedbackSourceParam::FeedbackSourceParam(GroupParamT* pOwner, const OperatorRole& role,
                                         AlgorithmParam& algorithm, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, "FB In Op", storage, static_cast<std::uint8_t>(role.index())), _role(role),
      _allowed(allowedFor(role.algorithm(), role.index()).word())
{
    algorithm.addDependant(this);
    // Comes after _allowed is filled, since normalise counts within it.
    initNormCache();
}

int FeedbackSourceParam::allowedAt(int position) const
{
    const OperatorSet allowed = getAllowed();
    int k = 0;
    for (int op : allowed)
        if (k++ == position)
            return op;
    // Reached for a position outside the set, negative ones included; the last allowed operator
    // stands in.
    return allowed.back();
}

std::uint8_t FeedbackSourceParam::getZeroValue() const
{
    return static_cast<std::uint8_t>(_role.index());
}

int FeedbackSourceParam::getInt() const
{
    const OperatorSet allowed = getAllowed();
    const int v = getValue();
    int k = 0;
    for (int op : allowed) {
        if (op == v)
            return k;
        ++k;
    }
    // The value may briefly be missing from the set while onAlgorithmChange has stored the new set
    // but not yet the new value.
    return 0;
}

std::uint8_t FeedbackSourceParam::valueFromInt(int i) const
{
    return static_cast<std::uint8_t>(allowedAt(i));
}

float FeedbackSourceParam::normalise(std::uint8_t v) const
{
    const int count = getAllowed().count();
    // A single choice would otherwise divide by zero below.
    if (count <= 1)
        return 1.0f;
    const OperatorSet allowed = getAllowed();
    int k = 0;
    for (int op : allowed) {
        if (op == v)
            break;
        ++k;
    }
    return static_cast<float>(std::min(k, count - 1)) / static_cast<float>(count - 1);
}

std::uint8_t FeedbackSourceParam::denormalise(float n) const
{
    const int count = getAllowed().count();
    // Equal shares of 0..1: with three allowed operators 0.5 gives position 1, and 1.0 gives 3,
    // which is clamped to 2.
    return static_cast<std::uint8_t>(
        allowedAt(std::clamp(static_cast<int>(static_cast<float>(count) * n), 0, count - 1)));
}

bool FeedbackSourceParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (pContext != nullptr && pContext->reason == ParamChangeContext::Reason::EnvelopeGraphEdit)
        return false;
    int op = 0;
    // Texts up to version 6 spread n over all six operators, allowed or not: 0.5 means operator
    // index 3.
    if (version >= 0 && version <= 6)
        op = std::clamp(static_cast<int>(n * 6.0f), 0, 5);
    else
        op = denormalise(n);
    const OperatorSet allowed = getAllowed();
    const bool bAllowed = allowed.test(op);
    if (!bAllowed)
        op = allowed.back();
    setValue(static_cast<std::uint8_t>(op));
    setNormCache(normalise(getValue()));
    // False here means that the wanted operator was replaced, not that nothing was stored.
    return bAllowed;
}

std::string FeedbackSourceParam::getChoiceText(int i) const
{
    if (i < 0 || i >= getAllowed().count())
        return std::to_string(i);
    return std::to_string(allowedAt(i) + 1);
}

void FeedbackSourceParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    setInt(source.randomIndex(getAllowed().count()), pContext);
}

void FeedbackSourceParam::onAlgorithmChange(AlgID algorithm, const ParamChangeContext* pContext)
{
    const OperatorSet allowed = allowedFor(algorithm, _role.index());
    // Stored first, because recaching the value below normalises it against this set.
    _allowed.store(allowed.word(), std::memory_order_relaxed);
    const std::uint8_t v = getValue();
    const std::uint8_t next = allowed.test(v) ? v : static_cast<std::uint8_t>(allowed.back());
    // The operator always keeps a valid source, whatever its lock: the renderer reads it.
    const bool bChanged = storeAndRecache(next);
    notifyChanged(bChanged, pContext);
    // An unchanged operator may still have moved: 2 is first in {2, 3} but second in {1, 2}, so
    // the control is redrawn anyway.
    if (!bChanged)
        dispatchToUI(pContext->bAsync, pContext->updateContext);
}

}  // namespace Synth
