#pragma once

#include "Parameters/ParameterT.h"

#include <cstdint>
#include <span>
#include <string>

// Modulation-source identifiers -1..17 and their names ("None", "LFO1", ... "Uni #"). The name of
// sample-and-hold is written "S&&H" so that a Windows control shows "S&H".
const char* getSourceName(int sourceId);

// The identifier a source selector holds (any selector keeping it in a signed byte); -1 for a
// parameter that keeps none.
std::int8_t sourceIdOf(const ParameterBase& selector);

// A source selector over all identifiers -1..17 held in a signed byte of another object; its
// integer view is value + 1.
class SignedSourceParam : public ParameterT<std::int8_t, BoundValueT<std::int8_t>>
{
    using Base = ParameterT<std::int8_t, BoundValueT<std::int8_t>>;

public:
    SignedSourceParam(GroupParamT* pOwner, const char* name, int init, BoundValueT<std::int8_t>::Arg storage);

    std::int8_t getMin() const override { return -1; }
    std::int8_t getMax() const override { return 17; }
    std::int8_t getZeroValue() const override { return -1; }
    float normalise(std::int8_t v) const override;
    std::int8_t denormalise(float n) const override;

    std::string getValueText(int style) const override;
    std::pair<int, int> getDisplayRange() const override { return {-1, 17}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return 19; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return getValue() + 1; }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::int8_t valueFromInt(int i) const override { return static_cast<std::int8_t>(i - 1); }
};

// A source selector over a fixed list of identifiers held in a signed byte of another object; its
// integer view is the position in the list. Texts of format version 5 knew fewer entries.
class SourceListParam : public ParameterT<std::int8_t, BoundValueT<std::int8_t>>
{
    using Base = ParameterT<std::int8_t, BoundValueT<std::int8_t>>;

public:
    struct List
    {
        std::span<const std::int8_t> values;
        int version5Count;  // entries a version-5 text spread its normalised values over
    };
    static const List s_list14;  // -1, 0..11, 17
    static const List s_list9;   // -1, 5..11, 17

    SourceListParam(GroupParamT* pOwner, const char* name, const List& list, int init,
                    BoundValueT<std::int8_t>::Arg storage);

    std::int8_t getMin() const override { return -1; }
    std::int8_t getMax() const override { return 17; }
    std::int8_t getZeroValue() const override { return -1; }
    float normalise(std::int8_t v) const override;
    std::int8_t denormalise(float n) const override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override;
    // One more than the last position, as the editor's controls expect.
    std::pair<int, int> getDisplayRange() const override { return {0, count()}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return count(); }
    std::string getChoiceText(int i) const override;
    int getInt() const override;
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::int8_t valueFromInt(int i) const override;

private:
    int count() const { return static_cast<int>(_list.values.size()); }
    std::int8_t entry(float n, int entries) const;

    const List& _list;
};
