#pragma once

namespace Synth {

class Note;

// Where modulation values come from: the part (part-level values, the part note) or one of its
// voices (that voice's own modulators and note). Operator kernels, envelopes and modulators ask
// their provider, so one piece of code serves both the shared and the per-voice instances.
//
// Vector results are written to pOut: 4 floats in the SSE build, 8 in the AVX and AVX2 builds,
// aligned to 32 bytes. Results never cross a build, so each build asks the twin of its own.
class ModProvider
{
public:
    // The note whose per-note values this provider serves (key 255 when there is none).
    virtual Note& getNote() = 0;
    // The velocity factor of operator `op` (0..5, 6 for the modulation envelope).
    virtual float getVelocityScale(int op) = 0;

    // The value of matrix source `source` with `polarity` (0 bipolar, 1 monopolar, 2 rectified);
    // bStepLevel asks for the once-per-host-step value.
    virtual void getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut) = 0;
    virtual void getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut) = 0;
    virtual void getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut) = 0;

    // The sum of the matrix routings that lead to destination `destination`.
    virtual void getDestinationSumSSE(int destination, float* pOut) = 0;
    virtual void getDestinationSumAVX(int destination, float* pOut) = 0;
    virtual void getDestinationSumAVX2(int destination, float* pOut) = 0;

protected:
    ~ModProvider() = default;
};

}  // namespace Synth
