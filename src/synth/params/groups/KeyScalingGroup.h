#pragma once

#include "Parameters/GroupParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "common/RelaxedValue.h"
#include "synth/params/values/NoteParam.h"

#include <cstdint>

namespace Synth {

// The keyboard scaling of an envelope's rates (" KeyRateScale") or levels (" KeyAmpScale"): "L"
// scales the keys below "Breakpoint", "R" the keys from it upwards, each with a linear or
// exponential curve.
class KeyScalingGroup : public GroupParamT
{
public:
    enum class Kind : std::uint8_t
    {
        Rate,
        Amp
    };

    struct Values
    {
        RelaxedValue<std::uint8_t> breakpoint = 60;
        RelaxedValue<float> left = 0.0f;
        RelaxedValue<float> right = 0.0f;
        RelaxedValue<std::uint8_t> slopeLeft = 0;
        RelaxedValue<std::uint8_t> slopeRight = 0;
    };

    // bNeutral: no scaling at all (the modulation envelope).
    KeyScalingGroup(GroupParamT* pParent, const std::string& envelopeName, Kind kind, bool bNeutral);

    // Sets each parameter to the normalised value of the same parameter of another group.
    void copyFrom(const KeyScalingGroup& other, const ParamChangeContext* pContext);

    const Values& getValues() const { return _values; }
    Kind getKind() const { return _kind; }

private:
    const Kind _kind;
    Values _values;

public:
    NoteParam breakpoint;
    BoundFloatPosNeg left;
    BoundFloatPosNeg right;
    ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>> slopeLeft;
    ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>> slopeRight;
};

}  // namespace Synth
