#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterFloatPosNeg.h"

#include <array>
#include <cstdint>

namespace Synth {

// An operator's modulation amount whose scale follows its range choice ("Low", "Med", "High"):
// the value v runs over -R..+R of the chosen range, n = v / R x 0.5 + 0.5. On a range change the
// control keeps its position, so the value (and the audible depth) scales with the range. A
// change of the slot's source selector only refreshes the control.
class ModRangeAmountParam : public ParameterFloatPosT<BoundValueT<float>>, private ControllingParamListener
{
    using Base = ParameterFloatPosT<BoundValueT<float>>;

public:
    using RangeTable = std::array<float, 3>;

    float getMin() const override { return -_ranges[2]; }
    float getMax() const override { return _ranges[2]; }
    float getZeroValue() const override { return 0.0f; }
    float normalise(float v) const override;
    float denormalise(float n) const override;

    std::uint8_t getSlot() const { return _slot; }
    float getRange() const;
    // The modulation source the slot listens to: LFO1 (0) and LFO2 (1) for the first two slots,
    // the slot's source selector's value (-1 none .. 17) for the others.
    std::int8_t getSourceId() const;

protected:
    ModRangeAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot, ControllingParam& range,
                        ControllingParam* pSource, const RangeTable& ranges, std::int16_t display,
                        BoundValueT<float>::Arg storage);

    std::uint8_t rangeChoice() const { return _range.getChoice(); }

private:
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override;
    ParameterBase* getControlledParameter() override { return this; }

    // The source selector's side: a refresh of the control.
    class SourceListener : public ControllingParamListener
    {
    public:
        explicit SourceListener(ModRangeAmountParam& owner) : _owner(owner) {}
        void onControllingParamChange(std::uint8_t, const ParamChangeContext* pContext) override;
        ParameterBase* getControlledParameter() override { return &_owner; }

    private:
        ModRangeAmountParam& _owner;
    };

    ControllingParam& _range;
    ControllingParam* const _pSource;
    SourceListener _sourceListener;
    const RangeTable& _ranges;
    const std::uint8_t _slot;
};

// An amplitude amount in log2 gain: ranges of 1.0, 3.322 and 6.644 (6, 20 and 40 dB).
class AModAmountParam : public ModRangeAmountParam
{
public:
    static const RangeTable s_ranges;

    AModAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot, ControllingParam& range,
                    ControllingParam* pSource, BoundValueT<float>::Arg storage);

    std::string getValueText(int style) const override;
};

// A pitch amount in octaves: ranges of 0.1, 1 and 4 octaves.
class PModAmountParam : public ModRangeAmountParam
{
public:
    static const RangeTable s_ranges;

    PModAmountParam(GroupParamT* pOwner, const char* name, std::uint8_t slot, ControllingParam& range,
                    ControllingParam* pSource, BoundValueT<float>::Arg storage);

    std::string getValueText(int style) const override;
};

}  // namespace Synth
