#pragma once

#include "Parameters/ParameterFloatPos.h"
#include "Parameters/ParameterT.h"
#include "records/AlgID.h"
#include "synth/params/values/AlgorithmParam.h"

#include <cstdint>

namespace Synth {

// Where an operator stands in its part's algorithm: its depth (0 for a carrier) and the number
// of carriers, read from the part's record.
class OperatorRole
{
public:
    OperatorRole(const AlgID* pAlgorithm, int opIndex);

    AlgID algorithm() const;
    int depth() const;
    bool isCarrier() const { return depth() == 0; }
    int carrierCount() const;
    int index() const { return _opIndex; }

private:
    const AlgID* const _pAlgorithm;
    const int _opIndex;
};

// An operator's "Amplitude", 0..1 with skew 3. A carrier shows decibels ("-6.0dB"), a modulator
// the modulation index (value x 14: "3.000"). Its initial value follows the operator's role: 0.5
// for a carrier, 3/14 for a modulator.
class LevelDbParam : public ParameterFloatPosT<BoundValueT<float>>
{
    using Base = ParameterFloatPosT<BoundValueT<float>>;

public:
    static constexpr float s_carrierDefault = 0.5f;
    static constexpr float s_modulatorDefault = 3.0f / 14.0f;

    LevelDbParam(GroupParamT* pOwner, const OperatorRole& role, BoundValueT<float>::Arg storage);

    float getRoleDefault() const;

    std::string getValueText(int style) const override;
    // Reverts to the default of the operator's role at the time of the call.
    bool setToInitial(const ParamChangeContext* pContext) override;
    // Modulators stay below a depth-dependent share of the range; carriers favour loud levels,
    // the more so the fewer carriers there are.
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

private:
    const OperatorRole& _role;
};

// An operator's "Feedback", 0..1 shown in percent. Randomised small, and the smaller the louder
// the operator is.
class FeedbackParam : public ParameterFloatPosT<BoundValueT<float>>
{
public:
    FeedbackParam(GroupParamT* pOwner, const LevelDbParam& amplitude, BoundValueT<float>::Arg storage);

    std::string getValueText(int style) const override;
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

private:
    const LevelDbParam& _amplitude;
};

// An operator's "FB In Op": the operator whose output feeds this operator's feedback input,
// among the operators it reaches in the algorithm (directly or through others) and itself. The
// choice list follows "Algorithm"; a value no longer allowed becomes the highest allowed one.
class FeedbackSourceParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>,
                            public AlgorithmDependant
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    FeedbackSourceParam(GroupParamT* pOwner, const OperatorRole& role, AlgorithmParam& algorithm,
                        BoundValueT<std::uint8_t>::Arg storage);

    OperatorSet getAllowed() const { return OperatorSet(_allowed.load(std::memory_order_relaxed)); }
    static OperatorSet allowedFor(AlgID algorithm, int opIndex);

    std::uint8_t getMin() const override { return 0; }
    std::uint8_t getMax() const override { return 5; }
    std::uint8_t getZeroValue() const override;
    float normalise(std::uint8_t v) const override;
    std::uint8_t denormalise(float n) const override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override { return std::to_string(getValue() + 1); }
    std::pair<int, int> getDisplayRange() const override { return {0, getAllowed().count() - 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return getAllowed().count(); }
    std::string getChoiceText(int i) const override;
    int getInt() const override;
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

    void onAlgorithmChange(AlgID algorithm, const ParamChangeContext* pContext) override;

protected:
    std::uint8_t valueFromInt(int i) const override;

private:
    int allowedAt(int position) const;

    const OperatorRole& _role;
    std::atomic<std::uint8_t> _allowed;
};

}  // namespace Synth
