#pragma once

#include "synth/PartEngine.h"

#include <cstdint>

// The voice display's read of the engine's per-voice activity records, which the audio thread
// writes while the GUI thread paints: both sides touch only the records' atomic bytes, without a
// lock, and a state may be one paint old.
namespace Editor {

using VoiceActivity = Synth::PartEngine::ActivityPair;

// The look of a voice: 0 a plain cell, 1 sounding, 2 releasing.
inline constexpr int s_voiceLookCount = 3;

// Takes each of count records' change marks and writes its state into states[i]; a state the
// display has no look for shows as a plain cell.
void takeVoiceStates(VoiceActivity* records, int count, std::uint8_t* states);

}  // namespace Editor
