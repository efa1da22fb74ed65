#pragma once

#include "Parameters/ParameterT.h"

#include <cstdint>

namespace Synth {

// An operator's "Wave": a waveform code byte (family in bits 4-7, shape group 0, 1, 2, 6 or 7 in
// bits 1-3, sign in bit 0) chosen among 130 entries: choice f x 10 + g x 2 + sign, with g the
// position of the shape group. Shown by the waveform name ("A1+" .. "M5-").
class WaveParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    static constexpr int s_count = 130;

    WaveParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage);

    static std::uint8_t codeOf(int choice);
    static int choiceOf(std::uint8_t code);

    std::uint8_t getMin() const override { return 0; }
    std::uint8_t getMax() const override { return 0xCF; }
    std::uint8_t getZeroValue() const override { return 0; }
    float normalise(std::uint8_t v) const override { return static_cast<float>(choiceOf(v)) / 129.0f; }
    std::uint8_t denormalise(float n) const override;
    // Texts up to version 2 knew eight waveforms.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override;
    std::pair<int, int> getDisplayRange() const override { return {0, s_count - 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return s_count; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return choiceOf(getValue()); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::uint8_t valueFromInt(int i) const override { return codeOf(i); }
};

}  // namespace Synth
