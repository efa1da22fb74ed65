#pragma once

#include "synth/ModSourceEngine.h"

namespace Synth {

class LfoParams;

// LFO1 or LFO2 at run time, its control side: where a restart begins (the "Start Phase"), the
// value a continued restart fades from, the fade countdown, and which block the waveform kernel
// writes (the base output block for "Sin" and "Tri", the LFO's own second block for the edged
// waves "Squ", "SawUp" and "SawDn"). The per-sample waveform and rate kernels come later; until
// then a step writes 0.
class LfoEngine : public ModSourceEngine
{
public:
    // The fade countdown of a restart that does not continue, by oversampling factor 0..4.
    static constexpr std::int32_t s_restartCountdown[5] = {512, 96, 192, 288, 384};

    // level 0: the process's processor level.
    LfoEngine(ModProvider& provider, LfoParams& group, const OversamplingFilterCache& rateRecord,
              bool bPerVoice, std::int32_t level = 0);

    // Held value 0, the rate update of the processor level, then restart(false).
    void reset() override;
    // The start phase of "Start Phase"; with bContinue the output fades from its last value (held
    // value := the last lane of the base block's raw vector, countdown 0); otherwise the countdown
    // starts by the oversampling factor.
    void restart(bool bContinue) override;
    // Bit 0x20 (the wave changed) moves the output reference.
    void applySettings(std::uint8_t mask) override;
    std::uint8_t takeChanged() override;

    void renderSSE(bool bRestartRate) override;
    void renderAVX(bool bRestartRate) override;
    void renderAVX2(bool bRestartRate) override;

    // The rate kernels of the three builds (later work: they keep the rate state as it is).
    void updateRateSSE();
    void updateRateAVX();
    void updateRateAVX2();

    // The block the waveform kernel writes is outputRef().
    float* getSecondBlock() { return _secondBlock; }
    double getStartPhase() const { return _startPhase; }
    float getHeldValue() const { return _heldValue; }
    std::int32_t getCountdown() const { return _countdown; }
    LfoParams& getGroup() const { return _group; }

private:
    void updateRate();
    void writeSilence();

    alignas(32) float _secondBlock[16] = {};
    LfoParams& _group;
    double _startPhase = 0.0;
    float _heldValue = 0.0f;
    std::int32_t _countdown = 0;
};

}  // namespace Synth
