/*
 * Reads stored positions of choices against the list length their version knew, then keeps the
 * value in today's numbering. Current texts, and version -1, go straight to the base class. For
 * older ones the index is found on the shorter list and turned into a value, and the normalised
 * cache is rebuilt from that value, since the old position no longer points at the same entry.
 */
#include "synth/params/values/PartChoiceParams.h"

#include "Parameters/RandomSource.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>

namespace Synth {

namespace {

// The index is the stored value, and both s_linear and s_oldSlopes rely on this order.
const char* const s_slopeNames[9] = {"Log4", "Log2", "Log1", "Lin", "Exp1", "Exp2", "Exp4", "Exp8", "Exp16"};
// Indexed by the old choice, which ran in the opposite direction: old 0 becomes 8, old 1 becomes 3
// and old 2 becomes 0.
constexpr std::uint8_t s_oldSlopes[3] = {8, 3, 0};  // "Exp16", "Lin", "Log4"

const char* const s_scaleNames[14] = {"12-EDO", "Just 5S1", "Just 5S2", "Just 5A", "Just 7",
                                      "Harm",   "15-EDO",   "17-EDO",   "19-EDO",  "22-EDO",
                                      "24-EDO", "31-EDO",   "Bohlen-P", "MTS-ESP"};

}  // namespace

EnvSlopeParam::EnvSlopeParam(GroupParamT* pOwner, const char* name, int init,
                             BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, name, ChoiceParamSpec{init, s_slopeNames}, storage)
{}

bool EnvSlopeParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 3)
        return Base::setNormalisedRaw(n, pContext, version);
    setValue(s_oldSlopes[choiceIndex(n, 3)]);
    setNormCache(normalise(getValue()));
    return true;
}

TuningChoiceParam::TuningChoiceParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, "Scale", ChoiceParamSpec{0, s_scaleNames}, storage)
{}

bool TuningChoiceParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 4)
        return Base::setNormalisedRaw(n, pContext, version);
    // The index needs no table, because the newer entry was added at the end and the first 13 kept
    // their numbers.
    setValue(static_cast<std::uint8_t>(choiceIndex(n, 13)));
    setNormCache(normalise(getValue()));
    return true;
}

UnisonVoicesParam::UnisonVoicesParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, "Unison Voices", storage, 1)
{
    initNormCache();
}

std::uint8_t UnisonVoicesParam::denormalise(float n) const
{
    return static_cast<std::uint8_t>(choiceIndex(n, 4) + 1);
}

bool UnisonVoicesParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 3)
        return Base::setNormalisedRaw(n, pContext, version);
    setValue(static_cast<std::uint8_t>(choiceIndex(n, 3) + 1));
    // Three voices sat at the top of the old range but are now (3 - 1) / 3, about 0.67, so n
    // cannot be reused.
    setNormCache(normalise(getValue()));
    return true;
}

void UnisonVoicesParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // This passes a choice index, not a voice count; valueFromInt() adds the 1.
    setInt(source.randomIndex(4), pContext);
}

}  // namespace Synth
