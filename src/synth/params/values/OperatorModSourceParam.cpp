/*
 * Holds a modulation source per selector as an id and keeps sibling selectors from sharing one. A
 * position, choice index or random draw is first turned into an id through the tables, then put to
 * accepts(), which compares it with what the two siblings hold at that moment. A refused id leaves
 * the current value in place. Siblings have to be linked with setSiblings() first, because null
 * links are skipped and nothing is refused without them.
 */
#include "synth/params/values/OperatorModSourceParam.h"

#include "Parameters/RandomSource.h"
#include "Parameters/SourceSelector.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>

namespace Synth {

namespace {

// The source lists of older texts.
constexpr std::array<std::int8_t, 8> s_version5Ids{-1, 2, 4, 7, 8, 9, 10, 11};
// The same index means a different id in each list: index 3 is id 7 in version 5, id 5 in version
// 6 and id 4 in today's s_ids.
constexpr std::array<std::int8_t, 11> s_version6Ids{-1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 17};

// Inside these batches a whole operator's selectors are set one after the other, so a choice held
// by a later sibling is about to be given up.
bool isBatch(const ParamChangeContext* pContext)
{
    // Without a context the strict rule applies, and a source held by any sibling is refused.
    if (pContext == nullptr)
        return false;
    using R = ParamChangeContext::Reason;
    using S = ParamChangeContext::Scope;
    return (pContext->reason == R::Load && pContext->scope == S::Bulk) ||
           (pContext->reason == R::EnvelopeGraphEdit && pContext->scope == S::EnvelopePoints) ||
           (pContext->reason == R::Revert &&
            (pContext->scope == S::EnvelopePoints || pContext->scope == S::Bulk));
}

}  // namespace

// The place in this list is the choice index, and index / 11 is the normalised value, so
// reordering it would change what stored positions mean. It is not sorted: id 3 comes before id 2.
const std::array<std::int8_t, OperatorModSourceBase::s_count> OperatorModSourceBase::s_ids{
    -1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 17};

OperatorModSourceBase::OperatorModSourceBase(GroupParamT* pOwner, const char* name, int init,
                                             BoundValueT<std::int8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::int8_t>(init))
{
    initNormCache();
}

int OperatorModSourceBase::indexOf(int id)
{
    const auto it = std::find(s_ids.begin(), s_ids.end(), id);
    return it == s_ids.end() ? 0 : static_cast<int>(it - s_ids.begin());
}

std::int8_t OperatorModSourceBase::denormalise(float n) const
{
    return s_ids[static_cast<std::size_t>(choiceIndex(n, s_count))];
}

std::int8_t OperatorModSourceBase::valueFromInt(int i) const
{
    return s_ids[static_cast<std::size_t>(std::clamp(i, 0, s_count - 1))];
}

std::string OperatorModSourceBase::getValueText(int) const
{
    // Going through indexOf() makes an id outside the list read as "None" instead of indexing past
    // the table.
    return getSourceName(s_ids[static_cast<std::size_t>(indexOf(getValue()))]);
}

std::string OperatorModSourceBase::getChoiceText(int i) const
{
    return getSourceName(valueFromInt(i));
}

void OperatorModSourceBase::setSiblings(OperatorModSourceBase* pFirst, OperatorModSourceBase* pSecond,
                                        int position)
{
    _siblings = {pFirst, pSecond};
    _position = position;
}

const OperatorModSourceBase* OperatorModSourceBase::holderOf(int id) const
{
    // "None" gets no special treatment here, so callers must deal with -1 first, as several
    // selectors may hold it at once.
    for (const OperatorModSourceBase* p : _siblings)
        if (p != nullptr && p->getValue() == id)
            return p;
    return nullptr;
}

bool OperatorModSourceBase::isChoiceEnabled(int i) const
{
    // Index 0 is tested first, otherwise one sibling on "None" would disable "None" for the
    // others.
    return i == 0 || holderOf(valueFromInt(i)) == nullptr;
}

bool OperatorModSourceBase::accepts(int id, const ParamChangeContext* pContext) const
{
    if (id == -1)
        return true;
    const OperatorModSourceBase* pHolder = holderOf(id);
    if (pHolder == nullptr)
        return true;
    // Example: the first two selectors hold 4 and 5 and a load swaps them. The first may take 5
    // because the second comes later; by the time the second asks for 4, it is free. An earlier
    // holder has already had its turn, and a holder that cannot change would keep its source, so
    // both cases are refused.
    return isBatch(pContext) && pHolder->_position > _position && pHolder->canChange(pContext);
}

bool OperatorModSourceBase::trySet(int id, const ParamChangeContext* pContext)
{
    if (!canChange(pContext) || !accepts(id, pContext))
        return false;
    setValue(static_cast<std::int8_t>(id), pContext);
    return true;
}

void OperatorModSourceBase::setInt(int i, const ParamChangeContext* pContext)
{
    trySet(valueFromInt(i), pContext);
}

bool OperatorModSourceBase::setToInitial(const ParamChangeContext* pContext)
{
    // The test runs before the base call, so a refused reset returns false without touching the
    // value.
    return accepts(getInitValue(), pContext) && Base::setToInitial(pContext);
}

bool OperatorModSourceBase::setToDefault(const ParamChangeContext* pContext)
{
    return accepts(getDefaultValue(), pContext) && Base::setToDefault(pContext);
}

bool OperatorModSourceBase::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    std::int8_t id;
    if (version == 5)
        id = s_version5Ids[static_cast<std::size_t>(choiceIndex(n, 8))];
    else if (version == 6)
        id = s_version6Ids[static_cast<std::size_t>(choiceIndex(n, 11))];
    else
        id = denormalise(n);
    if (!accepts(id, pContext))
        return false;
    setValue(id);
    // The cache is computed from the id, not copied from n, because an older list puts the id
    // elsewhere: id 7 was index 3 of 8 in version 5 and is now 6/11.
    setNormCache(normalise(id));
    return true;
}

void OperatorModSourceBase::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // Only two siblings can hold a source, so a free one comes up soon; a generator stuck on held
    // sources leaves the value as it is instead of spinning.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const bool bSkipNone = source.skipFirstChoice;
        source.skipFirstChoice = false;
        const float d = source.draw();
        // Skipping "None" spreads the draw over indices 1 to 11, otherwise over 0 to 11. The min()
        // covers a draw of exactly 1.0, which would otherwise land one past the end.
        const int index = bSkipNone ? 1 + std::min(static_cast<int>(d * 11.0f), 10)
                                    : std::min(static_cast<int>(d * 12.0f), 11);
        const int id = valueFromInt(index);
        if (index == 0 || accepts(id, pContext)) {
            trySet(id, pContext);
            return;
        }
    }
}

}  // namespace Synth
