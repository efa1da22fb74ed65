/*
 * Maps whole-number choices to and from a normalised position, for a list of N entries and for a
 * two-state byte switch. A position comes in through denormalise, which cuts 0..1 into bands of
 * equal width, and a value goes out through normalise, which spaces the entries evenly from 0 to
 * 1. Storing, caching and notifying stay in ParameterT, which calls back into these mappings.
 * Random changes pick an index and go through setInt, so they share its lock test and
 * notification.
 */
#pragma once

#include "Parameters/ParameterT.h"
#include "Parameters/RandomSource.h"

#include <algorithm>
#include <cstdint>
#include <string>

struct ChoiceParamSpec {
    int init = 0;
    const char* const* pNames = nullptr;  // fixed table of N entry names, or null for numbers
};

// A choice among N entries with the values 0..N-1: n = v / (N - 1), v = min(trunc(N n), N - 1).
template <typename T, int N, typename StorageT>
class ParameterChoiceT : public ParameterT<T, StorageT> {
    using Base = ParameterT<T, StorageT>;
    // N - 1 is the divisor in normalise, so a single entry would divide by zero.
    static_assert(N >= 2);

public:
    // The initial value is stored as given, without clamping, so it must lie in 0..N-1.
    ParameterChoiceT(GroupParamT* pOwner, const char* name, const ChoiceParamSpec& spec,
                     typename StorageT::Arg storage = {})
        : Base(pOwner, name, storage, static_cast<T>(spec.init)), _pNames(spec.pNames)
    {
        // This calls the virtual normalise, which is still pure while the base constructor runs,
        // so it has to wait until here.
        this->initNormCache();
    }

    T getMin() const override { return 0; }
    T getMax() const override { return N - 1; }
    T getZeroValue() const override { return 0; }
    float normalise(T v) const override { return static_cast<float>(v) / static_cast<float>(N - 1); }
    T denormalise(float n) const override
    {
        // With N = 5, entry 3 sits at n = 0.75, which gives 3.75 and truncates back to 3; n = 1
        // gives 5, which the clamp lowers to 4.
        const int i = static_cast<int>(static_cast<float>(N) * n);
        return static_cast<T>(std::clamp(i, 0, N - 1));
    }

    std::string getValueText(int style) const override { return getChoiceText(static_cast<int>(this->getValue())); }
    std::pair<int, int> getDisplayRange() const override { return {0, N - 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return N; }
    std::string getChoiceText(int i) const override
    {
        if (_pNames != nullptr && i >= 0 && i < N)
            return _pNames[i];
        return std::to_string(i);
    }
    int getInt() const override { return static_cast<int>(this->getValue()); }
    // Positions are equal when they fall in the same band: with N = 5, 0.62 and 0.75 both give
    // entry 3.
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override
    {
        // A folded draw can be exactly 1, which would give index N without the min.
        const int i = std::min(static_cast<int>(static_cast<float>(N) * source.draw()), N - 1);
        this->setInt(i, pContext);
    }

private:
    // Only the pointer is kept, so the table must outlive the parameter.
    const char* const* const _pNames;
};

template <typename StorageT>
using Choice2ParamT = ParameterChoiceT<std::uint8_t, 2, StorageT>;

using Choice5Param = ParameterChoiceT<int, 5, InsideValueT<int>>;
using Choice4Param = ParameterChoiceT<int, 4, InsideValueT<int>>;
using Choice2Param = ParameterChoiceT<std::uint8_t, 2, InsideValueT<std::uint8_t>>;
using BoundChoice2 = ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>>;
using BoundChoice7 = ParameterChoiceT<std::uint8_t, 7, BoundValueT<std::uint8_t>>;
using BoundChoice9 = ParameterChoiceT<std::uint8_t, 9, BoundValueT<std::uint8_t>>;

// An on/off switch held in a byte: v = 1 when n >= 0.5.
template <typename StorageT>
class ParameterSwitchT : public ParameterT<std::uint8_t, StorageT> {
    using Base = ParameterT<std::uint8_t, StorageT>;

public:
    ParameterSwitchT(GroupParamT* pOwner, const char* name, const ChoiceParamSpec& spec,
                     typename StorageT::Arg storage = {})
        : Base(pOwner, name, storage, spec.init != 0 ? 1 : 0), _pNames(spec.pNames)
    {
        this->initNormCache();
    }

    bool isOn() const { return this->getValue() != 0; }

    std::uint8_t getMin() const override { return 0; }
    std::uint8_t getMax() const override { return 1; }
    std::uint8_t getZeroValue() const override { return 0; }
    float normalise(std::uint8_t v) const override { return static_cast<float>(v); }
    std::uint8_t denormalise(float n) const override { return n >= 0.5f ? 1 : 0; }

    // The table's names appear only in getChoiceText; the value text is fixed.
    std::string getValueText(int style) const override { return isOn() ? "On" : "Off"; }
    std::pair<int, int> getDisplayRange() const override { return {0, 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return true; }
    int getNumChoices() const override { return 2; }
    std::string getChoiceText(int i) const override
    {
        if (_pNames != nullptr && (i == 0 || i == 1))
            return _pNames[i];
        return std::to_string(i);
    }
    int getInt() const override { return this->getValue(); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override
    {
        this->setInt(std::min(static_cast<int>(2.0f * source.draw()), 1), pContext);
    }

protected:
    // setInt converts through this, so 256 gives 1, where a plain cast to a byte would give 0.
    std::uint8_t valueFromInt(int i) const override { return i != 0 ? 1 : 0; }

private:
    const char* const* const _pNames;
};

using SwitchParam = ParameterSwitchT<InsideValueT<std::uint8_t>>;
using BoundSwitch = ParameterSwitchT<BoundValueT<std::uint8_t>>;
