#pragma once

// The operator waveform over one lane vector, for the operator steps of each build (kernel
// sources only; see SIMD/Lanes.h). It stays out of line: six operator positions in 78 kernel
// bodies per build would otherwise each carry a copy of all thirteen families.

#include "SIMD/Lanes.h"

#include <cstdint>

namespace Synth::SIMD_NS {

// The raw waveform of `code` at phases x (radians, not wrapped), blended with the plain sine of x
// by depth d (0 the sine, 1 the pure shape). When every lane's depth is exactly 1 the blend is
// skipped.
Floats waveShape(std::uint8_t code, Floats x, Floats d);

// The same with the blend decided per lane: the lanes of `keep` (all ones) take the pure shape,
// the others the blend. A kernel whose lanes are one voice's frames asks for exactly the lanes
// that the voices-in-lanes kernel, deciding per frame, would leave unblended.
Floats waveShapeKeeping(std::uint8_t code, Floats x, Floats d, Floats keep);

}  // namespace Synth::SIMD_NS
