/*
 * Copies voice activity into plain display states in one pass; a count of zero or less touches
 * neither array.
 */
#include "editor/logic/partlist/VoiceStates.h"

namespace Editor {

void takeVoiceStates(VoiceActivity* records, int count, std::uint8_t* states)
{
    for (int i = 0; i < count; ++i) {
        records[i].changed.store(0, std::memory_order_relaxed);
        const std::uint8_t s = records[i].sounding.load(std::memory_order_relaxed);
        states[i] = s < s_voiceLookCount ? s : 0;
    }
}

}  // namespace Editor
