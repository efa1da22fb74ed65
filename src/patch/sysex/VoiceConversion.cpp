/*
 * Turns the small integer fields of 6-operator and 4-operator voices into parameter values and
 * writes them into a part. Pure functions map levels, rates and speeds to floats; the write
 * functions store such values or revert what a voice leaves open. Each write passes on the
 * caller's context, which decides whether a locked parameter changes. Nothing is kept between
 * calls except in the part itself, so order matters: preparePart reverts the "ModEnv" group and
 * has to run before writePitchEnvelope fills it.
 */
#include "patch/sysex/VoiceConversion.h"

#include "DSP/SegmentTime.h"
#include "Parameters/ParamChangeContext.h"
#include "common/Assert.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Patch::VoiceConversion {

namespace {

// Indexed by levels 0 to 19; from 20 on levelCode uses 99 - level, so the codes go on falling as
// the level rises (19 gives 81, 20 gives 79). Entry 0 must equal s_silentCode, which is how
// voiceLevelCurve recognises silence.
constexpr std::array<std::uint8_t, 20> s_levelCodes = {127, 122, 118, 114, 110, 107, 104, 102, 100, 98,
                                                       96,  94,  92,  90,  88,  86,  85,  84,  82,  81};
constexpr std::uint8_t s_silentCode = 127;
// Reciprocal of the curve at level 99, where the code is 0: pi * 2^2.0625 is about 13.123.
// Changing a constant of the curve means recomputing this one.
constexpr float s_normalisedScale = 0.07620365f;
constexpr float s_maxSegmentSeconds = 20.0f;
constexpr std::size_t s_voiceNameLength = 10;

constexpr std::uint8_t s_slopeLinear = 3;
constexpr std::uint8_t s_voiceModePolyReset = 2;
constexpr std::uint8_t s_sourceSampleAndHold = 3;
constexpr std::uint8_t s_sourceModEnv = 2;
constexpr std::uint8_t s_snhSourceNoise = 8;
constexpr std::uint8_t s_rangeHigh = 2;

// The name must match a group of the part exactly, because the pointer is used right after the
// assertion.
void revertGroup(Synth::PartParams& part, const char* name, const ParamChangeContext& context)
{
    GroupParamT* pGroup = part.findGroup(name);
    SOLVANE_ASSERT(pGroup != nullptr);
    pGroup->revertAll(&context);
}

void revertParam(GroupParamT& group, const char* name, const ParamChangeContext& context)
{
    ParameterBase* pParam = group.findParam(name);
    SOLVANE_ASSERT(pParam != nullptr);
    pParam->revert(&context);
}

void revertSlot(Synth::ModSlotParams& slot, const ParamChangeContext& context)
{
    // The casts give the braced list one element type, without which it could not be looped over.
    // The slot's source is not among these six; writeOperatorSources sets the selectable ones.
    for (ParameterBase* pParam :
         {static_cast<ParameterBase*>(&slot.pitchRange), static_cast<ParameterBase*>(&slot.pitchAmount),
          static_cast<ParameterBase*>(&slot.pitchPolarity), static_cast<ParameterBase*>(&slot.ampRange),
          static_cast<ParameterBase*>(&slot.ampAmount), static_cast<ParameterBase*>(&slot.ampPolarity)})
        pParam->revert(&context);
}

// The share is passed apart from the settings because two LFOs can be written from the same
// settings, one with the pitch share and one with the amplitude share.
void writeLfo(Synth::LfoParams& lfo, const LfoSettings& settings, float share,
              const ParamChangeContext& context)
{
    // A voice's LFO runs at its own rate, never at a division of the tempo.
    lfo.rateMode.setValue(0, &context);
    lfo.wave.setValue(settings.wave, &context);
    lfo.rate.setValue(settings.rateHz, &context);
    lfo.startPhase.setValue(0, &context);
    lfo.delay.setValue(settings.delaySeconds, &context);
    lfo.getAmpScaling().voiceMode.setValue(settings.voiceMode, &context);
    lfo.getAmpScaling().mwAmpScale.setValue(share, &context);
    lfo.ampScaleModSrc.revert(&context);
    lfo.getAmpScaling().ampScaleAmt.revert(&context);
}

void writeSampleAndHold(Synth::SnHParams& snh, const LfoSettings& settings, const ParamChangeContext& context)
{
    snh.rateMode.setValue(0, &context);
    snh.source.setValue(s_snhSourceNoise, &context);
    snh.rate.setValue(settings.rateHz, &context);
    snh.delay.setValue(settings.delaySeconds, &context);
    snh.getAmpScaling().voiceMode.setValue(settings.voiceMode, &context);
    snh.getAmpScaling().mwAmpScale.setValue(settings.pitchShare, &context);
    snh.ampScaleModSrc.revert(&context);
    snh.getAmpScaling().ampScaleAmt.revert(&context);
}

// Caps very long segments, an infinite time included, at 20 s.
float limitedTime(float seconds)
{
    return std::min(seconds, s_maxSegmentSeconds);
}

float segmentTime(float from, float to, int rate)
{
    return limitedTime(segmentTimeFromRate(from, to, static_cast<float>(rate) / 99.0f));
}

}  // namespace

