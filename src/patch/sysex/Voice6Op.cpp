/*
 * Turns a 6-operator voice, read from its packed bank form or its unpacked single-voice form, into
 * synth parameter values. Both readers fill the same bounded fields and record whether a
 * supplement came with the voice. applyTo works out the LFO settings and depths for the whole
 * voice, then writes all six operators, each with its envelope, key scaling, frequency and
 * modulation rows. Voice mode, unison, bend range and glide come last, as they depend on the
 * supplement.
 */
#include "patch/sysex/Voice6Op.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/sysex/VoiceConversion.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <cmath>

namespace Patch {

namespace {

using namespace VoiceConversion;

// Multiplied by 0.05 in applyTo, so the four settings count as 0, 0.1, 0.3 and 1 of the full
// depth.
constexpr std::array<float, 4> s_ampModSensitivity = {0.0f, 2.0f, 6.0f, 20.0f};
// Divided by 12 in applyTo, so sensitivity 7 gives 1 at full LFO depth and sensitivity 3 gives 2 /
// 12.
constexpr std::array<float, 8> s_pitchModSensitivity = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 7.0f, 12.0f};
// Indexed by the supplement's pitch envelope range; a voice without a supplement uses entry 0, the
// deepest.
constexpr std::array<float, 4> s_pitchEnvelopeDepth = {4.0f, 2.0f, 0.5f, 0.25f};
// The voice's LFO waves as the synth's "Wave": triangle, saw down, saw up, square, sine.
constexpr std::array<std::uint8_t, 5> s_lfoWaves = {1, 4, 3, 2, 0};
// One past the last index of s_lfoWaves, so applyTo tests for it before using the table.
constexpr std::uint8_t s_sampleAndHoldWave = 5;

// For operators at depth 0: the index of about 13 at level 99 comes out close to 1.
constexpr float s_carrierScale = 0.07620365f;
constexpr float s_modulatorScale = 0.07142857f;  // 1/14: a level of 99 is an index of about 13
constexpr std::uint8_t s_slopeLinear = 3;
constexpr std::uint8_t s_slopeExp16 = 8;

// Bounds a wheel depth on both sides: above 99 it is limited, below s_minModWheelDepth it is
// raised. Both readers use it, so the two byte forms agree.
std::uint8_t wheelDepth(std::uint8_t value)
{
    return std::max(upTo(value, 99), Voice6Op::s_minModWheelDepth);
}

// The array's size sets how many bytes are taken, so the span must hold at least N.
template <std::size_t N> void copyUpTo99(std::array<std::uint8_t, N>& to, SysExView from)
{
    for (std::size_t i = 0; i < N; ++i)
        to[i] = upTo(from[i], 99);
}

// An operator's block opens alike in both byte forms: its envelope, then its level scaling's
// break point and depths.
void readEnvelopeAndScaling(Voice6Op::Operator& op, SysExView b)
{
    copyUpTo99(op.rates, b.subspan(0, 4));
    copyUpTo99(op.levels, b.subspan(4, 4));
    op.breakPoint = upTo(b[8], 99);
    op.leftDepth = upTo(b[9], 99);
    op.rightDepth = upTo(b[10], 99);
}

// One side of the keyboard level scaling: curves 0 and 1 lower the level away from the break
// point, 2 and 3 raise it; 1 and 2 are exponential, at half the depth.
void writeKeySide(decltype(Synth::KeyScalingGroup::slopeLeft)& slope,
                  decltype(Synth::KeyScalingGroup::left)& amount, int curve, int depth,
                  const ParamChangeContext& context)
{
    // Depth 99 gives -1 for curve 0, -0.5 for curve 1, 0.5 for curve 2 and 1 for curve 3. Depth 0
    // gives no scaling whatever the curve.
    const bool bExp = curve == 1 || curve == 2;
    float value = static_cast<float>(depth) / 99.0f;
    if (curve < 2)
        value = -value;
    if (bExp)
        value *= 0.5f;
    slope.setValue(static_cast<std::uint8_t>(bExp ? 1 : 0), &context);
    amount.setValue(value, &context);
}

// Parameters are written in the order in which later ones need them: the amplitude before the
// envelope, and the envelope's levels before its times.
void writeOperator(const Voice6Op::Operator& op, int pitchEnvelopeRange, Synth::OperatorParams& o,
                   const ParamChangeContext& context)
{
    const float curve = voiceLevelCurve(op.outputLevel);
    o.amplitude.setValue(curve * (o.getDepth() == 0 ? s_carrierScale : s_modulatorScale), &context);

    Synth::EnvelopeGroup& env = o.getEnvelope();
    // Taken from the parameter, not from the value just computed, since a locked amplitude keeps
    // its own and the times must suit it.
    const float scale = o.amplitude.getValue();
    startEnvelope(env, context);
    // The levels form a loop: the attack runs from levels[3] to levels[0], and the release ends at
    // levels[3] again.
    env.attackLevel.setValue(normalisedLevel(op.levels[0]), &context);
    env.decay1Level.setValue(normalisedLevel(op.levels[1]), &context);
    env.sustainLevel.setValue(normalisedLevel(op.levels[2]), &context);
    env.releaseLevel.setValue(normalisedLevel(op.levels[3]), &context);
    // Times between the levels the parameters now hold (a locked level keeps its own).
    env.attackTime.setValue(
        ampSegmentTime(env.releaseLevel.getValue(), env.attackLevel.getValue(), op.rates[0], scale),
        &context);
    env.decay1Time.setValue(
        ampSegmentTime(env.attackLevel.getValue(), env.decay1Level.getValue(), op.rates[1], scale), &context);
    env.decay2Time.setValue(
        ampSegmentTime(env.decay1Level.getValue(), env.sustainLevel.getValue(), op.rates[2], scale),
        &context);
    // The release depends on the rate alone, not on the distance between levels: rate 99 gives 0
    // and rate 0 gives 1.
    env.releaseTime.setValue(1.0f - static_cast<float>(op.rates[3]) / 99.0f, &context);
    // Rising segments are straight lines, falling ones exponential.
    const auto slopeOf = [&](int to, int from) { return to > from ? s_slopeLinear : s_slopeExp16; };
    // These compare the voice's own levels, not the parameters. Levels 99, 80, 80, 0 give a
    // straight attack and exponential segments after it, since equal levels do not count as
    // rising.
    env.attackSlope.setValue(slopeOf(op.levels[0], op.levels[3]), &context);
    env.decay1Slope.setValue(slopeOf(op.levels[1], op.levels[0]), &context);
    env.decay2Slope.setValue(slopeOf(op.levels[2], op.levels[1]), &context);
    env.releaseSlope.setValue(slopeOf(op.levels[3], op.levels[2]), &context);
    finishEnvelope(env, context);

    // The stored 0..99 becomes notes 21..120, so a break point of 39 is note 60.
    Synth::KeyScalingGroup& keyAmp = env.getKeyAmpScale();
    // The break point counts from A-1, note 21.
    keyAmp.breakpoint.setValue(static_cast<std::uint8_t>(op.breakPoint + 21), &context);
    writeKeySide(keyAmp.slopeLeft, keyAmp.left, op.leftCurve, op.leftDepth, context);
    writeKeySide(keyAmp.slopeRight, keyAmp.right, op.rightCurve, op.rightDepth, context);

    Synth::KeyScalingGroup& keyRate = env.getKeyRateScale();
    // With the break point at note 0 the right side does the work: rate scaling 7 gives the full
    // amount and 0 gives none.
    keyRate.breakpoint.setValue(0, &context);
    keyRate.slopeLeft.setValue(0, &context);
    keyRate.left.setValue(0.0f, &context);
    keyRate.slopeRight.setValue(0, &context);
    keyRate.right.setValue(static_cast<float>(op.rateScaling) / 7.0f, &context);

    env.velAmpScale.setValue(static_cast<float>(op.keyVelocitySensitivity) / 7.0f, &context);
    env.velOnRateScale.setValue(0.0f, &context);
    env.velOffRateScale.setValue(0.0f, &context);

    const bool bFixed = op.oscillatorMode == 1;
    // Stored as 0..14 with 7 for none, so this runs from -7 to 7.
    const float detune = static_cast<float>(op.detune - 7);
    float frequency = 0.0f;
    // Each fine step multiplies by 10 to the power 0.01, so the 100 settings span just under one
    // decade. Coarse counts modulo 4: coarse 1 with fine 50 gives 10 * 3.16, about 31.6. Detune
    // takes away 0.7 at most, so even the lowest frequency, 1, stays above 0.
    if (bFixed) {
        frequency = std::pow(10.0f, static_cast<float>(op.frequencyCoarse & 3)) *
                        std::pow(1.023293f, static_cast<float>(op.frequencyFine)) +
                    detune * 0.1f;
    } else {
        // Coarse 0 stands for one half. Coarse 2 with fine 50 gives 2 * 1.5 = 3.0, and detune
        // shifts that by 0.007 at most.
        const float coarse = op.frequencyCoarse == 0 ? 0.5f : static_cast<float>(op.frequencyCoarse);
        frequency = coarse * (1.0f + static_cast<float>(op.frequencyFine) * 0.01f) + detune * 0.001f;
    }
    writeFrequency(o, bFixed, frequency, context);
    // Both readers hold the range to 0..3, which keeps this index inside the four-entry table.
    writePitchEnvelopeRow(o, bFixed, s_pitchEnvelopeDepth[static_cast<std::size_t>(pitchEnvelopeRange)],
                          context);
    writeOperatorSources(o, context);
}

}  // namespace

