#pragma once

#include "Parameters/ParameterFloatPos.h"
#include "Parameters/SourceSelector.h"

namespace Synth {

// An envelope level: 0..1 for an operator envelope, -1..+1 for the modulation envelope, both
// with skew 2.5 (n = v^0.4; bipolar sign(v) |v|^0.4 x 0.5 + 0.5). Shown in decibels ("-0.9dB",
// "-inf"), a bipolar level by its size.
class EnvelopeLevelParam : public ParameterFloatPosT<BoundValueT<float>>
{
    using Base = ParameterFloatPosT<BoundValueT<float>>;

public:
    EnvelopeLevelParam(GroupParamT* pOwner, const char* name, bool bBipolar, float init,
                       BoundValueT<float>::Arg storage);

    float getZeroValue() const override { return 0.0f; }
    float normalise(float v) const override;
    float denormalise(float n) const override;

private:
    const bool _bBipolar;
};

// The envelope's "Rate Mod Src": 14 sources (-1, 0..11, 17). Older texts knew fewer: versions
// 0..2 six, versions 3 and 4 nine, version 5 the first eleven.
class EnvRateModSrcParam : public SourceListParam
{
public:
    EnvRateModSrcParam(GroupParamT* pOwner, BoundValueT<std::int8_t>::Arg storage);

    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;
};

}  // namespace Synth
