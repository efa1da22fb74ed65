/*
 * Converts, names and randomises the settings of a modulation-matrix slot. A normalised value from
 * a current text goes to the base class; an older one is read as a position in the list of its
 * time, mapped to today's value and stored. The normalised cache is then rebuilt from that value,
 * because the old number would point to another entry in today's longer list. The amount has no
 * such conversion: it registers with its slot's source as a dependant and redraws when the source
 * changes.
 */
#include "synth/params/values/ModMatrixValueParams.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>

namespace Synth {

namespace {

// Version 5 texts had no "CTL1" and "CTL2"; older ones also no "AT C" and "AT P".
constexpr std::int8_t s_sources16[16] = {-1, 0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::int8_t s_sources14[14] = {-1, 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16};
// Texts of versions 3 to 5 listed 21 destinations: without "FB 2" to "FB 6", and "FB 1" before "Detune".
constexpr std::int8_t s_dests21[21] = {-1, 0,  2,  1,  8,  9,  10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Indexed by destination + 1, since "None" is -1; the order must agree with the values in
// s_dests21.
const char* const s_destNames[ModDestParam::s_count] = {
    "None",   "Pan",     "Detune", "FB 1",    "FB 2",    "FB 3",    "FB 4",    "FB 5",   "FB 6",
    "Dpth 1", "Dpth 2",  "Dpth 3", "Dpth 4",  "Dpth 5",  "Dpth 6",  "PartLvl", "RevSnd", "LF1 Rt",
    "LF2 Rt", "S&&H Rt", "OD",     "Chrs Rt", "Chrs Dp", "ChrsMix", "Dly Lvl", "Dly FB"};

const char* const s_polarityNames[3] = {"Bipolar", "Monopolar", "Rectified"};

}  // namespace

ModSourceParam::ModSourceParam(GroupParamT* pOwner, const char* name, int init, std::uint8_t flags,
                               BoundValueT<std::int8_t>::Arg storage)
    : ControllingParamT<SignedSourceParam>(pOwner, name, init, storage), _flags(flags)
{}

std::int8_t ModSourceParam::fromStored(float n, int version)
{
    if (version == 5)
        return s_sources16[choiceIndex(n, 16)];
    if (version >= 0 && version <= 4)
        return s_sources14[choiceIndex(n, 14)];
    return -1;  // not used: current texts denormalise
}

bool ModSourceParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 6)
        return SignedSourceParam::setNormalisedRaw(n, pContext, version);
    setValue(fromStored(n, version));
    setNormCache(normalise(getValue()));
    return true;
}

ModDestParam::ModDestParam(GroupParamT* pOwner, const char* name, int init, std::uint8_t flags,
                           BoundValueT<std::int8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::int8_t>(init)), _flags(flags)
{
    initNormCache();
}

const char* ModDestParam::getDestName(int dest)
{
    // The clamp makes any int acceptable: values below -1 read "None", values above 24 read "Dly
    // FB".
    return s_destNames[std::clamp(dest, -1, 24) + 1];
}

std::int8_t ModDestParam::denormalise(float n) const
{
    // The cast truncates towards zero, so without the extra 0.5 everything between -1 and 0 would
    // become 0 and "None" would need n = 0 exactly. With it, n = 0.01 gives -0.74, then -1.24,
    // hence -1 ("None"), while n = 0.03 gives -0.22, then -0.72, hence 0 ("Pan"). At n = 1 the
    // result is 25 and the clamp brings it back to 24.
    float x = 26.0f * n - 1.0f;
    if (x < 0.0f)
        x -= 0.5f;
    return static_cast<std::int8_t>(std::clamp(static_cast<int>(x), -1, 24));
}

bool ModDestParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 6)
        return Base::setNormalisedRaw(n, pContext, version);
    if (version <= 2)
        return false;
    // The table also undoes the old order: position 2 gives value 2 ("FB 1"), position 3 gives
    // value 1 ("Detune"), and position 4 jumps to 8 ("Dpth 1").
    setValue(s_dests21[choiceIndex(n, 21)]);
    setNormCache(normalise(getValue()));
    return true;
}

std::string ModDestParam::getChoiceText(int i) const
{
    // Takes a choice position counted from 0, unlike getDestName, which takes the value counted
    // from -1.
    return i >= 0 && i < s_count ? s_destNames[i] : std::to_string(i);
}

void ModDestParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    setInt(source.randomIndex(s_count), pContext);
}

ModPolarityParam::ModPolarityParam(GroupParamT* pOwner, const char* name, int init,
                                   BoundValueT<std::uint8_t>::Arg storage, bool bTwoEntriesBeforeVersion3)
    : Base(pOwner, name, ChoiceParamSpec{init, s_polarityNames}, storage),
      _bTwoEntriesBeforeVersion3(bTwoEntriesBeforeVersion3)
{}

bool ModPolarityParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (!_bTwoEntriesBeforeVersion3 || version < 0 || version >= 3)
        return Base::setNormalisedRaw(n, pContext, version);
    // Two entries can only yield 0 or 1, so "Rectified" never results from such a text.
    setValue(static_cast<std::uint8_t>(choiceIndex(n, 2)));
    setNormCache(normalise(getValue()));
    return true;
}

ModAmountParam::ModAmountParam(GroupParamT* pOwner, const char* name, float init, ControllingParam& source,
                               BoundValueT<float>::Arg storage)
    : BoundFloatPosNeg(pOwner, name, FloatParamSpec{init, -1.0f, 1.0f, 1.0f, 100, -100, nullptr}, storage),
      _source(source)
{
    // The selector is kept by reference and read again by getSourceId, so it must outlive this
    // parameter.
    source.addDependant(this);
}

std::string ModAmountParam::getValueText(int style) const
{
    return ValueText::percent(getValue());
}

std::int8_t ModAmountParam::getSourceId() const
{
    return sourceIdOf(_source.getControllingParam());
}

void ModAmountParam::onControllingParamChange(std::uint8_t, const ParamChangeContext* pContext)
{
    dispatchToUI(pContext->bAsync, pContext->updateContext);
}

}  // namespace Synth
