#pragma once

#include "Parameters/ParameterT.h"
#include "Parameters/RandomSource.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace Synth {

struct PartIntChoiceSpec
{
    // The value of a text of an older version, or nothing when the version needs no conversion.
    using LegacyFn = std::optional<int> (*)(float n, int version);
    using TextFn = std::string (*)(int value);

    int init = 0;
    int min = 0;
    int max = 1;
    int zero = 0;                 // the value of a reset to zero
    TextFn pText = nullptr;       // plain number when null
    bool bRoundNegative = false;  // signed ranges round negative positions away from zero
    LegacyFn pLegacy = nullptr;
};

// A whole-number setting of a part held in one byte of the part's record ("Channel", "Voices",
// "Transpose", ...): choice i stands for min + i, the normalised value follows the choice index.
template <typename T> class PartIntChoiceParamT : public ParameterT<T, BoundValueT<T>>
{
    using Base = ParameterT<T, BoundValueT<T>>;

public:
    using Spec = PartIntChoiceSpec;

    PartIntChoiceParamT(GroupParamT* pOwner, const char* name, const Spec& spec,
                        typename BoundValueT<T>::Arg storage)
        : Base(pOwner, name, storage, static_cast<T>(spec.init)), _spec(spec)
    {
        this->initNormCache();
    }

    T getMin() const override { return static_cast<T>(_spec.min); }
    T getMax() const override { return static_cast<T>(_spec.max); }
    T getZeroValue() const override { return static_cast<T>(_spec.zero); }
    float normalise(T v) const override
    {
        return static_cast<float>(v - _spec.min) / static_cast<float>(_spec.max - _spec.min);
    }
    T denormalise(float n) const override
    {
        const float t = n * static_cast<float>(count()) + static_cast<float>(_spec.min);
        const int v = _spec.bRoundNegative && t < 0.0f ? static_cast<int>(t - 0.5f) : static_cast<int>(t);
        return static_cast<T>(std::clamp(v, _spec.min, _spec.max));
    }
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override
    {
        if (_spec.pLegacy != nullptr) {
            if (const std::optional<int> v = _spec.pLegacy(n, version)) {
                this->setValue(static_cast<T>(std::clamp(*v, _spec.min, _spec.max)));
                this->setNormCache(normalise(this->getValue()));
                return true;
            }
        }
        return Base::setNormalisedRaw(n, pContext, version);
    }

    std::string getValueText(int) const override { return textOf(this->getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {0, count() - 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return count(); }
    std::string getChoiceText(int i) const override { return textOf(_spec.min + i); }
    int getInt() const override { return this->getValue() - _spec.min; }
    bool isSameValue(float a, float b) const override { return this->denormalise(a) == this->denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override
    {
        this->setInt(source.randomIndex(count()), pContext);
    }

protected:
    T valueFromInt(int i) const override
    {
        return static_cast<T>(std::clamp(_spec.min + i, _spec.min, _spec.max));
    }

private:
    int count() const { return _spec.max - _spec.min + 1; }
    std::string textOf(int v) const { return _spec.pText != nullptr ? _spec.pText(v) : std::to_string(v); }

    const Spec _spec;
};

}  // namespace Synth
