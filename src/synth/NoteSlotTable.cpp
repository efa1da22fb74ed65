#include "synth/NoteSlotTable.h"

namespace Synth {

const ModValueRecord* NoteSlotTable::findKeyPressure(std::uint8_t /*key*/) const
{
    // No key is given a slot here yet: slots come with voice allocation.
    return nullptr;
}

}  // namespace Synth
