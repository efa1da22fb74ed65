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

// One 6-operator voice as its dump describes it, every field within its documented range.
struct Voice6Op
{
    struct Operator
    {
        std::uint8_t ampModSensitivity = 0;
        std::array<std::uint8_t, 4> rates{};
        std::array<std::uint8_t, 4> levels{};
        std::uint8_t breakPoint = 0;
        std::uint8_t leftDepth = 0;
        std::uint8_t rightDepth = 0;
        std::uint8_t leftCurve = 0;
        std::uint8_t rightCurve = 0;
        std::uint8_t rateScaling = 0;
        std::uint8_t keyVelocitySensitivity = 0;
        std::uint8_t outputLevel = 0;
        std::uint8_t oscillatorMode = 0;  // 0 ratio, 1 fixed
        std::uint8_t frequencyCoarse = 0;
        std::uint8_t frequencyFine = 0;
        std::uint8_t detune = 0;  // 7 is none

        bool operator==(const Operator&) const = default;
    };

    // What the supplement message adds; its defaults are a voice without one.
    struct Supplement
    {
        std::uint8_t pitchEnvelopeRange = 0;
        std::uint8_t lfoPerVoiceTrigger = 0;
        std::uint8_t voiceModeBits = 0;  // bit 0 mono, bit 1 unison
        std::uint8_t pitchBendRange = 0;
        std::uint8_t portamentoMode = 0;
        std::uint8_t portamentoTime = 0;
        std::uint8_t modWheelPitchDepth = s_minModWheelDepth;
        std::uint8_t modWheelAmpDepth = s_minModWheelDepth;
        std::uint8_t unisonDetune = 0;

        bool operator==(const Supplement&) const = default;
    };
    static constexpr std::uint8_t s_minModWheelDepth = 5;

    std::array<Operator, 6> operators{};  // OP1 first
    std::uint8_t algorithm = 0;
    std::uint8_t feedback = 0;
    std::uint8_t oscillatorKeySync = 0;
    std::uint8_t lfoSpeed = 0;
    std::uint8_t lfoDelay = 0;
    std::uint8_t lfoPitchDepth = 0;
    std::uint8_t lfoAmpDepth = 0;
    std::uint8_t lfoKeySync = 0;
    std::uint8_t lfoWave = 0;  // 5 is sample and hold
    std::array<std::uint8_t, 4> pitchRates{};
    std::array<std::uint8_t, 4> pitchLevels{};
    std::uint8_t pitchModSensitivity = 0;
    std::uint8_t transpose = 24;  // 24 is none
    std::string name;             // the 10 name bytes as they are
    bool bHasSupplement = false;
    Supplement supplement;

    bool operator==(const Voice6Op&) const = default;

    // The 128 bytes of a bank voice, and its 35 supplement bytes when the bank has them.
    static Voice6Op fromPacked(SysExView voice, std::optional<SysExView> supplement);
    // The 155 bytes of a single-voice message, and its 49 supplement bytes when there are some.
    static Voice6Op fromUnpacked(SysExView voice, std::optional<SysExView> supplement);

    // Writes the voice into a part's parameters under the context (a locked parameter keeps its
    // value unless the context ignores locks).
    void applyTo(Synth::PartParams& part, const ParamChangeContext& context) const;
};

// Where a bank voice and a single-voice file keep the voice's name.
namespace Voice6OpLayout {
constexpr std::size_t s_packedName = 118;
constexpr std::size_t s_unpackedName = SysExLayout::s_headerSize + 145;  // in the file: 151
constexpr std::size_t s_nameLength = 10;
}  // namespace Voice6OpLayout

}  // namespace Patch
