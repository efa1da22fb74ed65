#pragma once

#include <cstdint>

namespace Synth {

// The constant tables that the kernels read by index, built once at module load before any
// plug-in instance exists and never changed afterwards: the smooth steps of declicked
// transitions, the LFO fade and edge-smoothing tables per oversampling factor, and the keyboard
// tables of the modulation sources. (The envelope curve tables, built by the same start-up, are
// EnvelopeSegment's.) Every table is 32-byte aligned and a whole number of 8-lane vectors long.
struct StartupTables
{
    // Smooth steps of 2^k floats for k = 3..8 (entry k - 3), rising from exactly 0 to 1 within
    // rounding: the running sums of windowed sinc kernels of 2^k - 1 taps, cutoff 0.01.
    static constexpr int s_smoothStepMinLog2 = 3;
    static constexpr int s_smoothStepMaxLog2 = 8;
    static const float* const s_smoothSteps[6];

    // By oversampling factor F = 1..4 (entry 0 is empty: there is no factor 0):
    //  - s_lfoFadeSteps: 96 F floats, a smooth step of 96 F - 1 taps, cutoff 0.01, with which the
    //    LFO cross-fades from its held value;
    //  - s_lfoBandLimitedSteps: 128 F floats, the LFO edge-smoothing table of the factor
    //    (render/smoothing/LfoSmoothingTables.h);
    //  - the lengths: the smoothing kernel 256 F, the edge table 128 F, the fade table 96 F.
    static constexpr int s_maxFactor = 4;
    static const float* const s_lfoFadeSteps[5];
    static const float* const s_lfoBandLimitedSteps[5];
    static const std::int32_t s_lfoKernelLengths[5];
    static const std::int32_t s_lfoBandLimitedLengths[5];
    static const std::int32_t s_lfoFadeLengths[5];

    // "KeyLin" and "KeyExp" by key 0..127 (render/KeyboardTables.h).
    static const float (&s_keyLin)[128];
    static const float (&s_keyExp)[128];

    // Builds every table once; later calls return at once. Module load calls it; code that runs
    // during static initialisation of another file and reads a table calls it first, since the
    // order of initialisation across files is not defined.
    static void ensureBuilt();
};

}  // namespace Synth
