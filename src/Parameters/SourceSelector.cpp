/*
 * Two kinds of selector translate a stored source identifier into a normalised float, a choice
 * position and a text. SignedSourceParam does it by arithmetic over the whole range,
 * SourceListParam by looking up the position in its list. In both, normalising spreads n choices
 * over n - 1 steps while the way back cuts 0..1 into n parts, so a listed value survives the round
 * trip.
 */
#include "Parameters/SourceSelector.h"

#include "Parameters/RandomSource.h"
#include "common/Assert.h"

#include <algorithm>

namespace {

// Indexed by identifier + 1, so the order is fixed: "None" is -1, "LFO1" is 0 and "Uni #" is 17.
const char* const s_sourceNames[19] = {"None",   "LFO1",   "LFO2",    "Env",  "S&&H",  "MW", "CTL1",
                                       "CTL2",   "AT C",   "AT P",    "? On", "? Off", "?",  "KeyLin",
                                       "KeyExp", "Vel On", "Vel Off", "Vel",  "Uni #"};

// The first 11 entries here, and the first 6 of s_values9, are what version-5 texts count over. An
// entry inserted among them would change the source such a text loads.
const std::int8_t s_values14[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17};
const std::int8_t s_values9[] = {-1, 5, 6, 7, 8, 9, 10, 11, 17};

}  // namespace

const char* getSourceName(int sourceId)
{
    SOLVANE_ASSERT(sourceId >= -1 && sourceId <= 17);
    return s_sourceNames[sourceId + 1];
}

SignedSourceParam::SignedSourceParam(GroupParamT* pOwner, const char* name, int init,
                                     BoundValueT<std::int8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::int8_t>(init))
{
    initNormCache();
}

float SignedSourceParam::normalise(std::int8_t v) const
{
    return static_cast<float>(v + 1) / 18.0f;
}

// Below zero, the extra 0.5 turns truncation into rounding: n = 0.02 gives x = -0.62, then -1.12,
// hence -1, while n = 0.04 gives -0.24, then -0.74, hence 0. Without it only n = 0 would yield -1.
// At n = 1, x is 18 and the clamp brings it to 17.
std::int8_t SignedSourceParam::denormalise(float n) const
{
    float x = 19.0f * n - 1.0f;
    if (x < 0.0f)
        x -= 0.5f;
    return static_cast<std::int8_t>(std::clamp(static_cast<int>(x), -1, 17));
}

std::string SignedSourceParam::getValueText(int style) const
{
    // The byte lives in another object, so it is clamped before it can index past the name table.
    return getSourceName(std::clamp<int>(getValue(), -1, 17));
}

std::string SignedSourceParam::getChoiceText(int i) const
{
    return i >= 0 && i < 19 ? getSourceName(i - 1) : std::to_string(i);
}

void SignedSourceParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // A draw of exactly 1 would give 19; the minimum keeps it at the last choice, 18.
    setInt(std::min(static_cast<int>(19.0f * source.draw()), 18), pContext);
}

const SourceListParam::List SourceListParam::s_list14{s_values14, 11};
const SourceListParam::List SourceListParam::s_list9{s_values9, 6};

SourceListParam::SourceListParam(GroupParamT* pOwner, const char* name, const List& list, int init,
                                 BoundValueT<std::int8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::int8_t>(init)), _list(list)
{
    initNormCache();
}

// A stored value that is not in the list reports position 0, which is "None" in both lists.
int SourceListParam::getInt() const
{
    const auto it = std::find(_list.values.begin(), _list.values.end(), getValue());
    return it == _list.values.end() ? 0 : static_cast<int>(it - _list.values.begin());
}

std::int8_t SourceListParam::valueFromInt(int i) const
{
    SOLVANE_ASSERT(i >= 0 && i < count());
    return _list.values[static_cast<std::size_t>(i)];
}

float SourceListParam::normalise(std::int8_t v) const
{
    const auto it = std::find(_list.values.begin(), _list.values.end(), v);
    if (it == _list.values.end())
        return 0.0f;
    return static_cast<float>(it - _list.values.begin()) / static_cast<float>(count() - 1);
}

// Cuts 0..1 into `entries` equal parts: on s_list14, n = 0.5 picks position 7 (identifier 6) over
// 14 entries, but position 5 (identifier 4) over 11. The clamp covers n = 1 and values outside the
// range.
std::int8_t SourceListParam::entry(float n, int entries) const
{
    const int i = std::clamp(static_cast<int>(static_cast<float>(entries) * n), 0, entries - 1);
    return _list.values[static_cast<std::size_t>(i)];
}

std::int8_t SourceListParam::denormalise(float n) const
{
    return entry(n, count());
}

bool SourceListParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    setValue(entry(n, version == 5 ? _list.version5Count : count()));
    // The cache is recomputed from the stored value because a version-5 n is on another scale: on
    // s_list14, n = 1 selects identifier 9 at position 10, which now normalises to 10/13.
    setNormCache(normalise(getValue()));
    return true;
}

std::string SourceListParam::getValueText(int style) const
{
    return getSourceName(std::clamp<int>(getValue(), -1, 17));
}

std::string SourceListParam::getChoiceText(int i) const
{
    return i >= 0 && i < count() ? getSourceName(_list.values[static_cast<std::size_t>(i)])
                                 : std::to_string(i);
}

// With skipFirstChoice the draw covers positions 1 to n - 1: for 14 entries, 0.5 gives 1 + 6 = 7.
// The flag is cleared after this draw so that it does not shape the next selector.
void SourceListParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    const int n = count();
    int i = source.skipFirstChoice ? 1 + static_cast<int>(static_cast<float>(n - 1) * source.draw())
                                   : static_cast<int>(static_cast<float>(n) * source.draw());
    i = std::min(i, n - 1);
    source.skipFirstChoice = false;
    setValue(_list.values[static_cast<std::size_t>(i)], pContext);
}

// The cast targets the base both selector classes share. A result of -1 can also mean that a
// selector holds "None".
std::int8_t sourceIdOf(const ParameterBase& selector)
{
    const auto* p = dynamic_cast<const ParameterT<std::int8_t, BoundValueT<std::int8_t>>*>(&selector);
    return p != nullptr ? p->getValue() : std::int8_t{-1};
}