// The six 17-byte blocks fill bytes 0..101 and the voice-wide fields follow. Small fields share
// bytes, and those whose bits could hold too much are limited as well. A supplement is read up to
// byte 34, the last of its 35.
Voice6Op Voice6Op::fromPacked(SysExView v, std::optional<SysExView> supplement)
{
    Voice6Op voice;
    for (std::size_t k = 0; k < voice.operators.size(); ++k) {
        Operator& op = voice.operators[k];
        // Blocks run from the last operator to the first: operators[5] is at bytes 0..16 and
        // operators[0] at 85..101.
        const SysExView b = v.subspan(17 * (5 - k), 17);
        readEnvelopeAndScaling(op, b);
        // Both curves share byte 11, two bits each; the unpacked form has a byte for each.
        op.leftCurve = bits(b[11], 0, 2);
        op.rightCurve = bits(b[11], 2, 2);
        op.rateScaling = bits(b[12], 0, 3);
        // Four bits can hold 15, one above the highest detune.
        op.detune = upTo(bits(b[12], 3, 4), 14);
        op.ampModSensitivity = bits(b[13], 0, 2);
        op.keyVelocitySensitivity = bits(b[13], 2, 3);
        op.outputLevel = upTo(b[14], 99);
        op.oscillatorMode = bits(b[15], 0, 1);
        op.frequencyCoarse = bits(b[15], 1, 5);
        op.frequencyFine = upTo(b[16], 99);
    }
    copyUpTo99(voice.pitchRates, v.subspan(102, 4));
    copyUpTo99(voice.pitchLevels, v.subspan(106, 4));
    voice.algorithm = bits(v[110], 0, 5);
    voice.feedback = bits(v[111], 0, 3);
    voice.oscillatorKeySync = bits(v[111], 3, 1);
    voice.lfoSpeed = upTo(v[112], 99);
    voice.lfoDelay = upTo(v[113], 99);
    voice.lfoPitchDepth = upTo(v[114], 99);
    voice.lfoAmpDepth = upTo(v[115], 99);
    voice.lfoKeySync = bits(v[116], 0, 1);
    // Three bits reach 7, but only 0..4 index the wave table and 5 is sample and hold.
    voice.lfoWave = upTo(bits(v[116], 1, 3), 5);
    voice.pitchModSensitivity = bits(v[116], 4, 3);
    voice.transpose = upTo(v[117], 48);
    voice.name = voiceName(v.subspan(Voice6OpLayout::s_packedName));
    // The flag is set here rather than guessed from the fields, because a supplement full of zeros
    // still counts: applyTo then writes voice mode and glide instead of reverting them.
    if (supplement) {
        const SysExView s = *supplement;
        Supplement& sup = voice.supplement;
        voice.bHasSupplement = true;
        sup.pitchEnvelopeRange = bits(s[4], 0, 2);
        sup.lfoPerVoiceTrigger = bits(s[4], 2, 1);
        sup.voiceModeBits = bits(s[5], 0, 2);
        sup.pitchBendRange = bits(s[5], 2, 4);
        sup.portamentoMode = bits(s[7], 0, 1);
        sup.portamentoTime = upTo(s[8], 99);
        sup.modWheelPitchDepth = wheelDepth(s[9]);
        sup.modWheelAmpDepth = wheelDepth(s[10]);
        sup.unisonDetune = bits(s[34], 0, 3);
    }
    return voice;
}

