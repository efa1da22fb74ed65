#pragma once

#include "Parameters/ParameterT.h"
#include "Parameters/RandomSource.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>
#include <string>

struct IntRangeParamSpec
{
    int init = 0;
    int min = 0;
    int max = 1;
    const char* pUnit = "";  // follows the number in value and choice texts ("Hz")
};

// An integer among the N = max - min + 1 whole numbers min..max, shown as a choice of N entries
// whose texts are the numbers. The integer view is the choice index (value - min), and the
// normalised value follows the index: n = (v - min) / (N - 1), v = min(floor(N n + min), max).
template <typename StorageT> class ParameterIntRangeT : public ParameterT<int, StorageT>
{
    using Base = ParameterT<int, StorageT>;

public:
    ParameterIntRangeT(GroupParamT* pOwner, const char* name, const IntRangeParamSpec& spec,
                       typename StorageT::Arg storage = {})
        : Base(pOwner, name, storage, spec.init), _minVal(spec.min), _maxVal(spec.max), _pUnit(spec.pUnit)
    {
        SOLVANE_ASSERT(_maxVal > _minVal && spec.init >= _minVal && spec.init <= _maxVal);
        this->initNormCache();
    }

    // The typed notifying set for a value from outside the range (a stored text): the parameter
    // limits it to its range first.
    void setValueLimited(int v, const ParamChangeContext* pContext)
    {
        this->setValue(std::clamp(v, _minVal, _maxVal), pContext);
    }

    int getMin() const override { return _minVal; }
    int getMax() const override { return _maxVal; }
    int getZeroValue() const override { return _minVal <= 0 && _maxVal >= 0 ? 0 : _minVal; }
    float normalise(int v) const override
    {
        return static_cast<float>(v - _minVal) / static_cast<float>(_maxVal - _minVal);
    }
    int denormalise(float n) const override
    {
        const float v = std::floor(n * static_cast<float>(count()) + static_cast<float>(_minVal));
        return std::clamp(static_cast<int>(v), _minVal, _maxVal);
    }

    std::string getValueText(int style) const override { return textOf(this->getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {_minVal, _maxVal}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return count(); }
    std::string getChoiceText(int i) const override { return textOf(_minVal + i); }
    int getInt() const override { return this->getValue() - _minVal; }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override
    {
        const int n = count();
        this->setInt(std::min(static_cast<int>(static_cast<float>(n) * source.draw()), n - 1), pContext);
    }

protected:
    int valueFromInt(int i) const override { return _minVal + i; }

private:
    int count() const { return _maxVal - _minVal + 1; }
    std::string textOf(int v) const { return std::to_string(v) + _pUnit; }

    const int _minVal;
    const int _maxVal;
    const char* const _pUnit;
};

using IntRangeParam = ParameterIntRangeT<InsideValueT<int>>;
