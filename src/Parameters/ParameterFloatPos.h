#pragma once

#include "Parameters/ParameterT.h"
#include "Parameters/RandomSource.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// The value text of a float parameter: (value, style) -> text. Style 3 is the host's display text,
// 2 a short form for tight fields, any other the normal form.
using ValueTextFn = std::string (*)(float value, int style);

struct FloatParamSpec {
    float init = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float skew = 1.0f;  // exponent of the mapping; 1 is linear
    std::int16_t displayMin = 0;
    std::int16_t displayMax = 100;
    ValueTextFn pTextFn = nullptr;
};

// A float mapped from min..max onto 0..1 through a skew exponent:
// n = ((v - min) / (max - min))^(1/skew), v = min + (max - min) n^skew.
template <typename StorageT>
class ParameterFloatPosT : public ParameterT<float, StorageT> {
    using Base = ParameterT<float, StorageT>;

public:
    ParameterFloatPosT(GroupParamT* pOwner, const char* name, const FloatParamSpec& spec,
                       typename StorageT::Arg storage = {})
        : Base(pOwner, name, storage, spec.init), _minVal(spec.min), _maxVal(spec.max), _skew(spec.skew),
          _displayMin(spec.displayMin), _displayMax(spec.displayMax), _pTextFn(spec.pTextFn)
    {
        SOLVANE_ASSERT(_maxVal > _minVal && _skew > 0.0f);
        this->initNormCache();
    }

    float getMin() const override { return _minVal; }
    float getMax() const override { return _maxVal; }
    float getSkew() const { return _skew; }
    float getZeroValue() const override { return _minVal < 0.0f ? 0.0f : _minVal; }

    float normalise(float v) const override
    {
        float nrmVal = (v - _minVal) / (_maxVal - _minVal);
        if (_skew != 1.0f)
            nrmVal = std::pow(nrmVal, 1.0f / _skew);
        if constexpr (StorageT::s_bChecked)
            SOLVANE_ASSERT(nrmVal >= 0.0f && nrmVal <= 1.0f);
        return nrmVal;
    }
    float denormalise(float n) const override
    {
        const float shaped = _skew != 1.0f ? std::pow(n, _skew) : n;
        // min + (max - min) may round past max; the range holds whatever the rounding.
        return std::clamp(_minVal + (_maxVal - _minVal) * shaped, _minVal, _maxVal);
    }

    std::string getValueText(int style) const override
    {
        const float v = this->getValue();
        return _pTextFn != nullptr ? _pTextFn(v, style) : std::to_string(static_cast<int>(v));
    }
    std::pair<int, int> getDisplayRange() const override { return {_displayMin, _displayMax}; }
    bool isDiscrete() const override { return false; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return 0; }
    std::string getChoiceText(int i) const override
    {
        return _pTextFn != nullptr ? _pTextFn(static_cast<float>(i), 0) : std::to_string(i);
    }
    int getInt() const override
    {
        // A float has no integer view.
        if constexpr (StorageT::s_bChecked)
            SOLVANE_ASSERT(false);
        return 0;
    }
    bool isSameValue(float a, float b) const override
    {
        const float db = denormalise(b);
        if (db == 0.0f)
            return false;
        return std::fabs(1.0f - denormalise(a) / db) < 0.0001f;
    }

    // A window of width amount around the current position, shifted (not shrunk) at the ends; the
    // draw is uniform in value, not in normalised position.
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override
    {
        const float a = source.takeAmount();
        float r = source.draw();
        if (a < 1.0f) {
            float c = this->getNormValue();
            if (_skew != 1.0f)
                c = std::pow(c, _skew);
            const float lo = std::max(0.0f, std::min(c - a / 2.0f, 1.0f - a));
            const float hi = std::min(1.0f, std::max(c + a / 2.0f, a));
            r = lo + (hi - lo) * r;
        }
        if (_skew != 1.0f)
            r = std::pow(r, 1.0f / _skew);
        this->setNormalised(std::clamp(r, 0.0f, 1.0f), pContext, -1);
    }

protected:
    const float _minVal;
    const float _maxVal;
    const float _skew;
    const std::int16_t _displayMin;
    const std::int16_t _displayMax;
    const ValueTextFn _pTextFn;
};

using ParameterFloatPos = ParameterFloatPosT<InsideValueT<float>>;
using BoundFloatPos = ParameterFloatPosT<BoundValueT<float>>;
