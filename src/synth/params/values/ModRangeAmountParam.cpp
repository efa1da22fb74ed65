/*
 * Implements modulation amounts whose -1..+1 control position is scaled by a separate range
 * choice. Normalising and denormalising both ask for the range at the moment of the call, so the
 * same position means a different value after the choice changes. A range change therefore
 * recomputes the value from the kept position, while a source change merely redraws the control.
 * The two subclasses supply a range table and the text form.
 */
#include "synth/params/values/ModRangeAmountParam.h"

#include "Parameters/SourceSelector.h"
#include "Parameters/ValueText.h"

#include <algorithm>
#include <cmath>

namespace Synth {

// The last entry must be the largest: the limits are taken from it whichever range is chosen.
const ModRangeAmountParam::RangeTable AModAmountParam::s_ranges = {1.0f, 3.322f, 6.644f};
const ModRangeAmountParam::RangeTable PModAmountParam::s_ranges = {0.1f, 1.0f, 4.0f};

ModRangeAmountParam::ModRangeAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot,
                                         ControllingParam& range, ControllingParam* pSource,
                                         const RangeTable& ranges, std::int16_t display,
                                         BoundValueT<float>::Arg storage)
    : Base(pOwner, name,
           FloatParamSpec{0.0f, -ranges[2], ranges[2], 1.0f, display, static_cast<std::int16_t>(-display),
                          nullptr},
           storage),
      _range(range), _pSource(pSource), _sourceListener(*this), _ranges(ranges), _slot(slot)
{
    range.addDependant(this);
    // The source gets a listener object of its own, because the parameter's own callback is taken
    // by the range and would rescale the value.
    if (pSource != nullptr)
        pSource->addDependant(&_sourceListener);
    // Must follow the member initialisers: normalise reads _range and _ranges.
    initNormCache();
}

float ModRangeAmountParam::getRange() const
{
    return _ranges[std::min<std::uint8_t>(rangeChoice(), 2)];
}

std::int8_t ModRangeAmountParam::getSourceId() const
{
    if (_slot < 2)
        return static_cast<std::int8_t>(_slot);
    return _pSource != nullptr ? sourceIdOf(_pSource->getControllingParam()) : std::int8_t{-1};
}

float ModRangeAmountParam::normalise(float v) const
{
    // A value beyond the current range (set before the range was lowered) sits at the end.
    return std::clamp(v / getRange() * 0.5f + 0.5f, 0.0f, 1.0f);
}

float ModRangeAmountParam::denormalise(float n) const
{
    // Inverse of normalise within the range: n = 0.75 gives 0.5 at a range of 1 and 2.0 at a range
    // of 4.
    return (n - 0.5f) * 2.0f * getRange();
}

void ModRangeAmountParam::onControllingParamChange(std::uint8_t, const ParamChangeContext* pContext)
{
    // The range choice is already the new one here, while the position is still the old one. An
    // amount of 0 sits at n = 0.5 and stays 0 in every range, so the control is redrawn but no
    // change is reported.
    const bool bChanged = setValue(denormalise(getNormValue()));
    dispatchToUI(pContext->bAsync, pContext->updateContext);
    if (bChanged)
        notifyControllingChange(pContext);
}

void ModRangeAmountParam::SourceListener::onControllingParamChange(std::uint8_t,
                                                                   const ParamChangeContext* pContext)
{
    _owner.dispatchToUI(pContext->bAsync, pContext->updateContext);
}

AModAmountParam::AModAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot,
                                 ControllingParam& range, ControllingParam* pSource,
                                 BoundValueT<float>::Arg storage)
    : ModRangeAmountParam(pOwner, name, slot, range, pSource, s_ranges, 60, storage)
{}

std::string AModAmountParam::getValueText(int) const
{
    const float v = getValue();
    if (v == 0.0f)
        return "0";
    // The value is a power of two, so 1.0 is a gain of 2, about 6.02 dB, and -1.0 is about -6.02
    // dB.
    return ValueText::fixed(20.0 * std::log10(std::exp2(static_cast<double>(v))), 1, 2) + "dB";
}

PModAmountParam::PModAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot,
                                 ControllingParam& range, ControllingParam* pSource,
                                 BoundValueT<float>::Arg storage)
    : ModRangeAmountParam(pOwner, name, slot, range, pSource, s_ranges, 120, storage)
{}

std::string PModAmountParam::getValueText(int) const
{
    const float v = getValue();
    if (v == 0.0f)
        return "0";
    // The unit follows the chosen range, not the size: 0.05 octave reads as 60 cents in the lowest
    // range and as 0.6 semitones in the others.
    if (rangeChoice() == 0)
        return std::to_string(ValueText::roundAway(static_cast<double>(v) * 1200.0)) + "c";
    return ValueText::fixed(static_cast<double>(v) * 12.0, 1) + "s";
}

}  // namespace Synth
