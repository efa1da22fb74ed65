#pragma once

#include "Parameters/ParameterChoice.h"

#include <cstdint>

namespace Synth {

// Choices of the part and the envelopes whose entry lists grew between versions: older texts are
// read over the entries they knew.

// An envelope stage slope: 0 "Log4" .. 3 "Lin" .. 8 "Exp16". A reset to zero gives "Lin". Texts
// below version 3 had three slopes ("Exp16", "Lin", "Log4").
class EnvSlopeParam : public ParameterChoiceT<std::uint8_t, 9, BoundValueT<std::uint8_t>>
{
    using Base = ParameterChoiceT<std::uint8_t, 9, BoundValueT<std::uint8_t>>;

public:
    static constexpr std::uint8_t s_linear = 3;

    EnvSlopeParam(GroupParamT* pOwner, const char* name, int init, BoundValueT<std::uint8_t>::Arg storage);

    std::uint8_t getZeroValue() const override { return s_linear; }
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;
};

// The part's "Scale": 0 "12-EDO" .. 13 "MTS-ESP". Texts below version 4 had no "MTS-ESP".
class TuningChoiceParam : public ParameterChoiceT<std::uint8_t, 14, BoundValueT<std::uint8_t>>
{
    using Base = ParameterChoiceT<std::uint8_t, 14, BoundValueT<std::uint8_t>>;

public:
    TuningChoiceParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage);

    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;
};

// The part's "Unison Voices": the values 1..4, choice index value - 1. Texts below version 3 knew
// 1..3.
class UnisonVoicesParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    UnisonVoicesParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage);

    std::uint8_t getMin() const override { return 1; }
    std::uint8_t getMax() const override { return 4; }
    std::uint8_t getZeroValue() const override { return 1; }
    float normalise(std::uint8_t v) const override { return static_cast<float>(v - 1) / 3.0f; }
    std::uint8_t denormalise(float n) const override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override { return std::to_string(getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {1, 4}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return 4; }
    std::string getChoiceText(int i) const override { return std::to_string(i + 1); }
    int getInt() const override { return getValue() - 1; }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::uint8_t valueFromInt(int i) const override
    {
        return static_cast<std::uint8_t>(std::clamp(i, 0, 3) + 1);
    }
};

}  // namespace Synth
