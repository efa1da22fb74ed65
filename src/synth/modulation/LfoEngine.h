#pragma once

#include "synth/modulation/ModSourceEngine.h"

namespace Synth {

class LfoParams;

// LFO1 or LFO2 at run time: "Sin", "Tri", "Squ", "SawUp" or "SawDn" at "Rate" (hertz or a tempo
// division, moved by the "LF1 Rt" / "LF2 Rt" routings), one value per frame at the part's
// oversampled rate. The jumps of the edged waves are rounded off over 128 host frames on each
// side; a restart that continues fades from the last output into the new wave over 96 host
// frames. "Delay", the amplitude scaling and the polarity are the readers' business.
//
// Vector 0 of the output block is the LFO's output. The edged waves also keep their untapered
// wave in the LFO's second block, and a sampler reads that one (outputRef): the base block for
// "Sin" and "Tri", the second block for "Squ", "SawUp" and "SawDn".
//
// Runs on the thread that renders the part, like every modulator.
class LfoEngine : public ModSourceEngine
{
public:
    // The fade index of a restart that does not continue, by oversampling factor 0..4: the end of
    // the fade table, so no fade runs.
    static constexpr std::int32_t s_restartCountdown[5] = {512, 96, 192, 288, 384};

    // level 0: the process's processor level.
    LfoEngine(ModProvider& provider, LfoParams& group, const OversamplingFilterCache& rateRecord,
              bool bPerVoice, std::int32_t level = 0);

    // Held value 0, the rate update of the processor level, then restart(false).
    void reset() override;
    // The phase goes to "Start Phase"; with bContinue the output fades from its last value (held
    // value := the last lane of the base block, fade index 0); otherwise no fade runs.
    void restart(bool bContinue) override;
    // Bit 0x20 (the wave changed) moves the output reference.
    void applySettings(std::uint8_t mask) override;
    std::uint8_t takeChanged() override;

    // One step of the build's lane count; bUpdateRate runs the build's rate update first.
    void renderSSE(bool bUpdateRate) override;
    void renderAVX(bool bUpdateRate) override;
    void renderAVX2(bool bUpdateRate) override;

    // The rate from "Rate" and lane 0 of the owner's rate routing sum, in each build: the phase
    // advance per step, the lanes' phase offsets and the edge window follow it.
    void updateRateSSE();
    void updateRateAVX();
    void updateRateAVX2();

    // The untapered wave of the edged waves.
    float* getSecondBlock() { return _secondBlock; }
    double getStartPhase() const { return _startPhase; }
    float getHeldValue() const { return _heldValue; }
    // The restart fade's index into the fade table; at the table's end (96 F) no fade runs.
    std::int32_t getCountdown() const { return _countdown; }
    // Radians, within [0, 2 pi), of frame 0 of the next step; the advance per step.
    double getPhase() const { return _phase; }
    double getPhaseAdvance() const { return _phaseAdvance; }
    // The phase at which the rising edge window of the edged waves begins, and its width.
    float getEdgeStart() const { return _edgeStart; }
    float getEdgeWidth() const { return _edgeWidth; }
    LfoParams& getGroup() const { return _group; }

    // What one step of every build reads, taken once per step outside the kernels.
    struct StepSettings
    {
        std::uint8_t wave;        // 0 "Sin" .. 4 "SawDn"
        const float* pEdgeTable;  // the edge-smoothing table of the factor
        std::int32_t edgeLength;  // its length, 128 F
        const float* pFadeTable;  // the restart fade table of the factor
        std::int32_t fadeLength;  // its length, 96 F
    };

private:
    void updateRate();
    StepSettings readSettings() const;
    // Takes a rate of `omega` radians per frame for steps of `lanes` frames (see updateRate).
    void setRate(double omega, int lanes);
    // The radians per frame of "Rate" at normalised modulation offset `offset`.
    double radiansPerFrame(float offset) const;

    alignas(32) float _secondBlock[16] = {};
    // Lane j: j times the radians per frame.
    alignas(32) float _laneOffsets[8] = {};
    LfoParams& _group;
    double _startPhase = 0.0;
    double _phase = 0.0;
    double _phaseAdvance = 0.0;
    float _heldValue = 0.0f;
    std::int32_t _countdown = 0;
    float _edgeStart = 3.1415927f;
    float _edgeWidth = 0.0f;
};

}  // namespace Synth
