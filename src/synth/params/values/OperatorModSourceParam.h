#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterT.h"

#include <array>
#include <cstdint>

namespace Synth {

// An operator's "Mod Src 3" .. "Mod Src 5": the source of a selectable modulation slot, a source
// id among 12 choices. The three selectors of one operator never hold the same source (other than
// "None"): a choice held by a sibling is refused, except inside a batch (a load, a revert, an
// envelope-graph edit of several points) where the holding sibling comes later and is about to be
// set itself. Its dependants (the slot's amounts) hear of every change of source.
class OperatorModSourceBase : public ParameterT<std::int8_t, BoundValueT<std::int8_t>>
{
    using Base = ParameterT<std::int8_t, BoundValueT<std::int8_t>>;

public:
    static constexpr int s_count = 12;
    static const std::array<std::int8_t, s_count> s_ids;  // -1, 3, 2, 4, 5 .. 11, 17

    OperatorModSourceBase(GroupParamT* pOwner, const char* name, int init,
                          BoundValueT<std::int8_t>::Arg storage);

    // The choice index of an id, 0 ("None") for an id not in the list.
    static int indexOf(int id);

    std::int8_t getMin() const override { return -1; }
    std::int8_t getMax() const override { return 17; }
    std::int8_t getZeroValue() const override { return -1; }
    float normalise(std::int8_t v) const override { return static_cast<float>(indexOf(v)) / (s_count - 1); }
    std::int8_t denormalise(float n) const override;

    std::string getValueText(int style) const override;
    std::pair<int, int> getDisplayRange() const override { return {0, s_count}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return s_count; }
    std::string getChoiceText(int i) const override;
    bool isChoiceEnabled(int i) const override;
    int getInt() const override { return indexOf(getValue()); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }

    // The sibling test of every store: whether id may be taken under the context.
    bool accepts(int id, const ParamChangeContext* pContext) const;
    // The typed notifying set behind the test.
    bool trySet(int id, const ParamChangeContext* pContext);

    void setInt(int i, const ParamChangeContext* pContext) override;
    bool setToInitial(const ParamChangeContext* pContext) override;
    bool setToDefault(const ParamChangeContext* pContext) override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

    void setSiblings(OperatorModSourceBase* pFirst, OperatorModSourceBase* pSecond, int position);
    int getPosition() const { return _position; }

protected:
    std::int8_t valueFromInt(int i) const override;

private:
    const OperatorModSourceBase* holderOf(int id) const;

    std::array<OperatorModSourceBase*, 2> _siblings{};
    int _position = 0;  // 0 for "Mod Src 3" .. 2 for "Mod Src 5"
};

using OperatorModSourceParam = ControllingParamT<OperatorModSourceBase>;

}  // namespace Synth