// The view must hold at least ten bytes. Building from iterators keeps padding spaces and zero
// bytes, so the result always has ten characters.
std::string voiceName(SysExView bytes)
{
    const SysExView name = bytes.first(s_voiceNameLength);
    return std::string(name.begin(), name.end());
}

// Doubles with each step: 6 gives 64 / 128 * 1.5556, about 0.778, and 7 would give 1.556 and is
// capped at 1. Zero needs its own case, as the formula would still yield about 0.012.
float feedbackAmount(int feedback)
{
    return feedback == 0 ? 0.0f
                         : std::min(std::exp2(static_cast<float>(feedback)) * 0.0078125f * 1.5555556f, 1.0f);
}

float ampSegmentTime(float from, float to, int rate, float scale)
{
    return limitedTime(ampSegmentTimeFromRate(from, to, static_cast<float>(rate) / 99.0f, scale));
}

// The sign is dropped here and put back by voiceLevelCurve. Magnitudes above 99 count as 99, code
// 0, the loudest.
std::uint8_t levelCode(int level)
{
    const int n = std::clamp(std::abs(level), 0, 99);
    return n < static_cast<int>(s_levelCodes.size()) ? s_levelCodes[static_cast<std::size_t>(n)]
                                                     : static_cast<std::uint8_t>(99 - n);
}

float voiceLevelCurve(int level)
{
    const std::uint8_t code = levelCode(std::max(level, -99));
    if (code == s_silentCode)
        return 0.0f;
    // Eight codes halve the magnitude: level 99 (code 0) gives about 13.12, level 91 (code 8)
    // about 6.56.
    const float magnitude = 3.1415927f * std::exp2(2.0625f - static_cast<float>(code) / 8.0f);
    return level < 0 ? -magnitude : magnitude;
}

float normalisedLevel(int level)
{
    return voiceLevelCurve(level) * s_normalisedScale;
}

float pitchLevel(int level)
{
    if (level == 50)
        return 0.0f;
    // Stretches each half of the 0..99 range over the signed level range: 99 stays 99 and gives 1,
    // 51 becomes 3, and 0 becomes -98, about -0.917.
    return normalisedLevel(level > 50 ? 2 * level - 99 : 2 * level - 98);
}

float lfoRate6Op(int speed)
{
    const float s = static_cast<float>(speed);
    // Linear up to 60 (about 9.33 Hz), then a power curve from 61 (9.67 Hz) to 99 (47.17 Hz). The
    // split also keeps the base of pow from going negative, where a fractional exponent gives NaN.
    const float hz =
        speed <= 60 ? s / 99.0f * 15.3f + 0.06f : std::pow((s - 61.0f) / 38.0f, 1.3f) * 37.5f + 9.67f;
    return std::clamp(hz, 0.0f, 60.0f);
}

float lfoRate4Op(int speed)
{
    const float x = static_cast<float>(speed) / 99.0f;
    return std::clamp(x * x * 55.0f + 0.001f, 0.0f, 60.0f);
}

float wheelShare(int lfoDepth, int wheelDepth)
{
    // A zero sum would divide by zero. Depths of 30 and 10 give a share of 0.25.
    const int sum = lfoDepth + wheelDepth;
    return sum == 0 ? 0.0f : static_cast<float>(wheelDepth) / static_cast<float>(sum);
}

