#include "synth/voice/VoiceOperator.h"

#include <cstdint>
#include <stdexcept>

namespace Synth {

VoiceOperator::VoiceOperator(int index, OperatorParams& group, Voice& voice)
    : _index(static_cast<std::int8_t>(index)), _group(group), _voice(voice)
{
    // The kernels read the lane vectors with aligned loads; a misplaced operator would fault there,
    // far from its cause.
    if ((reinterpret_cast<std::uintptr_t>(this) & 31) != 0)
        throw std::logic_error("VoiceOperator is not 32-byte aligned");
}

}  // namespace Synth
