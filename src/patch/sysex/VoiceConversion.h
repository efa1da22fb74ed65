#pragma once

#include "patch/sysex/SysExMessage.h"
#include "records/AlgID.h"

#include <array>
#include <cstdint>
#include <string>

struct ParamChangeContext;

namespace Synth {
class EnvelopeGroup;
class OperatorParams;
class PartParams;
}  // namespace Synth

// What the conversions of 6-operator and 4-operator voices into a part's parameters share: the
// voices' level curve, the steps both take in the same way, and the LFO and modulation-row
// settings that differ between the families only in their numbers.
namespace Patch::VoiceConversion {

// The voices' output-level curve for a level of -99..99 (a negative level gives the negative
// curve); 0 at level 0.
float voiceLevelCurve(int level);
// The curve scaled so that level 99 is 1.
float normalisedLevel(int level);
// The 0..99 level codes of the curve's low end.
std::uint8_t levelCode(int level);

// The operator slots of the modulation rows.
enum Slot : int
{
    Lfo1 = 0,
    Lfo2 = 1,
    Src3 = 2,
    Src4 = 3,
    Src5 = 4
};

// Reverts what a voice does not describe: the modulation envelope, the part's effects and matrix,
// unison, tuning, pan, scale, key and output format, and the reverb send.
void preparePart(Synth::PartParams& part, const ParamChangeContext& context);

struct LfoSettings
{
    bool bSampleAndHold = false;  // the voice's LFO samples noise
    bool bTwoLfos = false;        // pitch on LFO1, amplitude on LFO2
    std::uint8_t wave = 0;        // the synth's LFO "Wave"
    float rateHz = 0.0f;
    float delaySeconds = 0.0f;
    std::uint8_t voiceMode = 1;
    float pitchShare = 0.0f;  // the mod wheel's share of the pitch modulation
    float ampShare = 0.0f;
};

// Shares of the mod wheel in a modulation: wheel / (lfo + wheel), 0 when both are 0.
float wheelShare(int lfoDepth, int wheelDepth);

// The LFO groups, or the sample-and-hold group, as the voice's LFO; the unused ones reverted.
void writeLfoGroups(Synth::PartParams& part, const LfoSettings& lfo, const ParamChangeContext& context);

// The feedback loop of the imported algorithm: its highest operator takes `amount` from its lowest;
// every other operator feeds back nothing from itself.
void writeFeedback(Synth::PartParams& part, Synth::AlgID algorithm, float amount,
                   const ParamChangeContext& context);

struct ModRowSettings
{
    bool bSampleAndHold = false;
    bool bTwoLfos = false;
    float pitchDepth = 0.0f;
    float ampDepth = 0.0f;      // this operator's; 0 when it takes no amplitude modulation
    std::uint8_t ampRange = 1;  // "Med" or "High"
};

// The operator's rows of the LFOs and the sample-and-hold as the voice's LFO reaches them; the
// other rows reverted except "Src4", which carries the pitch envelope.
void writeModRows(Synth::OperatorParams& op, const ModRowSettings& rows, const ParamChangeContext& context);

// "Src4" takes the pitch envelope: in ratio mode at `depth` octaves, in fixed mode not at all.
void writePitchEnvelopeRow(Synth::OperatorParams& op, bool bFixed, float depth,
                           const ParamChangeContext& context);

// The operator's selectable sources: "Src3" the sample-and-hold, "Src4" the modulation envelope,
// "Src5" none, and the envelope row's pitch polarity and amplitude amounts.
void writeOperatorSources(Synth::OperatorParams& op, const ParamChangeContext& context);

// An envelope of a voice runs in free time without delay (first), without a loop and without rate
// modulation (last).
void startEnvelope(Synth::EnvelopeGroup& env, const ParamChangeContext& context);
void finishEnvelope(Synth::EnvelopeGroup& env, const ParamChangeContext& context);

// A voice's pitch envelope on the synth's scale: attack, decay 1, sustain and release levels of
// -1..1 and rates of 0..99; a decay 2 rate of -1 means the envelope has no decay 2 segment.
struct PitchEnvelope
{
    std::array<float, 4> levels{};
    int attackRate = 0;
    int decay1Rate = 0;
    int decay2Rate = -1;
    int releaseRate = 0;
};

// The pitch envelope into "ModEnv", which runs per voice from each note's start.
void writePitchEnvelope(Synth::PartParams& part, const PitchEnvelope& envelope,
                        const ParamChangeContext& context);

// The pitch envelope level of a voice's 0..99 pitch level (50 is none).
float pitchLevel(int level);

// Decoding: a byte's field limited to its largest value, and a field of `count` bits from bit
// `first` on.
inline std::uint8_t upTo(std::uint8_t value, int limit)
{
    return static_cast<std::uint8_t>(value < limit ? value : limit);
}
inline std::uint8_t bits(std::uint8_t value, int first, int count)
{
    return static_cast<std::uint8_t>((value >> first) & ((1 << count) - 1));
}

// The ten name bytes at the start of the bytes, as they are.
std::string voiceName(SysExView bytes);

// The feedback amount of a voice's feedback of 0..7.
float feedbackAmount(int feedback);

// An operator envelope segment's time at a rate of 0..99 for an operator of level `scale`, at
// most 20 s.
float ampSegmentTime(float from, float to, int rate, float scale);

// The voices' LFO rates of the 6-operator and 4-operator kinds (Hz, 0..60).
float lfoRate6Op(int speed);
float lfoRate4Op(int speed);

// The operator's frequency, limited to what its mode allows.
void writeFrequency(Synth::OperatorParams& op, bool bFixed, float frequency,
                    const ParamChangeContext& context);

}  // namespace Patch::VoiceConversion
