/*
 * Tracks which sources scale a modulator's output level and carries an old velocity scaling over
 * into row 1. A changed amount or source arrives in rowChanged, which compares the previous with
 * the new value, reports uses that begin or end to the engine part, and updates the pair list.
 * bindSource has to run before row 1 is used, because its source parameter is reached through a
 * pointer that starts out null.
 */
#include "synth/params/groups/AmpScalingBlock.h"

#include "Parameters/LoadContext.h"
#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/values/PlaceholderSources.h"

#include <cmath>

namespace Synth {

namespace {

const char* const s_voiceModes[3] = {"Mono Reset", "Mono Run", "Poly Reset"};
const std::int8_t s_lfoSourceIds[14] = {-1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

FloatParamSpec amountSpec()
{
    return FloatParamSpec{0.0f, -1.0f, 1.0f, 1.0f, 100, -100, &ValueText::percent};
}

constexpr int s_velocitySource = 16;

}  // namespace

const SourceListParam::List AmpScalingBlock::s_lfoSources{s_lfoSourceIds, 11};

AmpScalingBlock::AmpScalingBlock(GroupParamT* pOwner, PartEngineAccess* pEngine)
    : _pEngine(pEngine), _pMwSource(&PlaceholderSources::dummyMW()),
      voiceMode(pOwner, "Voice Mode", ChoiceParamSpec{1, s_voiceModes}, {&_voiceMode, nullptr}),
      mwAmpScale(pOwner, "MW Amp Scale", amountSpec(), {&_mwAmpScale, this}),
      ampScaleAmt(pOwner, "Amp Scale Amt", amountSpec(), {&_ampScaleAmt, this})
{}

int AmpScalingBlock::sourceOfRow(int row) const
{
    return row == 0 ? _pMwSource->getValue() : _pModSrc->getValue();
}

void AmpScalingBlock::addPair(int source, int row)
{
    for (int i = 0; i < _pairCount; ++i)
        if (_pairs[i].source == source && _pairs[i].row == row)
            return;
    // Two places are enough because each row has one source at a time; this relies on the old pair
    // being removed before its successor is added.
    if (_pairCount < 2)
        _pairs[_pairCount++] = {static_cast<std::uint8_t>(source), static_cast<std::uint8_t>(row)};
}

void AmpScalingBlock::removePair(int source, int row)
{
    for (int i = 0; i < _pairCount; ++i) {
        if (_pairs[i].source != source || _pairs[i].row != row)
            continue;
        // Closes the gap, so the pairs in use stay at the front, where getPairCount bounds them.
        for (int k = i; k + 1 < _pairCount; ++k)
            _pairs[k] = _pairs[k + 1];
        _pairs[--_pairCount] = RoutePair{};
        return;
    }
}

void AmpScalingBlock::rowChanged(ParameterBase* pParam)
{
    auto use = [this](bool bBegin, int source) {
        if (_pEngine != nullptr && PartEngineAccess::isCounted(source))
            _pEngine->changeSourceUse(bBegin, source, 0);
    };
    if (pParam == &mwAmpScale || pParam == &ampScaleAmt) {
        const BoundFloatPosNeg& amount = *static_cast<BoundFloatPosNeg*>(pParam);
        const int row = pParam == &mwAmpScale ? 0 : 1;
        const int source = sourceOfRow(row);
        if (source == -1)
            return;
        const bool bWas = amount.getPrevValue() != 0.0f;
        const bool bNow = amount.getValue() != 0.0f;
        // Only a step to or from zero matters: 0 to 0.2 begins a use, 0.2 to 0.5 changes nothing,
        // 0.5 to 0 ends it.
        if (bWas == bNow)
            return;
        use(bNow, source);
        if (bNow)
            addPair(source, row);
        else
            removePair(source, row);
        return;
    }
    // While the amount is 0 the source is not in use, so switching it needs no report; the use
    // begins once the amount leaves 0.
    if (pParam == _pModSrc && _ampScaleAmt != 0.0f) {
        const int previous = _pModSrc->getPrevValue();
        const int source = _pModSrc->getValue();
        if (previous != -1) {
            use(false, previous);
            removePair(previous, 1);
        }
        if (source != -1) {
            use(true, source);
            addPair(source, 1);
        }
    }
}

int AmpScalingBlock::roundToLanes(int samples, int lanes)
{
    // With 8 lanes, 11 leaves 3 and drops to 8, while 12 leaves 4 and rises to 16: a tie goes up.
    const int r = samples % lanes;
    if (r > 0)
        samples += r < lanes / 2 ? -r : lanes - r;
    return samples;
}

void AmpScalingBlock::updateDelaySamples(float delaySeconds, float sampleRate, int lanes)
{
    const int d = static_cast<int>(std::lround(static_cast<double>(delaySeconds) * sampleRate));
    _delaySamples.store(roundToLanes(d, lanes), std::memory_order_relaxed);
}

void AmpScalingBlock::randomise(RandomSource& source, const ParamChangeContext* pContext)
{
    voiceMode.randomise(source, pContext);
    mwAmpScale.randomise(source, pContext);
    _pModSrc->randomise(source, pContext);
    // Source and amount end up either both set or both reset, since a source at amount 0, or an
    // amount without a source, would scale nothing.
    if (_pModSrc->getValue() != -1) {
        ampScaleAmt.randomise(source, pContext);
        if (ampScaleAmt.getValue() == 0.0f)
            _pModSrc->resetToZero(pContext);
    } else {
        ampScaleAmt.resetToZero(pContext);
    }
}

void AmpScalingBlock::convertVelAmpScale(LoadContext& lc)
{
    if (lc.version < 0 || lc.version > 4)
        return;
    const std::optional<LoadContext::Entry> vel = lc.take("Vel Amp Scale");
    if (!vel || !std::isfinite(vel->value))
        return;
    const float n = std::clamp(vel->value, 0.0f, 1.0f);
    // 0.5 is the neutral middle and becomes no source with a centred amount. Another value, say
    // 0.75, is kept as the normalised amount of the velocity source.
    if (n != 0.5f) {
        _pModSrc->setValue(static_cast<std::int8_t>(s_velocitySource), lc.context);
        ampScaleAmt.setNormalised(n, lc.context);
    } else {
        _pModSrc->setValue(static_cast<std::int8_t>(-1), lc.context);
        ampScaleAmt.setNormalised(0.5f, lc.context);
    }
}

}  // namespace Synth
