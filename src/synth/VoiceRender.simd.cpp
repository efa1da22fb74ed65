// Placeholder until the voice render lands: a voice leaves its vectors as they are.

#include "SIMD/Lanes.h"
#include "synth/Voice.h"

namespace Synth {

void Voice::SIMD_NAME(render)(int, bool, std::uint8_t, std::uint8_t, EditorNotifier*) {}

}  // namespace Synth
