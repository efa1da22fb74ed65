#pragma once

#include "Parameters/ParameterT.h"

#include <cstdint>

namespace Synth {

// A MIDI note number 0..127 shown as a note name and octave (60 is "C3"); its choices are the
// plain numbers.
class NoteParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    NoteParam(GroupParamT* pOwner, const char* name, int init, BoundValueT<std::uint8_t>::Arg storage);

    static std::string noteText(int note);

    std::uint8_t getMin() const override { return 0; }
    std::uint8_t getMax() const override { return 127; }
    std::uint8_t getZeroValue() const override { return 0; }
    float normalise(std::uint8_t v) const override { return static_cast<float>(v) / 127.0f; }
    std::uint8_t denormalise(float n) const override;

    std::string getValueText(int style) const override { return noteText(getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {0, 127}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return 128; }
    std::string getChoiceText(int i) const override { return std::to_string(i); }
    int getInt() const override { return getValue(); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;
};

// A MIDI controller number from the 68 selectable ones (2, 3, 4, 9, 11-31, 70-83, 85-95,
// 102-119), shown "CC" and the number; its integer view is the position in that list.
class CcNumberParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    static constexpr int s_count = 68;

    CcNumberParam(GroupParamT* pOwner, const char* name, int initNumber,
                  BoundValueT<std::uint8_t>::Arg storage);

    static int getNumber(int position);
    // The position of a controller number in the list, 0 when it is not selectable.
    static int positionOf(int number);

    std::uint8_t getMin() const override { return 0; }
    std::uint8_t getMax() const override { return 119; }
    std::uint8_t getZeroValue() const override { return 2; }
    float normalise(std::uint8_t v) const override;
    std::uint8_t denormalise(float n) const override;

    std::string getValueText(int style) const override { return "CC" + std::to_string(getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {0, s_count}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return s_count; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return positionOf(getValue()); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::uint8_t valueFromInt(int i) const override;
};

}  // namespace Synth
