/*
 * Reads a 4-operator voice from either of its byte forms into plain, bounded fields, then plays it
 * on the synth's six-operator part. The two readers differ in where each field lies but fill the
 * same struct, so applyTo need not know which form a voice came from. applyTo sets the algorithm,
 * settles one set of LFO values, writes four of the six operators and switches the other two off,
 * then ends with the pitch envelope and the part-wide settings. The lookup tables are indexed
 * straight by the voice's fields, so they rely on the limits that the readers apply.
 */
#include "patch/sysex/Voice4Op.h"

#include "Parameters/ParamChangeContext.h"
#include "common/Assert.h"
#include "patch/sysex/VoiceConversion.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <cmath>

namespace Patch {

namespace {

using namespace VoiceConversion;

// Each 4-operator algorithm plays as one of the 6-operator ones.
constexpr std::array<std::uint8_t, 8> s_algorithms = {0, 13, 7, 6, 4, 21, 30, 31};
// Counted from 0, and compared with the voice's own algorithm number, not with the mapped one,
// which is 7 here.
constexpr std::uint8_t s_algorithmWithOwnOrder = 2;
// The 6-operator operators that take OP1..OP4: the last four, in the third algorithm rotated.
constexpr std::array<std::uint8_t, 4> s_operatorsOfAlgorithm2 = {2, 4, 5, 3};
// Neither list holds 0 or 1, which is why applyTo can silence those two without touching an
// operator in use.
constexpr std::array<std::uint8_t, 4> s_operatorsOfOthers = {2, 3, 4, 5};
// The dumps list the operators OP4, OP2, OP3, OP1: OPj's block number.
constexpr std::array<std::size_t, 4> s_blockOf = {3, 1, 2, 0};

// Multiplied by 0.025 in applyTo, so the four settings count as 0, 0.15, 0.5 and 1 of the full
// depth.
constexpr std::array<float, 4> s_ampModSensitivity = {0.0f, 6.0f, 20.0f, 40.0f};
// Divided by 12 where it is used: setting 7 gives 7 / 12, about 0.58, at full LFO depth.
constexpr std::array<float, 8> s_pitchModSensitivity = {0.0f, 0.12f, 0.25f, 0.37f, 0.5f, 1.0f, 3.0f, 7.0f};
// Saw up, square, triangle as the synth's "Wave"; 3 is the sample and hold.
constexpr std::array<std::uint8_t, 3> s_lfoWaves = {3, 2, 1};
// One past the last index of s_lfoWaves, so it must be tested before that table is used.
constexpr std::uint8_t s_sampleAndHoldWave = 3;
// This and the three rate tables below stretch the voice's short ranges onto the 0..99 scale that
// a 6-operator voice has in its own bytes, so both kinds can share the level and time helpers. A
// decay 1 level of 8 becomes 66.
constexpr std::array<std::uint8_t, 16> s_decay1Levels = {0,  35, 39, 44, 48, 53, 57, 62,
                                                         66, 71, 75, 80, 84, 89, 93, 99};
// The slowest attack still maps to rate 12, unlike the decay table, whose first entry is 0.
constexpr std::array<std::uint8_t, 32> s_attackRates = {12, 15, 18, 21, 24, 27, 30, 34, 37, 40, 43,
                                                        47, 50, 54, 57, 60, 63, 67, 70, 74, 77, 80,
                                                        82, 85, 87, 89, 91, 93, 94, 96, 97, 99};
// Entry 0 is reached by decay 1 only, since writeOperator treats a decay 2 rate of 0 apart, as a
// held level.
constexpr std::array<std::uint8_t, 32> s_decayRates = {0,  10, 13, 16, 18, 21, 24, 27, 30, 33, 36,
                                                       39, 42, 45, 48, 51, 54, 57, 60, 63, 66, 69,
                                                       72, 75, 78, 81, 84, 87, 90, 93, 96, 99};
constexpr std::array<std::uint8_t, 16> s_releaseRates = {15, 21, 27, 32, 38, 43, 49, 54,
                                                         60, 65, 71, 76, 82, 87, 94, 99};
// The level the envelope releases to, picked by envelopeShift: 0, 1/256, 1/16 or 1/4.
constexpr std::array<float, 4> s_envelopeFloors = {0.0f, 0.00390625f, 0.0625f, 0.25f};
// The operator waveforms as the synth's "Wave" codes: family in the upper four bits, shape in
// bits 1-3.
constexpr std::array<std::uint8_t, 8> s_waveforms = {0, 80, 4, 84, 12, 92, 14, 94};

// The level code that writeOperator turns into an amplitude of exactly 0; the formula alone would
// leave a small remainder.
constexpr std::uint8_t s_silentCode = 127;
constexpr std::uint8_t s_slopeLinear = 3;
constexpr std::uint8_t s_slopeExp16 = 8;

// The frequency ratios: every base (0.5, 1, 2 .. 15) times every multiplier, rising.
struct Ratio
{
    float value = 0.0f;
    // Base and multiplier stay beside their product because sorting mixes the rows, and
    // frequencyOf needs both to know how far a fine step reaches.
    float base = 0.0f;
    float multiplier = 0.0f;
};
constexpr std::size_t s_ratioCount = 64;

// Runs at compile time. 16 bases times 4 multipliers fill exactly the 64 places, and the voice's
// frequency field, held to 63 by the readers, indexes the sorted result directly.
constexpr std::array<Ratio, s_ratioCount> makeRatios()
{
    constexpr std::array<float, 4> multipliers = {1.0f, 1.414f, 1.57f, 1.73f};
    std::array<Ratio, s_ratioCount> ratios{};
    std::size_t n = 0;
    for (int b = 0; b <= 15; ++b) {
        // Base 0 stands for one half, which makes the first four products 0.5, 0.707, 0.785 and
        // 0.865.
        const float base = b == 0 ? 0.5f : static_cast<float>(b);
        for (const float m : multipliers)
            ratios[n++] = {base * m, base, m};
    }
    // Insertion sort keeps equal values in their order of making.
    for (std::size_t i = 1; i < ratios.size(); ++i)
        for (std::size_t j = i; j > 0 && ratios[j].value < ratios[j - 1].value; --j)
            std::swap(ratios[j], ratios[j - 1]);
    return ratios;
}
constexpr std::array<Ratio, s_ratioCount> s_ratios = makeRatios();
// Stops the build if the order or the ends of the table shift. Entry 4 is 1.0 because the four
// products of 0.5 all lie below it.
static_assert(s_ratios.front().value == 0.5f && s_ratios[4].value == 1.0f &&
              s_ratios.back().value == 15.0f * 1.73f);

// Gives a ratio or, in fixed mode, an absolute frequency. The detune is left to writeOperator,
// which applies it to both.
float frequencyOf(const Voice4Op::Operator& op)
{
    // The two low bits of frequency drop out here; the rest counts in steps of 16 and fine in
    // steps of 1, all doubled by each fixedRange. The max puts 8 in place of a coarse part of 0,
    // so the result cannot be 0. Frequency 10, fine 3 and range 1 give 2 * 3 + max(2 * 2 * 16, 2 *
    // 8) = 70.
    if (op.fixedFrequency == 1) {
        const float range = std::exp2(static_cast<float>(op.fixedRange));
        return range * static_cast<float>(op.frequencyFine) +
               std::max(static_cast<float>(op.frequency / 4) * range * 16.0f, range * 8.0f);
    }
    const Ratio& entry = s_ratios[op.frequency];
    float r = entry.value;
    // The fine steps climb towards the next base's ratio (from 0.5, towards the multiplier).
    if (op.frequencyFine != 0) {
        // Entry 4 has base 1 and multiplier 1, so fine 8 gives 1 + 8 * (2 - 1) / 16 = 1.5, and
        // fine 15 gives 1.9375, one step short of 2.
        const float fine = static_cast<float>(op.frequencyFine);
        r += entry.base == 0.5f ? fine * (entry.multiplier - r) / 8.0f
                                : fine * ((entry.base + 1.0f) * entry.multiplier - r) / 16.0f;
    }
    return r;
}

// The order counts: the amplitude comes first, as the envelope times depend on it, and
// startEnvelope and finishEnvelope enclose the envelope's levels, times and slopes.
void writeOperator(const Voice4Op::Operator& op, Synth::OperatorParams& o, const ParamChangeContext& context)
{
    const std::uint8_t code = levelCode(op.outputLevel);
    // Eight codes halve the amplitude. At depth 0 the two factors cancel, so code 0 gives 1.0 and
    // code 8 gives 0.5. Deeper operators are divided by 14 and capped: code 0, about 1.8, becomes
    // 1, and code 8 gives about 0.9.
    const float a = code == s_silentCode ? 0.0f : 25.132742f * std::exp2(-static_cast<float>(code) / 8.0f);
    o.amplitude.setValue(o.getDepth() == 0 ? a * 0.039788734f : std::min(a / 14.0f, 1.0f), &context);

    Synth::EnvelopeGroup& env = o.getEnvelope();
    // Read back rather than reused, because a locked amplitude keeps its old value and the segment
    // times must suit the value in force.
    const float scale = o.amplitude.getValue();
    startEnvelope(env, context);
    env.releaseLevel.setValue(s_envelopeFloors[op.envelopeShift], &context);
    env.attackLevel.setValue(1.0f, &context);
    const float d1 = normalisedLevel(s_decay1Levels[op.decay1Level]);
    env.decay1Level.setValue(d1, &context);
    env.attackTime.setValue(ampSegmentTime(0.0f, 1.0f, s_attackRates[op.attackRate], scale), &context);
    env.decay1Time.setValue(ampSegmentTime(1.0f, d1, s_decayRates[op.decay1Rate], scale), &context);
    // A decay 2 rate of 0 means that the level holds: sustain stays at d1 and the segment takes no
    // time. With any other rate the envelope goes on falling to 0.
    if (op.decay2Rate != 0) {
        env.decay2Time.setValue(ampSegmentTime(d1, 0.0f, s_decayRates[op.decay2Rate], scale), &context);
        env.sustainLevel.setValue(0.0f, &context);
    } else {
        env.decay2Time.setValue(0.0f, &context);
        env.sustainLevel.setValue(d1, &context);
    }
    // Higher rates give shorter times: setting 15 maps to 99 and a time of 0, setting 0 maps to 15
    // and a time of about 0.85.
    env.releaseTime.setValue(1.0f - static_cast<float>(s_releaseRates[op.releaseRate]) / 99.0f, &context);
    env.attackSlope.setValue(s_slopeLinear, &context);
    env.decay1Slope.setValue(s_slopeExp16, &context);
    env.decay2Slope.setValue(s_slopeExp16, &context);
    env.releaseSlope.setValue(s_slopeExp16, &context);
    finishEnvelope(env, context);

    o.sync.setValue(0, &context);
    o.wave.setValue(s_waveforms[op.waveform], &context);

    // Level scaling lowers the keys above C2 only.
    Synth::KeyScalingGroup& keyAmp = env.getKeyAmpScale();
    keyAmp.slopeLeft.setValue(0, &context);
    keyAmp.left.setValue(0.0f, &context);
    keyAmp.breakpoint.setValue(36, &context);
    keyAmp.slopeRight.setValue(1, &context);
    // The fourth root makes small settings count strongly: 0 gives 0, 1 about -0.32, 50 about
    // -0.84 and 99 gives -1.
    keyAmp.right.setValue(-std::pow(static_cast<float>(op.levelScaling) / 99.0f, 0.25f), &context);

    Synth::KeyScalingGroup& keyRate = env.getKeyRateScale();
    // A break point at note 0 puts the keyboard on the right side, so the left side can stay at 0.
    keyRate.breakpoint.setValue(0, &context);
    keyRate.slopeLeft.setValue(0, &context);
    keyRate.left.setValue(0.0f, &context);
    keyRate.slopeRight.setValue(0, &context);
    // Settings 0 to 3 give 0.1, 0.4, 0.7 and 1.0, so some rate scaling remains even at 0.
    keyRate.right.setValue(static_cast<float>(op.rateScaling) / 3.0f * 0.9f + 0.1f, &context);

    env.velAmpScale.setValue(static_cast<float>(op.keyVelocitySensitivity) / 7.0f, &context);
    env.velOnRateScale.setValue(0.0f, &context);
    env.velOffRateScale.setValue(0.0f, &context);

    const bool bFixed = op.fixedFrequency == 1;
    // The detune in cents, -3..3.
    const float frequency = frequencyOf(op) * std::exp2(static_cast<float>(op.detune - 3) / 1200.0f);
    writeFrequency(o, bFixed, frequency, context);
    // A 4-operator voice has no pitch envelope range field, so the depth is fixed at 4.0, the
    // value a 6-operator voice gets for range 0.
    writePitchEnvelopeRow(o, bFixed, 4.0f, context);
    writeOperatorSources(o, context);
}

// An operator's block opens alike in both byte forms: its envelope, then its level scaling.
void readEnvelopeAndScaling(Voice4Op::Operator& op, SysExView b)
{
    // The limits match the tables: 31 for the 32 attack and decay rates, 15 for the 16 release
    // rates and decay 1 levels. Raising one without its table would let writeOperator read past
    // the end.
    op.attackRate = upTo(b[0], 31);
    op.decay1Rate = upTo(b[1], 31);
    op.decay2Rate = upTo(b[2], 31);
    op.releaseRate = upTo(b[3], 15);
    op.decay1Level = upTo(b[4], 15);
    op.levelScaling = upTo(b[5], 99);
}

// The pitch envelope: three rates, then three levels.
void readPitchEnvelope(Voice4Op& voice, SysExView b)
{
    for (std::size_t i = 0; i < 3; ++i) {
        voice.pitchRates[i] = upTo(b[i], 99);
        voice.pitchLevels[i] = upTo(b[3 + i], 99);
    }
}

}  // namespace

// An index outside the list is clamped rather than refused: -1 gives the first ratio, 0.5, and 64
// gives the last, about 25.95.
float Voice4Op::ratio(int index)
{
    return s_ratios[static_cast<std::size_t>(std::clamp(index, 0, 63))].value;
}

// The four 10-byte blocks fill bytes 0..39, the voice-wide fields start at byte 40, and the
// supplement fields take two bytes per operator from byte 73. Fields that share a byte are cut out
// with bits, and upTo is added where the bits could hold more than the field allows.
Voice4Op Voice4Op::fromPacked(SysExView v)
{
    Voice4Op voice;
    for (std::size_t j = 0; j < voice.operators.size(); ++j) {
        Operator& op = voice.operators[j];
        // OP1 is block 3, so it takes bytes 30..39; OP4 is block 0 and takes bytes 0..9.
        const SysExView b = v.subspan(10 * s_blockOf[j], 10);
        readEnvelopeAndScaling(op, b);
        op.keyVelocitySensitivity = bits(b[6], 0, 3);
        op.ampModEnable = bits(b[6], 6, 1);
        op.outputLevel = upTo(b[7], 99);
        op.frequency = upTo(b[8], 63);
        // Three bits can hold 7, one above the highest detune.
        op.detune = upTo(bits(b[9], 0, 3), 6);
        op.rateScaling = bits(b[9], 3, 2);
        // Same block order as the main bytes: OP1 reads bytes 79 and 80, OP4 reads 73 and 74.
        const SysExView s = v.subspan(73 + 2 * s_blockOf[j], 2);
        op.fixedRange = bits(s[0], 0, 3);
        op.fixedFrequency = bits(s[0], 3, 1);
        op.envelopeShift = bits(s[0], 4, 2);
        op.frequencyFine = bits(s[1], 0, 4);
        op.waveform = bits(s[1], 4, 3);
    }
    // Three fields share byte 40: 0x5A gives algorithm 2, feedback 3 and sync 1.
    voice.algorithm = bits(v[40], 0, 3);
    voice.feedback = bits(v[40], 3, 3);
    voice.lfoSync = bits(v[40], 6, 1);
    voice.lfoSpeed = upTo(v[41], 99);
    voice.lfoDelay = upTo(v[42], 99);
    voice.lfoPitchDepth = upTo(v[43], 99);
    voice.lfoAmpDepth = upTo(v[44], 99);
    voice.lfoWave = bits(v[45], 0, 2);
    voice.ampModSensitivity = bits(v[45], 2, 2);
    voice.pitchModSensitivity = bits(v[45], 4, 3);
    voice.transpose = upTo(v[46], 48);
    voice.pitchBendRange = upTo(v[47], 12);
    voice.portamentoMode = bits(v[48], 0, 1);
    voice.portamentoSwitch = bits(v[48], 1, 1);
    voice.mono = bits(v[48], 3, 1);
    voice.chorusSwitch = bits(v[48], 4, 1);
    voice.portamentoTime = upTo(v[49], 99);
    voice.modWheelPitchDepth = upTo(v[51], 99);
    voice.modWheelAmpDepth = upTo(v[52], 99);
    voice.name = voiceName(v.subspan(Voice4OpLayout::s_packedName));
    readPitchEnvelope(voice, v.subspan(67, 6));
    return voice;
}

// Each field has a byte to itself here, so upTo alone bounds it. The limits must agree with the
// bit widths in fromPacked, since applyTo indexes the same tables for both forms.
Voice4Op Voice4Op::fromUnpacked(SysExView v, std::optional<SysExView> supplement)
{
    Voice4Op voice;
    for (std::size_t j = 0; j < voice.operators.size(); ++j) {
        Operator& op = voice.operators[j];
        // OP1 takes bytes 39..51 and OP4 bytes 0..12.
        const SysExView b = v.subspan(13 * s_blockOf[j], 13);
        readEnvelopeAndScaling(op, b);
        op.rateScaling = upTo(b[6], 3);
        op.ampModEnable = upTo(b[8], 1);
        op.keyVelocitySensitivity = upTo(b[9], 7);
        op.outputLevel = upTo(b[10], 99);
        op.frequency = upTo(b[11], 63);
        op.detune = upTo(b[12], 6);
        // Without a supplement these five fields stay 0, which plays as a ratio without fine
        // steps, the first waveform and an envelope that releases to 0.
        if (supplement) {
            const SysExView s = supplement->subspan(5 * s_blockOf[j], 5);
            op.fixedFrequency = upTo(s[0], 1);
            op.fixedRange = upTo(s[1], 7);
            op.frequencyFine = upTo(s[2], 15);
            op.waveform = upTo(s[3], 7);
            op.envelopeShift = upTo(s[4], 3);
        }
    }
    voice.algorithm = upTo(v[52], 7);
    voice.feedback = upTo(v[53], 7);
    voice.lfoSpeed = upTo(v[54], 99);
    voice.lfoDelay = upTo(v[55], 99);
    voice.lfoPitchDepth = upTo(v[56], 99);
    voice.lfoAmpDepth = upTo(v[57], 99);
    voice.lfoSync = upTo(v[58], 1);
    voice.lfoWave = upTo(v[59], 3);
    voice.pitchModSensitivity = upTo(v[60], 7);
    voice.ampModSensitivity = upTo(v[61], 3);
    voice.transpose = upTo(v[62], 48);
    voice.mono = upTo(v[63], 1);
    voice.pitchBendRange = upTo(v[64], 12);
    voice.portamentoMode = upTo(v[65], 1);
    voice.portamentoTime = upTo(v[66], 99);
    voice.portamentoSwitch = upTo(v[69], 1);
    voice.chorusSwitch = upTo(v[70], 1);
    voice.modWheelPitchDepth = upTo(v[71], 99);
    voice.modWheelAmpDepth = upTo(v[72], 99);
    voice.name = voiceName(v.subspan(Voice4OpLayout::s_unpackedName));
    // Bytes 87..92, the last of the 93.
    readPitchEnvelope(voice, v.subspan(87, 6));
    return voice;
}

// Steps depend on earlier ones: the algorithm supplies the operator order, and the LFO settings
// supply the flags that the modulation rows repeat for each operator.
void Voice4Op::applyTo(Synth::PartParams& part, const ParamChangeContext& context) const
{
    preparePart(part, context);

    const Synth::AlgID alg = Synth::AlgID::fromImported(s_algorithms[algorithm]);
    part.algorithm.setValue(Synth::AlgorithmValue{alg}, &context);

    const int wheelPitch = modWheelPitchDepth;
    const int wheelAmp = modWheelAmpDepth;
    // LFO depth and mod wheel depth are added before the call, and the sum stops at 99. A sum of
    // 50 gives about 0.13; 120 counts as 99 and gives 1.
    const auto cube = [](int depth) {
        const float x = static_cast<float>(std::min(depth, 99)) / 99.0f;
        return x * x * x;
    };
    // The sensitivity belongs to the voice and the switch to each operator; amplitude modulation
    // needs both.
    const bool bAmpModUsed =
        ampModSensitivity != 0 && std::any_of(operators.begin(), operators.end(),
                                              [](const Operator& op) { return op.ampModEnable == 1; });
    // At full depth, sensitivity 3 gives 40 * 0.025 * 6.644 = 6.644 and sensitivity 1 gives about
    // 1.0.
    const float ampDepth =
        s_ampModSensitivity[ampModSensitivity] * 0.025f * 6.644f * cube(lfoAmpDepth + wheelAmp);
    const float pitchDepth =
        s_pitchModSensitivity[pitchModSensitivity] / 12.0f * cube(lfoPitchDepth + wheelPitch);

    LfoSettings lfo;
    lfo.bSampleAndHold = lfoWave == s_sampleAndHoldWave;
    // One LFO is enough while pitch and amplitude agree in depth and wheel depth, or while one of
    // them is unused. With both in use, depths of 30 and 40 take two LFOs; 30 and 30 with equal
    // wheel depths take one.
    lfo.bTwoLfos = !lfo.bSampleAndHold && bAmpModUsed && pitchModSensitivity != 0 &&
                   (lfoPitchDepth != lfoAmpDepth || wheelPitch != wheelAmp);
    // The test keeps wave 3 from reading past the three entries of s_lfoWaves.
    lfo.wave = lfo.bSampleAndHold ? 0 : s_lfoWaves[lfoWave];
    lfo.rateHz = lfoRate4Op(lfoSpeed);
    const float delay = static_cast<float>(lfoDelay) / 99.0f;
    // Cubing spaces the short delays finely: 99 gives 10 seconds, 50 about 1.3.
    lfo.delaySeconds = delay * delay * delay * 10.0f;
    lfo.voiceMode = lfoSync == 1 ? 0 : 1;
    lfo.pitchShare = wheelShare(lfoPitchDepth, wheelPitch);
    lfo.ampShare = wheelShare(lfoAmpDepth, wheelAmp);
    // With a single LFO, pitchShare takes the larger of the two shares; this has to be settled
    // before writeLfoGroups reads it.
    if (!lfo.bTwoLfos)
        lfo.pitchShare = std::max(lfo.pitchShare, lfo.ampShare);
    writeLfoGroups(part, lfo, context);

    writeFeedback(part, alg, feedbackAmount(feedback), context);

    const auto ops = part.getOperators();
    // The algorithm may list the six operators in an order of its own; a null order means that
    // each index stands for itself.
    const std::uint8_t* pOrder = alg.getOperatorOrder();
    const auto synthOperator = [&](std::size_t sixOpIndex) -> Synth::OperatorParams& {
        return *ops[pOrder != nullptr ? pOrder[sixOpIndex] : sixOpIndex];
    };
    // The two 6-operator operators the voice does not use fall silent.
    for (std::size_t unused = 0; unused < 2; ++unused) {
        Synth::OperatorParams& o = synthOperator(unused);
        // Reverted first and switched off afterwards, since a revert could turn the operator on
        // again.
        o.revertAll(&context);
        o.on.setValue(0, &context);
    }
    // OP2, for example, plays on index 4 with algorithm 2 and on index 3 with the others.
    const auto& sixOpOperators =
        algorithm == s_algorithmWithOwnOrder ? s_operatorsOfAlgorithm2 : s_operatorsOfOthers;
    for (std::size_t j = 0; j < operators.size(); ++j) {
        const Operator& op = operators[j];
        Synth::OperatorParams& o = synthOperator(sixOpOperators[j]);
        // An earlier voice may have left this operator switched off.
        o.on.setValue(1, &context);
        writeOperator(op, o, context);
        ModRowSettings rows;
        rows.bSampleAndHold = lfo.bSampleAndHold;
        rows.bTwoLfos = lfo.bTwoLfos;
        rows.pitchDepth = pitchDepth;
        rows.ampDepth = op.ampModEnable == 1 ? ampDepth : 0.0f;
        rows.ampRange = 2;
        writeModRows(o, rows, context);
    }

    PitchEnvelope pitch;
    // Three levels fill four places. The middle one serves as both decay 1 and sustain level, so
    // the second decay has no distance to cover and decay2Rate can keep its default.
    pitch.levels = {pitchLevel(pitchLevels[0]), pitchLevel(pitchLevels[1]), pitchLevel(pitchLevels[1]),
                    pitchLevel(pitchLevels[2])};
    pitch.attackRate = pitchRates[0];
    pitch.decay1Rate = pitchRates[1];
    pitch.releaseRate = pitchRates[2];
    writePitchEnvelope(part, pitch, context);

    // The stored 0..48 becomes -24..24.
    part.transpose.setValue(static_cast<std::int8_t>(transpose - 24), &context);
    part.voiceMode.setValue(static_cast<std::uint8_t>(mono == 1 ? 1 : 3), &context);
    part.pitchBendRange.setValue(static_cast<std::uint8_t>(std::max<int>(pitchBendRange, 1)), &context);
    // Switch off gives 0, and mode 1 on a mono voice gives 2. Everything else gives 1, including
    // mode 1 on a voice that is not mono.
    const std::uint8_t glide = portamentoSwitch != 1 ? 0 : portamentoMode == 1 && mono == 1 ? 2 : 1;
    part.portamentoMode.setValue(glide, &context);
    part.portamentoTimeMode.setValue(0, &context);
    part.portamentoRate.setNormalised(static_cast<float>(portamentoTime) / 99.0f, &context);
    // The chorus mode is looked up by name, so renaming the group or the parameter makes this
    // fail. It is written for both switch states, so that an earlier voice's setting does not
    // stay.
    GroupParamT* pChorus = part.findGroup("FX Chorus");
    ParameterBase* pMode = pChorus != nullptr ? pChorus->findParam("Mode") : nullptr;
    SOLVANE_ASSERT(pMode != nullptr);
    pMode->setInt(chorusSwitch == 1 ? 2 : 0, &context);
}

}  // namespace Patch
