#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "Parameters/SourceSelector.h"

#include <cstdint>

namespace Synth {

// The four value kinds of a modulation-matrix slot ("Source k", "Dest k", "Polarity k", "Amt k"),
// each kept in the part's record. Texts of older versions knew fewer sources and destinations;
// their normalised values are converted on load.

// "Source k": a source -1..17 ("None" .. "Uni #") and the slot's flag byte; its dependants (the
// slot's amount) hear of every change.
class ModSourceParam : public ControllingParamT<SignedSourceParam>
{
public:
    ModSourceParam(GroupParamT* pOwner, const char* name, int init, std::uint8_t flags,
                   BoundValueT<std::int8_t>::Arg storage);

    std::uint8_t getFlags() const { return _flags; }
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    // The source a text of format version `version` means by the normalised n.
    static std::int8_t fromStored(float n, int version);

private:
    const std::uint8_t _flags;
};

// "Dest k": a destination -1..24 ("None" .. "Dly FB") and the slot's flag byte.
class ModDestParam : public ParameterT<std::int8_t, BoundValueT<std::int8_t>>
{
    using Base = ParameterT<std::int8_t, BoundValueT<std::int8_t>>;

public:
    static constexpr int s_count = 26;

    ModDestParam(GroupParamT* pOwner, const char* name, int init, std::uint8_t flags,
                 BoundValueT<std::int8_t>::Arg storage);

    static const char* getDestName(int dest);
    std::uint8_t getFlags() const { return _flags; }

    std::int8_t getMin() const override { return -1; }
    std::int8_t getMax() const override { return 24; }
    std::int8_t getZeroValue() const override { return -1; }
    float normalise(std::int8_t v) const override { return static_cast<float>(v + 1) / 25.0f; }
    std::int8_t denormalise(float n) const override;
    // Texts up to version 2 are converted by the matrix group itself: nothing is stored and the
    // answer is false.
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override { return getDestName(getValue()); }
    std::pair<int, int> getDisplayRange() const override { return {-1, 24}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return s_count; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return getValue() + 1; }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::int8_t valueFromInt(int i) const override { return static_cast<std::int8_t>(i - 1); }

private:
    const std::uint8_t _flags;
};

// "Polarity k" (and the operator envelope's modulation polarities): 0 "Bipolar", 1 "Monopolar",
// 2 "Rectified". The envelope's polarities had two entries in texts below version 3.
class ModPolarityParam : public ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>
{
    using Base = ParameterChoiceT<std::uint8_t, 3, BoundValueT<std::uint8_t>>;

public:
    ModPolarityParam(GroupParamT* pOwner, const char* name, int init, BoundValueT<std::uint8_t>::Arg storage,
                     bool bTwoEntriesBeforeVersion3 = false);

    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

private:
    const bool _bTwoEntriesBeforeVersion3;
};

// "Amt k": a bipolar amount -1..+1 shown as percent from 100 down to -100. A change of its slot's
// source only refreshes its control: the amount keeps its value and no group listener hears of it.
class ModAmountParam : public BoundFloatPosNeg, private ControllingParamListener
{
public:
    ModAmountParam(GroupParamT* pOwner, const char* name, float init, ControllingParam& source,
                   BoundValueT<float>::Arg storage);

    std::string getValueText(int style) const override;
    // The row's source (-1 none .. 17).
    std::int8_t getSourceId() const;

private:
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override;
    ParameterBase* getControlledParameter() override { return this; }

    ControllingParam& _source;
};

}  // namespace Synth