void preparePart(Synth::PartParams& part, const ParamChangeContext& context)
{
    for (const char* group : {"ModEnv", "FX OD", "FX Chorus", "FX Dly", "MM"})
        revertGroup(part, group, context);
    for (const char* param : {"Unison Voices", "Unison Detune", "Tuning", "Pan", "Scale", "Key",
                              "Output Bit Depth", "Output Dither", "Reverb Send"})
        revertParam(part, param, context);
}

void writeLfoGroups(Synth::PartParams& part, const LfoSettings& lfo, const ParamChangeContext& context)
{
    // Sample and hold replaces both LFOs and uses the pitch share alone. Otherwise LFO1 always
    // runs, and without a second LFO its pitch share serves the amplitude as well.
    if (lfo.bSampleAndHold) {
        writeSampleAndHold(part.snh, lfo, context);
        part.lfo1.revertAll(&context);
        part.lfo2.revertAll(&context);
        return;
    }
    writeLfo(part.lfo1, lfo, lfo.pitchShare, context);
    if (lfo.bTwoLfos)
        writeLfo(part.lfo2, lfo, lfo.ampShare, context);
    part.snh.revertAll(&context);
    if (!lfo.bTwoLfos)
        part.lfo2.revertAll(&context);
}

void writeFeedback(Synth::PartParams& part, Synth::AlgID algorithm, float amount,
                   const ParamChangeContext& context)
{
    // Each set bit marks an operator in the loop, bit 0 being the first. With bits 4 and 5 set,
    // operator 5 takes the amount from operator 4. A single bit makes that operator feed itself,
    // and an empty mask leaves highest at -1, so nobody takes the amount.
    const std::uint8_t loop = algorithm.getVariantModulatorMask().word();
    int highest = -1;
    int lowest = -1;
    for (int op = 0; op < Synth::AlgID::s_operatorCount; ++op)
        if ((loop >> op) & 1) {
            lowest = lowest < 0 ? op : lowest;
            highest = op;
        }
    const auto ops = part.getOperators();
    for (int op = 0; op < Synth::AlgID::s_operatorCount; ++op) {
        Synth::OperatorParams& o = *ops[static_cast<std::size_t>(op)];
        const bool bTakes = op == highest;
        // Operators outside the taking role point at themselves with amount 0, which clears any
        // routing left from the part's earlier state.
        o.fbInOp.setValue(static_cast<std::uint8_t>(bTakes ? lowest : op), &context);
        o.feedback.setValue(bTakes ? amount : 0.0f, &context);
    }
}

void writeModRows(Synth::OperatorParams& op, const ModRowSettings& rows, const ParamChangeContext& context)
{
    for (int slot = Lfo1; slot <= Src5; ++slot) {
        // Sample and hold uses the "Src3" row only; otherwise "Lfo1" is written, and "Lfo2" just
        // when there are two LFOs.
        const bool bWritten =
            rows.bSampleAndHold ? slot == Src3 : slot == Lfo1 || (slot == Lfo2 && rows.bTwoLfos);
        Synth::ModSlotParams& row = op.getSlot(slot);
        if (!bWritten) {
            // "Src4" is skipped, not reverted, so this function can run before or after
            // writePitchEnvelopeRow without undoing it.
            if (slot != Src4)
                revertSlot(row, context);
            continue;
        }
        // With two LFOs the row of the first carries pitch with zero amplitude and the second the
        // reverse; a lone LFO row carries both.
        const bool bAmpHere = !rows.bTwoLfos || slot == Lfo2;
        row.pitchRange.setValue(1, &context);
        row.pitchAmount.setValue(slot == Lfo2 ? 0.0f : rows.pitchDepth, &context);
        row.pitchPolarity.setValue(0, &context);
        row.ampRange.setValue(rows.ampRange, &context);
        row.ampAmount.setValue(bAmpHere ? rows.ampDepth : 0.0f, &context);
        row.ampPolarity.setValue(0, &context);
    }
}

