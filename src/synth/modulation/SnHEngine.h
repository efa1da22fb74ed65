#pragma once

#include "synth/modulation/ModSourceEngine.h"

namespace Synth {

class SnHParams;

// The sample-and-hold at run time ("S&H"): at the start of each hold it samples its "Source" (a
// mix of LFO1, LFO2, the modulation envelope and noise), holds that value for the period of its
// "Rate" (modulated by the "S&&H Rt" routings), and glides toward each new value by "Smoothing".
// A period that is not a whole number of samples is met on average: the fractional part
// accumulates and every time it passes a whole sample one hold is a sample longer (or shorter,
// for a period rounded up), so the mean hold equals the period.
class SnHEngine : public ModSourceEngine
{
public:
    // One sampled modulator's output as the sample-and-hold reads it: the address of that
    // modulator's output reference, &modulator.outputRef() (an LFO moves the reference with its
    // wave). The first vector there is the step's output.
    using SourceRef = const float* const*;
    // The hold length of a rate of 0 Hz or a period beyond 2^31 samples: for ever.
    static constexpr std::int32_t s_holdForever = 0x7FFFFFFF;

    // pSources: the owner's array of three source references (LFO1, LFO2, modulation envelope),
    // which the owner keeps bound (the part at construction, a voice at each start); a null
    // reference samples 0. level 0: the process's processor level.
    SnHEngine(ModProvider& provider, SnHParams& group, const OversamplingFilterCache& rateRecord,
              bool bPerVoice, const SourceRef* pSources, std::int32_t level = 0);

    // The rate update of the processor level, then restart.
    void reset() override;
    // The next sample samples; the hold counter and the fraction start over.
    void restart(bool bContinue) override;
    void applySettings(std::uint8_t mask) override {}
    std::uint8_t takeChanged() override;

    // One step (4 samples in the SSE build, 8 in the others) into vector 0 of the output block.
    void renderSSE(bool bRestartRate) override;
    void renderAVX(bool bRestartRate) override;
    void renderAVX2(bool bRestartRate) override;

    // The hold length from "Rate" and the provider's "S&&H Rt" sum, in each build.
    void updateRateSSE();
    void updateRateAVX();
    void updateRateAVX2();

    std::int32_t getHoldLength() const { return _hold.holdLength; }
    float getFraction() const { return _hold.fraction; }
    float getHeldValue() const { return _hold.held; }
    SnHParams& getGroup() const { return _group; }

    // What the per-sample step of every build reads and writes.
    struct HoldState
    {
        float held = 0.0f;  // the value sampled last
        float last = 0.0f;  // the last output
        std::uint8_t bSampleNow = 1;
        std::int32_t holdLength = s_holdForever;
        std::int32_t counter = 0;
        float fraction = 0.0f;  // period - hold length
        float accumulator = 0.0f;
    };
    // The settings one step reads, taken once per step.
    struct StepSettings
    {
        float smoothing;           // "Smoothing", 0 none
        std::uint8_t sourceMask;   // bit 0 LFO1, 1 LFO2, 2 the modulation envelope, 3 noise
        const float* pSources[3];  // the sampled outputs this step, null when unbound
    };

private:
    StepSettings readSettings() const;
    // The hold length from "Rate" at modulation offset `offset`.
    void applyRateOffset(float offset);
    // Takes the hold length and fraction of `period` samples (a NaN, or a period of 2^31 samples
    // or more, holds for ever).
    void setPeriod(float period);

    SnHParams& _group;
    const SourceRef* const _pSources;
    HoldState _hold;
};

}  // namespace Synth