// Fills the same fields as fromPacked from other offsets, mostly one field to a byte, so a change
// to a field's range has to be made in both readers.
Voice6Op Voice6Op::fromUnpacked(SysExView v, std::optional<SysExView> supplement)
{
    Voice6Op voice;
    for (std::size_t k = 0; k < voice.operators.size(); ++k) {
        Operator& op = voice.operators[k];
        // Same reversed order as in the packed form: operators[5] is at bytes 0..20 and
        // operators[0] at 105..125.
        const SysExView b = v.subspan(21 * (5 - k), 21);
        readEnvelopeAndScaling(op, b);
        op.leftCurve = bits(b[11], 0, 2);
        op.rightCurve = bits(b[12], 0, 2);
        op.rateScaling = bits(b[13], 0, 3);
        op.ampModSensitivity = bits(b[14], 0, 2);
        op.keyVelocitySensitivity = bits(b[15], 0, 3);
        op.outputLevel = upTo(b[16], 99);
        op.oscillatorMode = bits(b[17], 0, 1);
        op.frequencyCoarse = bits(b[18], 0, 5);
        op.frequencyFine = upTo(b[19], 99);
        op.detune = upTo(b[20], 14);
    }
    copyUpTo99(voice.pitchRates, v.subspan(126, 4));
    copyUpTo99(voice.pitchLevels, v.subspan(130, 4));
    voice.algorithm = bits(v[134], 0, 5);
    voice.feedback = bits(v[135], 0, 3);
    voice.oscillatorKeySync = bits(v[136], 0, 1);
    voice.lfoSpeed = upTo(v[137], 99);
    voice.lfoDelay = upTo(v[138], 99);
    voice.lfoPitchDepth = upTo(v[139], 99);
    voice.lfoAmpDepth = upTo(v[140], 99);
    voice.lfoKeySync = bits(v[141], 0, 1);
    voice.lfoWave = upTo(v[142], 5);
    voice.pitchModSensitivity = bits(v[143], 0, 3);
    voice.transpose = upTo(v[144], 48);
    voice.name = voiceName(v.subspan(145));
    if (supplement) {
        // Read up to byte 48, so the span must hold at least 49 bytes.
        const SysExView s = *supplement;
        Supplement& sup = voice.supplement;
        voice.bHasSupplement = true;
        sup.pitchEnvelopeRange = upTo(s[12], 3);
        sup.lfoPerVoiceTrigger = upTo(s[13], 1);
        sup.voiceModeBits = upTo(s[15], 3);
        sup.pitchBendRange = upTo(s[16], 12);
        sup.portamentoMode = upTo(s[20], 1);
        sup.portamentoTime = upTo(s[22], 99);
        sup.modWheelPitchDepth = wheelDepth(s[23]);
        sup.modWheelAmpDepth = wheelDepth(s[24]);
        sup.unisonDetune = bits(s[48], 0, 3);
    }
    return voice;
}