void writePitchEnvelopeRow(Synth::OperatorParams& op, bool bFixed, float depth,
                           const ParamChangeContext& context)
{
    Synth::ModSlotParams& row = op.getSlot(Src4);
    // Only range and amount are handled here; writeOperatorSources covers the other four
    // parameters of this row, so an operator needs both calls.
    if (bFixed) {
        row.pitchRange.revert(&context);
        row.pitchAmount.revert(&context);
        return;
    }
    row.pitchRange.setValue(s_rangeHigh, &context);
    row.pitchAmount.setValue(depth, &context);
}

void writeOperatorSources(Synth::OperatorParams& op, const ParamChangeContext& context)
{
    op.getModSource(Src3).setValue(static_cast<std::int8_t>(s_sourceSampleAndHold), &context);
    op.getModSource(Src4).setValue(static_cast<std::int8_t>(s_sourceModEnv), &context);
    op.getModSource(Src5).setValue(static_cast<std::int8_t>(-1), &context);
    Synth::ModSlotParams& row = op.getSlot(Src4);
    row.pitchPolarity.setValue(0, &context);
    row.ampRange.revert(&context);
    row.ampAmount.revert(&context);
    row.ampPolarity.revert(&context);
}

void startEnvelope(Synth::EnvelopeGroup& env, const ParamChangeContext& context)
{
    env.timeMode.setValue(0, &context);
    env.delayTime.setValue(0.0f, &context);
}

// The loop points and rate modulation are reverted so that no values from the part's former sound
// remain behind the switched-off loop.
void finishEnvelope(Synth::EnvelopeGroup& env, const ParamChangeContext& context)
{
    env.looping.setValue(0, &context);
    for (ParameterBase* pParam :
         {static_cast<ParameterBase*>(&env.loopStart), static_cast<ParameterBase*>(&env.loopEnd),
          static_cast<ParameterBase*>(&env.rateModSrc), static_cast<ParameterBase*>(&env.rateModAmtAttacks),
          static_cast<ParameterBase*>(&env.rateModAmtDecays)})
        pParam->revert(&context);
}

// All four levels are written before any time, because the times are computed from the levels read
// back. The attack starts from the release level, so that level counts twice.
void writePitchEnvelope(Synth::PartParams& part, const PitchEnvelope& envelope,
                        const ParamChangeContext& context)
{
    Synth::ModEnvParams& env = part.modEnv;
    startEnvelope(env, context);
    env.attackLevel.setValue(envelope.levels[0], &context);
    env.decay1Level.setValue(envelope.levels[1], &context);
    env.sustainLevel.setValue(envelope.levels[2], &context);
    env.releaseLevel.setValue(envelope.levels[3], &context);
    // Times between the levels the parameters now hold (a locked level keeps its own).
    env.attackTime.setValue(
        segmentTime(env.releaseLevel.getValue(), env.attackLevel.getValue(), envelope.attackRate), &context);
    env.decay1Time.setValue(
        segmentTime(env.attackLevel.getValue(), env.decay1Level.getValue(), envelope.decay1Rate), &context);
    env.decay2Time.setValue(
        envelope.decay2Rate < 0
            ? 0.0f
            : segmentTime(env.decay1Level.getValue(), env.sustainLevel.getValue(), envelope.decay2Rate),
        &context);
    // Release is a plain inverse of the rate, independent of the levels: rate 99 gives 0 and rate
    // 0 gives 1.
    env.releaseTime.setValue(1.0f - static_cast<float>(envelope.releaseRate) / 99.0f, &context);
    for (auto* pSlope : {&env.attackSlope, &env.decay1Slope, &env.decay2Slope, &env.releaseSlope})
        pSlope->setValue(s_slopeLinear, &context);
    env.getAmpScaling().voiceMode.setValue(s_voiceModePolyReset, &context);
    finishEnvelope(env, context);
}

void writeFrequency(Synth::OperatorParams& op, bool bFixed, float frequency,
                    const ParamChangeContext& context)
{
    // The mode goes first because the frequency limit applied next belongs to the mode.
    op.freqMode.setValue(static_cast<std::uint8_t>(bFixed ? 2 : 0), &context);
    op.freqCoarse.setFrequency(op.freqCoarse.clampFrequency(frequency), &context);
}

}  // namespace Patch::VoiceConversion
