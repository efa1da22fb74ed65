#pragma once

#include "Parameters/ControlledParameterT.h"
#include "Parameters/ParameterFloatPos.h"
#include "common/RelaxedValue.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace Synth {

class FreqFineParam;

// The operator frequency split into "Freq Coarse" and "Freq Fine" by "Freq Mode":
//   0 "Ratio": a multiple of the note frequency, coarse the integer part, fine the fraction;
//   1 "Reltv": a ratio shown in semitones, coarse the nearest semitone 2^(s/12) (s -60..60),
//              fine the remaining ratio (within 50 cents); frequency = coarse x fine;
//   2 "Fixed": hertz, coarse the whole hundreds, fine the remainder.
// The frequency itself lives in the operator's record, where the renderer reads it.
class FreqCoarseParam : public ControlledParameterT<ParameterFloatPos>
{
public:
    enum class Mode : std::uint8_t
    {
        Ratio = 0,
        Relative = 1,
        Fixed = 2
    };
    static constexpr float s_maxRatio = 32.999f;
    static constexpr float s_maxHz = 19999.99f;
    static constexpr float s_maxOctaves = 5.0416665f;  // 60.5 semitones

    FreqCoarseParam(GroupParamT* pOwner, ControllingParam& freqMode, RelaxedValue<float>* pFrequency,
                    const OperatorRole& role);

    // The operators of the part by index, for the randomisation from the ratio sets.
    void setPeers(std::span<FreqCoarseParam* const, 6> peers);
    void setFine(FreqFineParam* pFine);

    Mode getMode() const { return static_cast<Mode>(std::min<std::uint8_t>(getControllingChoice(), 2)); }
    float getFrequency() const;

    // The single entry of the editor's frequency field, the importers and the randomisation: the
    // coarse part (lock test, notification), then the fine part through its own notifying set.
    void setFrequency(float frequency, const ParamChangeContext* pContext);
    float clampFrequency(float frequency) const;
    static float quantiseFrequency(Mode mode, float x);
    std::string formatDisplay() const;
    std::string formatEditText() const;
    // The "Freq Coarse" (or "Freq") normalised value of texts before version 7.
    void setFromLegacyNormalised(float n, const ParamChangeContext* pContext);

    float normalise(float v) const override;
    float denormalise(float n) const override;
    bool setValue(float v) override;
    using ControlledParameterT::setValue;
    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

    // The ratio list of a key of the ratio-set table (null when the ratio is no key), and the
    // table's keys in order.
    static const std::vector<float>* findRatioList(float key);
    static const std::vector<float>& ratioKeys();

protected:
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override;

private:
    friend class FreqFineParam;

    void storeFrequency(float frequency);
    float pickRatio(RandomSource& source) const;

    RelaxedValue<float>* const _pFrequency;
    const OperatorRole& _role;
    FreqFineParam* _pFine = nullptr;
    std::array<FreqCoarseParam*, 6> _peers{};
    // The mode families' last frequencies (not stored in texts) and the mode they were kept for.
    // The interface and automation threads may set the frequency and its mode at once: each field
    // is atomic, and the last store wins.
    std::atomic<float> _lastRatio{1.0f};
    std::atomic<float> _lastFixed{100.0f};
    std::atomic<Mode> _mode;
};

// "Freq Fine": the fine part of the operator frequency. Its randomise does nothing: the coarse
// randomise sets both parts.
class FreqFineParam : public ControlledParameterT<ParameterFloatPos>
{
public:
    FreqFineParam(GroupParamT* pOwner, ControllingParam& freqMode, FreqCoarseParam& coarse);

    float normalise(float v) const override;
    float denormalise(float n) const override;
    bool setValue(float v) override;
    using ControlledParameterT::setValue;
    std::pair<int, int> getDisplayRange() const override;
    std::string getValueText(int style) const override;
    void randomiseImpl(RandomSource&, const ParamChangeContext*) override {}

    // The fine part of a frequency in a mode.
    static float finePart(FreqCoarseParam::Mode mode, float x);

protected:
    void onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext) override;

private:
    FreqCoarseParam& _coarse;
};

}  // namespace Synth
