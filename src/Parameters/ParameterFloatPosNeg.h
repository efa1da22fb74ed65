/*
 * Replaces the mapping of the float parameter with one symmetric about zero, so that the skew
 * bends both halves alike and 0 sits at position 0.5.
 */
#pragma once

#include "DSP/DSPScalar.h"
#include "Parameters/ParameterFloatPos.h"

// A bipolar float -1..+1 (the minimum and maximum of its FloatParamSpec are ignored):
// n = 0.5 + 0.5 s(v, 1/skew), v = s(2n - 1, skew), s the signed power.
template <typename StorageT>
class ParameterFloatPosNegT : public ParameterFloatPosT<StorageT> {
    using Base = ParameterFloatPosT<StorageT>;

public:
    ParameterFloatPosNegT(GroupParamT* pOwner, const char* name, const FloatParamSpec& spec,
                          typename StorageT::Arg storage = {})
        : Base(pOwner, name, bipolar(spec), storage)
    {
        // The base constructor filled the cache with its own normalise; at value 0 and skew 2 that
        // is about 0.707, where this mapping needs 0.5.
        this->initNormCache();
    }

    float normalise(float v) const override
    {
        // With skew 2, -0.25 becomes -0.5 and lands at n = 0.25; denormalise squares it back to
        // -0.25.
        const float s = this->_skew != 1.0f ? DSPScalar::signedPow(v, 1.0f / this->_skew) : v;
        return 0.5f + 0.5f * s;
    }
    float denormalise(float n) const override
    {
        const float x = 2.0f * n - 1.0f;
        return this->_skew != 1.0f ? DSPScalar::signedPow(x, this->_skew) : x;
    }

private:
    static FloatParamSpec bipolar(FloatParamSpec spec)
    {
        spec.min = -1.0f;
        spec.max = 1.0f;
        return spec;
    }
};

using ParameterFloatPosNeg = ParameterFloatPosNegT<InsideValueT<float>>;
using BoundFloatPosNeg = ParameterFloatPosNegT<BoundValueT<float>>;
