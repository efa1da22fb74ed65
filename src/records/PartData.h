#pragma once

#include "common/RelaxedValue.h"
#include "records/AlgID.h"

#include <cstdint>

namespace Synth {

// The plain run-time record of one operator that its parameters store into and the renderer reads
// at every step without a lock (every field a parameter stores is a RelaxedValue).
struct OperatorData
{
    static constexpr int s_modSlotCount = 5;  // LFO1, LFO2 and the three selectable sources

    // The range and polarity choices of one source slot.
    struct SlotModes
    {
        RelaxedValue<std::uint8_t> pitchRange = 0;
        RelaxedValue<std::uint8_t> pitchPolarity = 0;
        RelaxedValue<std::uint8_t> ampRange = 0;
        RelaxedValue<std::uint8_t> ampPolarity = 0;
    };

    RelaxedValue<float> amplitude = 0.5f;  // "Amplitude"
    // The oscillator frequency: a multiple of the note frequency in the "Ratio" and "Reltv" modes,
    // hertz in "Fixed". A new operator starts at ratio 1.
    RelaxedValue<float> frequency = 1.0f;
    RelaxedValue<float> depth = 1.0f;                     // "Depth"
    RelaxedValue<float> feedback = 0.0f;                  // "Feedback"
    RelaxedValue<std::uint8_t> on = 1;                    // "On"
    RelaxedValue<std::uint8_t> freqMode = 0;              // "Freq Mode"
    RelaxedValue<std::uint8_t> wave = 0;                  // "Wave": waveform code
    RelaxedValue<std::uint8_t> sync = 0;                  // "Sync"
    RelaxedValue<std::uint8_t> fbInOp = 0;                // "FB In Op": operator index 0..5
    RelaxedValue<std::int8_t> sources[3] = {3, 2, 4};     // "Mod Src 3" .. "Mod Src 5": source ids
    RelaxedValue<float> pModAmount[s_modSlotCount] = {};  // pitch amounts in octaves, per source slot
    RelaxedValue<float> aModAmount[s_modSlotCount] = {};  // amplitude amounts in log2 gain, per source slot
    SlotModes slotModes[s_modSlotCount] = {{}, {}, {}, {}, {0, 1, 0, 1}};
};

// The plain run-time record of one part.
struct PartData
{
    // Stored as two bytes at once, so the renderer never sees an algorithm with another's variant.
    alignas(2) AlgID algorithm{6, -1};
    RelaxedValue<std::int8_t> channel = -1;  // "Channel": -1 all channels
    RelaxedValue<std::uint8_t> rangeLow = 0;
    RelaxedValue<std::uint8_t> rangeHigh = 127;
    RelaxedValue<std::uint8_t> voices = 64;
    RelaxedValue<std::uint8_t> mute = 0;
    RelaxedValue<std::uint8_t> reverbSendMode = 0;
    RelaxedValue<float> reverbSend = 0.0f;
    RelaxedValue<std::uint8_t> voiceMode = 3;
    RelaxedValue<std::uint8_t> portamentoTimeMode = 0;
    RelaxedValue<std::uint8_t> portamentoMode = 0;
    RelaxedValue<std::uint8_t> outputBitDepth = 24;
    RelaxedValue<std::uint8_t> outputDither = 0;
    RelaxedValue<std::uint8_t> pitchBendRange = 2;
    RelaxedValue<std::uint8_t> unisonVoices = 1;  // "Unison Voices": 1..4
    RelaxedValue<std::int8_t> transpose = 0;
    RelaxedValue<float> tuning = 440.0f;
    RelaxedValue<std::uint8_t> scale = 0;  // "Scale": 0 "12-EDO" .. 13 "MTS-ESP"
    RelaxedValue<std::uint8_t> key = 0;
    RelaxedValue<std::uint8_t> oversampling = 1;
    RelaxedValue<std::uint8_t> controller1 = 2;
    RelaxedValue<std::uint8_t> controller2 = 3;
    RelaxedValue<float> unisonDetune = 0.0f;
    RelaxedValue<float> outputLevel = 1.0f;
    RelaxedValue<float> pan = 0.0f;
    float pitchBend = 0.0f;                      // octaves; written by the MIDI dispatch, no parameter
    RelaxedValue<float> portamentoRate = 0.02f;  // "Portamento Rate" in seconds (free modes)
    OperatorData operators[AlgID::s_operatorCount];
};

}  // namespace Synth
