#pragma once

#include "common/RelaxedValue.h"

#include <cstdint>

namespace Synth {

// One operator parameter ("Amplitude" or "Depth") as the voices read it: a lane vector that
// follows the parameter's value by at most 0.001 per frame, so that an edit made while a note
// sounds glides instead of clicking. The voice render reads the vector of the current sub-step.
//
// The value is read where the parameter stores it at every advance, without a lock; a new value
// simply becomes the next target.
class alignas(32) SmoothedParam
{
public:
    SmoothedParam() = default;
    // Binds the parameter's stored value (which outlives the record) and starts settled at it.
    explicit SmoothedParam(const RelaxedValue<float>& value) { bind(value); }
    void bind(const RelaxedValue<float>& value);
    // A plain float would bind as a temporary copy that dies at once.
    explicit SmoothedParam(RelaxedValue<float>&&) = delete;
    void bind(RelaxedValue<float>&&) = delete;

    // One oversampled sub-step, in the build named by the suffix (the first 4 lanes in the SSE
    // build, 8 in the others): while the last lane differs from the parameter's value the vector
    // moves toward it, lane k by 0.001 x (k + 1), never past it; a vector that has arrived is
    // filled with the value once and then left alone.
    void advanceSSE();
    void advanceAVX();
    void advanceAVX2();

    const float* getRamp() const { return _ramp; }
    bool isSettled() const { return _bSettled != 0; }
    // Whether an advance of the build with `lanes` lanes would leave the vector as it is: settled
    // at the parameter's present value.
    bool isSteady(int lanes) const { return _bSettled != 0 && _ramp[lanes - 1] == getValue(); }
    // The parameter side stores the value without a lock while the audio thread renders.
    float getValue() const { return _pValue->load(); }

private:
    const RelaxedValue<float>* _pValue = nullptr;
    std::uint8_t _bSettled = 1;
    alignas(32) float _ramp[8] = {};
};

}  // namespace Synth