// What belongs to the whole voice is worked out before the operator loop, which adds each
// operator's own sensitivity. The algorithm is chosen early because the feedback and the operator
// order are taken from it.
void Voice6Op::applyTo(Synth::PartParams& part, const ParamChangeContext& context) const
{
    preparePart(part, context);

    const Synth::AlgID alg = Synth::AlgID::fromImported(algorithm);
    part.algorithm.setValue(Synth::AlgorithmValue{alg}, &context);

    // Read even when there is no supplement; both then have the struct's default values.
    const int wheelPitch = supplement.modWheelPitchDepth;
    const int wheelAmp = supplement.modWheelAmpDepth;
    // The two depths add up to 99 at most. A sum of 50 gives about 0.47 after the power, and with
    // sensitivity 3 the result is 2 / 12 * 0.47, about 0.08.
    const float pitchDepth =
        s_pitchModSensitivity[pitchModSensitivity] / 12.0f *
        std::pow(static_cast<float>(std::min(lfoPitchDepth + wheelPitch, 99)) / 99.0f, 1.1f);
    // Without the sensitivity, which each operator has for itself here and which is multiplied in
    // by the loop.
    const float ampCurve = std::pow(static_cast<float>(std::min(lfoAmpDepth + wheelAmp, 99)) / 99.0f, 1.1f);
    const bool bAnyAmpMod = std::any_of(operators.begin(), operators.end(),
                                        [](const Operator& op) { return op.ampModSensitivity != 0; });

    LfoSettings lfo;
    lfo.bSampleAndHold = lfoWave == s_sampleAndHoldWave;
    // A second LFO is taken only when pitch and amplitude modulation are both in use and differ in
    // depth or wheel depth; sample and hold rules it out.
    lfo.bTwoLfos = !lfo.bSampleAndHold && bAnyAmpMod && pitchModSensitivity != 0 &&
                   (lfoPitchDepth != lfoAmpDepth || wheelPitch != wheelAmp);
    // The test keeps wave 5 from reading past the five entries of s_lfoWaves.
    lfo.wave = lfo.bSampleAndHold ? 0 : s_lfoWaves[lfoWave];
    lfo.rateHz = lfoRate6Op(lfoSpeed);
    // 99 gives 5 seconds, half the longest delay of a 4-operator voice, and 50 gives about 0.64.
    lfo.delaySeconds = std::pow(static_cast<float>(lfoDelay) / 99.0f, 3.0f) * 5.0f;
    // The supplement's per-voice trigger wins over key sync and gives 2. Otherwise key sync gives
    // 0 and its absence gives 1.
    lfo.voiceMode = bHasSupplement && supplement.lfoPerVoiceTrigger == 1 ? 2 : lfoKeySync == 1 ? 0 : 1;
    lfo.pitchShare = wheelShare(lfoPitchDepth, wheelPitch);
    lfo.ampShare = wheelShare(lfoAmpDepth, wheelAmp);
    // With a single LFO, pitchShare takes the smaller of the two shares, before writeLfoGroups
    // reads it.
    if (!lfo.bTwoLfos)
        lfo.pitchShare = std::min(lfo.pitchShare, lfo.ampShare);
    writeLfoGroups(part, lfo, context);

    writeFeedback(part, alg, feedbackAmount(feedback), context);

    const auto ops = part.getOperators();
    const std::uint8_t* pOrder = alg.getOperatorOrder();
    const int pitchEnvelopeRange = bHasSupplement ? supplement.pitchEnvelopeRange : 0;
    for (std::size_t k = 0; k < operators.size(); ++k) {
        const Operator& op = operators[k];
        // A null order means that operator k sits at place k; otherwise the algorithm says which
        // synth operator plays it.
        Synth::OperatorParams& o = *ops[pOrder != nullptr ? pOrder[k] : k];
        // A 4-operator voice applied earlier leaves two operators switched off.
        o.on.setValue(1, &context);
        writeOperator(op, pitchEnvelopeRange, o, context);
        // These voices have no waveform field, but a 4-operator voice applied earlier may have
        // left another value here.
        o.wave.setValue(0, &context);
        // Key sync gives 0, the value a 4-operator voice writes for its operators; without it the
        // value is 4.
        o.sync.setValue(static_cast<std::uint8_t>(oscillatorKeySync == 1 ? 0 : 4), &context);
        ModRowSettings rows;
        rows.bSampleAndHold = lfo.bSampleAndHold;
        rows.bTwoLfos = lfo.bTwoLfos;
        rows.pitchDepth = pitchDepth;
        // At full depth, sensitivity 3 gives 20 * 0.05 * 3.322 = 3.322, and sensitivity 0 gives 0.
        rows.ampDepth = s_ampModSensitivity[op.ampModSensitivity] * 0.05f * 3.322f * ampCurve;
        rows.ampRange = 1;
        writeModRows(o, rows, context);
    }

    // All four rates and levels come from the voice, unlike the 4-operator case, where one level
    // fills two places.
    PitchEnvelope pitch;
    for (std::size_t i = 0; i < 4; ++i)
        pitch.levels[i] = pitchLevel(pitchLevels[i]);
    pitch.attackRate = pitchRates[0];
    pitch.decay1Rate = pitchRates[1];
    pitch.decay2Rate = pitchRates[2];
    pitch.releaseRate = pitchRates[3];
    writePitchEnvelope(part, pitch, context);

    // The stored 0..48 becomes -24..24.
    part.transpose.setValue(static_cast<std::int8_t>(transpose - 24), &context);

    // Without a supplement the dump says nothing of voice mode or glide, so these four are
    // reverted instead of keeping what an earlier voice set.
    if (!bHasSupplement) {
        part.voiceMode.revert(&context);
        part.portamentoMode.revert(&context);
        part.portamentoTimeMode.revert(&context);
        part.portamentoRate.revert(&context);
        return;
    }
    // Bit 0 means mono and bit 1 adds unison voices: 3 gives a mono voice with 3 unison voices, 2
    // a poly one with 3, and 0 a poly one with 1.
    const bool bMono = (supplement.voiceModeBits & 1) != 0;
    part.voiceMode.setValue(static_cast<std::uint8_t>(bMono ? 0 : 3), &context);
    part.unisonVoices.setValue(static_cast<std::uint8_t>((supplement.voiceModeBits & 2) | 1), &context);
    part.unisonDetune.setValue(static_cast<float>(supplement.unisonDetune) / 7.0f, &context);
    // A packed supplement can name up to 15 semitones; the part bends at most 12.
    part.pitchBendRange.setValue(static_cast<std::uint8_t>(std::clamp<int>(supplement.pitchBendRange, 1, 12)),
                                 &context);
    // A mono voice gets 2 in mode 0, whereas a 4-operator voice gets it in mode 1. There is no
    // glide switch in these fields, so 0 is not written here.
    part.portamentoMode.setValue(static_cast<std::uint8_t>(bMono && supplement.portamentoMode == 0 ? 2 : 1),
                                 &context);
    part.portamentoTimeMode.setValue(0, &context);
    part.portamentoRate.setNormalised(static_cast<float>(supplement.portamentoTime) / 99.0f, &context);
}

}  // namespace Patch
