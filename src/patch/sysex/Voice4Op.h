#pragma once

#include "patch/sysex/SysExMessage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct ParamChangeContext;

namespace Synth {
class PartParams;
}

namespace Patch {

// One 4-operator voice as its dump describes it, every field within its documented range. The
// fields of the supplement ("LM  8976AE") are 0 for a voice without one.
struct Voice4Op
{
    struct Operator
    {
        std::uint8_t ampModEnable = 0;
        std::uint8_t envelopeShift = 0;
        std::uint8_t attackRate = 0;
        std::uint8_t decay1Rate = 0;
        std::uint8_t decay2Rate = 0;
        std::uint8_t releaseRate = 0;
        std::uint8_t decay1Level = 0;
        std::uint8_t levelScaling = 0;
        std::uint8_t rateScaling = 0;
        std::uint8_t keyVelocitySensitivity = 0;
        std::uint8_t outputLevel = 0;
        std::uint8_t frequency = 0;  // an index into the ratio list
        std::uint8_t detune = 0;     // 3 is none
        std::uint8_t fixedFrequency = 0;
        std::uint8_t frequencyFine = 0;
        std::uint8_t fixedRange = 0;
        std::uint8_t waveform = 0;

        bool operator==(const Operator&) const = default;
    };

    std::array<Operator, 4> operators{};  // OP1 first
    std::uint8_t algorithm = 0;
    std::uint8_t feedback = 0;
    std::uint8_t lfoSpeed = 0;
    std::uint8_t lfoDelay = 0;
    std::uint8_t lfoPitchDepth = 0;
    std::uint8_t lfoAmpDepth = 0;
    std::uint8_t lfoSync = 0;
    std::uint8_t lfoWave = 0;  // 3 is sample and hold
    std::array<std::uint8_t, 3> pitchRates{};
    std::array<std::uint8_t, 3> pitchLevels{};
    std::uint8_t pitchModSensitivity = 0;
    std::uint8_t ampModSensitivity = 0;
    std::uint8_t transpose = 24;  // 24 is none
    std::uint8_t mono = 0;
    std::uint8_t pitchBendRange = 0;
    std::uint8_t portamentoMode = 0;
    std::uint8_t portamentoTime = 0;
    std::uint8_t portamentoSwitch = 0;
    std::uint8_t chorusSwitch = 0;
    std::uint8_t modWheelPitchDepth = 0;
    std::uint8_t modWheelAmpDepth = 0;
    std::string name;  // the 10 name bytes as they are

    bool operator==(const Voice4Op&) const = default;

    // The 128 bytes of a bank voice, the supplement fields included.
    static Voice4Op fromPacked(SysExView voice);
    // The 93 bytes of a single-voice message, and its 23 supplement bytes when there are some.
    static Voice4Op fromUnpacked(SysExView voice, std::optional<SysExView> supplement);

    // Writes the voice into a part's parameters under the context (a locked parameter keeps its
    // value unless the context ignores locks).
    void applyTo(Synth::PartParams& part, const ParamChangeContext& context) const;

    // Entry i (0..63) of the voices' frequency ratios, rising.
    static float ratio(int index);
};

namespace Voice4OpLayout {
constexpr std::size_t s_packedName = 57;
constexpr std::size_t s_unpackedName = 77;  // in the voice data
constexpr std::size_t s_nameLength = 10;
}  // namespace Voice4OpLayout

}  // namespace Patch
