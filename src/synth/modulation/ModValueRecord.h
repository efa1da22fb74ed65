#pragma once

#include "synth/modulation/RampRecord.h"

#include <cstdint>

namespace Synth {

// One modulation source value of a part as the renderer reads it: the controllers, the part
// note's per-note values and each key's polyphonic pressure. The value glides along its ramp, one
// lane vector per step, and keeps beside that per-frame vector a step-level one (the value at the
// host rate) for routings that read it once per host step while the part oversamples.
//
// The two vectors sit 8 floats apart in every build (a build reads the first 4 or 8 floats of
// each), so that the three builds agree on the layout whatever the processor level.
class ModValueRecord
{
public:
    static constexpr int s_perSample = 0;
    static constexpr int s_perStep = 1;

    // `oversamplingFactor` is the oversampling factor of the part's rate record (its filter
    // cache), read at every request; the record must not outlive it.
    explicit ModValueRecord(const std::uint8_t& oversamplingFactor);

    // Counts a matrix routing that reads this value in (add) or out, per sample (pos 0) or per
    // step (pos 1).
    void changeUse(bool add, int pos);
    int getUseCount(int pos) const;

    // A new target; the value glides there from where it is.
    void setTarget(float end) { _ramp.setEnd(end); }
    const RampRecord& getRamp() const { return _ramp; }

    // Vector 0 (per frame) or 1 (step level) as the last step wrote it, -1.0 before any step.
    const float* getVector(int k) const { return _values + 8 * k; }

    // One oversampled sub-step w (0 .. factor - 1) of a host step, in the build named by the
    // suffix: moves the ramp into the per-frame vector, marking it constant only in the host
    // step's last sub-step; while some routing reads the value per step and the part oversamples,
    // picks the frames that fall on host frames into the step-level vector (host frame j is
    // oversampled frame j x factor).
    void stepSSE(int subStep);
    void stepAVX(int subStep);
    void stepAVX2(int subStep);
    // Whether a step would leave both vectors as they are: the value stands still, and no routing
    // reads the step level of an oversampling part.
    bool isSteady() const
    {
        return _ramp.isConstant() && (_useCounts[s_perStep] <= 0 || *_pOversamplingFactor <= 1);
    }

    // The value for a routing (4 floats into pOut in the SSE build, 8 in the others): the
    // step-level vector when `bStepLevel` is set and the part oversamples, else the per-frame
    // vector; then the polarity (0 bipolar, 1 monopolar, any other rectified).
    void getValueSSE(int polarity, bool bStepLevel, float* pOut) const;
    void getValueAVX(int polarity, bool bStepLevel, float* pOut) const;
    void getValueAVX2(int polarity, bool bStepLevel, float* pOut) const;

private:
    const std::uint8_t* _pOversamplingFactor;
    std::int8_t _useCounts[2] = {0, 0};
    RampRecord _ramp;
    alignas(32) float _values[16];
};

}  // namespace Synth
