/*
 * Turns voice records into the bytes of System Exclusive files. A record from one of the plain
 * voice makers, changed as a test needs, is laid out at fixed offsets by an unpacked or packed
 * function; message then frames the bytes, and the single and bank file functions join the
 * messages. The functions share no state, but both forms of a family must agree on which block
 * belongs to which operator. Fields are written without range checks, so a value too wide for its
 * bits spills into its neighbours in the packed forms.
 */
#pragma once

// Dumps built here from the public byte layout of the two voice families: a voice record is
// written into the packed (bank) and unpacked (single-voice) byte forms, and the forms into
// whole files with a correct checksum. No dump from anywhere else is used.

#include "patch/sysex/Voice4Op.h"
#include "patch/sysex/Voice6Op.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace SysExTestData {

using Bytes = std::vector<std::uint8_t>;
using Patch::SysExView;
using Patch::Voice4Op;
using Patch::Voice6Op;

// Brings the int that | and << produce back to a byte. It keeps the low eight bits and does not
// check the range.
inline std::uint8_t byteOf(int value)
{
    return static_cast<std::uint8_t>(value);
}

// Fills exactly ten bytes: a shorter name is padded with blanks ("ALG 5" gets five) and a longer
// one is cut. The buffer must reach to at + 10.
inline void putName(Bytes& bytes, std::size_t at, const std::string& name)
{
    for (std::size_t i = 0; i < 10; ++i)
        bytes[at + i] = byteOf(i < name.size() ? name[i] : ' ');
}

// One message: header, data, checksum (the 7-bit two's complement of the data's sum), 0xF7.
inline Bytes message(int format, const Bytes& data, int count = -1)
{
    // A negative count means the true size. Another value goes into the header as it is, while the
    // data stays whole, so a test can make a header that disagrees with its data.
    const int n = count < 0 ? static_cast<int>(data.size()) : count;
    // The count travels as two 7-bit bytes, high one first: 4096 gives 32 and 0, 155 gives 1 and
    // 27.
    Bytes m = {0xF0, 0x43, 0x00, byteOf(format), byteOf(n / 128), byteOf(n % 128)};
    m.insert(m.end(), data.begin(), data.end());
    int sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    // The sum covers the data and not the header. A sum of 300 leaves 44 and gives 84; the outer
    // modulo is for a remainder of 0, which would otherwise give 128, a value that does not fit in
    // seven bits.
    m.push_back(byteOf((128 - sum % 128) % 128));
    m.push_back(0xF7);
    return m;
}

// Takes its left side by value, so neither operand changes. Bytes is a std::vector, so argument
// lookup does not search this namespace: code outside it needs the using directive to find this
// operator.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A plain sounding voice: every operator a sine at ratio 1 with a quick attack and full sustain.
inline Voice6Op plainVoice6Op(const std::string& name = "TEST VOICE")
{
    // Fields not set here, such as algorithm and feedback, keep the defaults of Voice6Op.
    Voice6Op v;
    for (auto& op : v.operators) {
        op.rates = {99, 50, 50, 50};
        op.levels = {99, 90, 80, 0};
        op.outputLevel = 80;
        op.frequencyCoarse = 1;
        op.detune = 7;
    }
    v.pitchRates = {99, 99, 99, 99};
    v.pitchLevels = {50, 50, 50, 50};
    v.lfoSpeed = 35;
    v.transpose = 24;
    v.name = name;
    return v;
}

// An operator's block opens alike in both byte forms: envelope, break point, depths.
inline void putEnvelopeAndScaling6Op(Bytes& b, std::size_t o, const Voice6Op::Operator& op)
{
    // Rates take bytes 0 to 3 of the block and levels 4 to 7. The two forms part ways from byte 11
    // on.
    for (std::size_t i = 0; i < 4; ++i) {
        b[o + i] = op.rates[i];
        b[o + 4 + i] = op.levels[i];
    }
    b[o + 8] = op.breakPoint;
    b[o + 9] = op.leftDepth;
    b[o + 10] = op.rightDepth;
}

// One field to a byte: six operator blocks of 21 (0 to 125), the pitch envelope, the common
// fields, and the name in 145 to 154.
inline Bytes unpacked6Op(const Voice6Op& v)
{
    Bytes b(155, 0);
    for (std::size_t k = 0; k < 6; ++k) {
        const auto& op = v.operators[k];
        // Blocks run backwards: operators[5] is at 0 and operators[0] at 105.
        const std::size_t o = 21 * (5 - k);
        putEnvelopeAndScaling6Op(b, o, op);
        b[o + 11] = op.leftCurve;
        b[o + 12] = op.rightCurve;
        b[o + 13] = op.rateScaling;
        b[o + 14] = op.ampModSensitivity;
        b[o + 15] = op.keyVelocitySensitivity;
        b[o + 16] = op.outputLevel;
        b[o + 17] = op.oscillatorMode;
        b[o + 18] = op.frequencyCoarse;
        b[o + 19] = op.frequencyFine;
        b[o + 20] = op.detune;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        b[126 + i] = v.pitchRates[i];
        b[130 + i] = v.pitchLevels[i];
    }
    b[134] = v.algorithm;
    b[135] = v.feedback;
    b[136] = v.oscillatorKeySync;
    b[137] = v.lfoSpeed;
    b[138] = v.lfoDelay;
    b[139] = v.lfoPitchDepth;
    b[140] = v.lfoAmpDepth;
    b[141] = v.lfoKeySync;
    b[142] = v.lfoWave;
    b[143] = v.pitchModSensitivity;
    b[144] = v.transpose;
    putName(b, 145, v.name);
    return b;
}

// The same voice in 128 bytes: six blocks of 17 (0 to 101), then the pitch envelope, the common
// fields and the name in 118 to 127. Small fields share a byte, the first one in the low bits.
inline Bytes packed6Op(const Voice6Op& v)
{
    Bytes b(128, 0);
    for (std::size_t k = 0; k < 6; ++k) {
        const auto& op = v.operators[k];
        const std::size_t o = 17 * (5 - k);
        putEnvelopeAndScaling6Op(b, o, op);
        // leftCurve has two bits, so it must stay below 4: curves 1 and 2 give 1 + 8 = 9.
        b[o + 11] = byteOf(op.leftCurve | op.rightCurve << 2);
        // Detune moves here from the end of the unpacked block: rateScaling 2 and detune 7 give 2
        // + 56 = 58.
        b[o + 12] = byteOf(op.rateScaling | op.detune << 3);
        b[o + 13] = byteOf(op.ampModSensitivity | op.keyVelocitySensitivity << 2);
        b[o + 14] = op.outputLevel;
        b[o + 15] = byteOf(op.oscillatorMode | op.frequencyCoarse << 1);
        b[o + 16] = op.frequencyFine;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        b[102 + i] = v.pitchRates[i];
        b[106 + i] = v.pitchLevels[i];
    }
    b[110] = v.algorithm;
    b[111] = byteOf(v.feedback | v.oscillatorKeySync << 3);
    b[112] = v.lfoSpeed;
    b[113] = v.lfoDelay;
    b[114] = v.lfoPitchDepth;
    b[115] = v.lfoAmpDepth;
    // Key sync is bit 0, the wave bits 1 to 3, the sensitivity bit 4 and up: 1, 4 and 3 give 1 + 8
    // + 48 = 57.
    b[116] = byteOf(v.lfoKeySync | v.lfoWave << 1 | v.pitchModSensitivity << 4);
    b[117] = v.transpose;
    putName(b, 118, v.name);
    return b;
}

// Bytes that have no field in the record stay zero, here and in the packed form.
inline Bytes unpackedSupplement6Op(const Voice6Op::Supplement& s)
{
    Bytes b(49, 0);
    b[12] = s.pitchEnvelopeRange;
    b[13] = s.lfoPerVoiceTrigger;
    b[15] = s.voiceModeBits;
    b[16] = s.pitchBendRange;
    b[20] = s.portamentoMode;
    b[22] = s.portamentoTime;
    b[23] = s.modWheelPitchDepth;
    b[24] = s.modWheelAmpDepth;
    b[48] = s.unisonDetune;
    return b;
}

inline Bytes packedSupplement6Op(const Voice6Op::Supplement& s)
{
    Bytes b(35, 0);
    b[4] = byteOf(s.pitchEnvelopeRange | s.lfoPerVoiceTrigger << 2);
    // The mode has the low two bits: mode 1 and range 2 give 1 + 8 = 9. A range above 31 would
    // reach the top bit, which a data byte may not use.
    b[5] = byteOf(s.voiceModeBits | s.pitchBendRange << 2);
    b[7] = s.portamentoMode;
    b[8] = s.portamentoTime;
    b[9] = s.modWheelPitchDepth;
    b[10] = s.modWheelAmpDepth;
    b[34] = s.unisonDetune;
    return b;
}

// A single-voice file, with the supplement message behind the voice when the voice has one.
inline Bytes singleFile6Op(const Voice6Op& v)
{
    Bytes file = message(0, unpacked6Op(v));
    if (v.bHasSupplement)
        file = file + message(5, unpackedSupplement6Op(v.supplement));
    return file;
}

// A bank of 32 voices (the given ones, then plain voices named "VOICE n"), with the supplement
// message when bSupplements.
inline Bytes bankFile6Op(const std::vector<Voice6Op>& given, bool bSupplements = false, int count = 4096)
{
    Bytes data;
    Bytes supplements;
    for (int i = 0; i < 32; ++i) {
        // Names count from 1 while i counts from 0, so an unfilled place 3 becomes "VOICE 4".
        // Voices given beyond the 32nd are ignored.
        const Voice6Op v = i < static_cast<int>(given.size())
                               ? given[static_cast<std::size_t>(i)]
                               : plainVoice6Op("VOICE " + std::to_string(i + 1));
        data = data + packed6Op(v);
        // Collected for all 32 voices whatever their bHasSupplement says; bSupplements alone
        // decides whether the 1120 bytes go into the file.
        supplements = supplements + packedSupplement6Op(v.supplement);
    }
    // count reaches the voice message alone; the supplement message states its true size.
    Bytes file = message(9, data, count);
    if (bSupplements)
        file = file + message(6, supplements);
    return file;
}

inline Voice4Op plainVoice4Op(const std::string& name = "TEST 4OP  ")
{
    Voice4Op v;
    for (auto& op : v.operators) {
        op.attackRate = 31;
        op.decay1Rate = 10;
        op.decay2Rate = 0;
        op.releaseRate = 8;
        op.decay1Level = 14;
        op.outputLevel = 80;
        op.frequency = 4;
        op.detune = 3;
    }
    v.pitchRates = {99, 99, 99};
    v.pitchLevels = {50, 50, 50};
    v.transpose = 24;
    v.pitchBendRange = 2;
    v.name = name;
    return v;
}

// Place of each operator's block, indexed by operator: operators[0] is in the last block and
// operators[3] in the first. The unpacked, packed and supplement layouts all go through this
// table, so changing it moves the operators in all three.
inline constexpr std::size_t s_blockOf4Op[4] = {3, 1, 2, 0};

// An operator's block opens alike in both byte forms: envelope, then level scaling.
inline void putEnvelopeAndScaling4Op(Bytes& b, std::size_t o, const Voice4Op::Operator& op)
{
    b[o + 0] = op.attackRate;
    b[o + 1] = op.decay1Rate;
    b[o + 2] = op.decay2Rate;
    b[o + 3] = op.releaseRate;
    b[o + 4] = op.decay1Level;
    b[o + 5] = op.levelScaling;
}

// Three pitch rates, then three pitch levels.
inline void putPitchEnvelope4Op(Bytes& b, std::size_t o, const Voice4Op& v)
{
    for (std::size_t i = 0; i < 3; ++i) {
        b[o + i] = v.pitchRates[i];
        b[o + 3 + i] = v.pitchLevels[i];
    }
}

// Four blocks of 13 (0 to 51), then the common fields, the name at 77 and the pitch envelope at
// 87. Byte 7 of each block and the gaps between common fields stay zero.
inline Bytes unpacked4Op(const Voice4Op& v)
{
    Bytes b(93, 0);
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& op = v.operators[j];
        const std::size_t o = 13 * s_blockOf4Op[j];
        putEnvelopeAndScaling4Op(b, o, op);
        b[o + 6] = op.rateScaling;
        b[o + 8] = op.ampModEnable;
        b[o + 9] = op.keyVelocitySensitivity;
        b[o + 10] = op.outputLevel;
        b[o + 11] = op.frequency;
        b[o + 12] = op.detune;
    }
    b[52] = v.algorithm;
    b[53] = v.feedback;
    b[54] = v.lfoSpeed;
    b[55] = v.lfoDelay;
    b[56] = v.lfoPitchDepth;
    b[57] = v.lfoAmpDepth;
    b[58] = v.lfoSync;
    b[59] = v.lfoWave;
    b[60] = v.pitchModSensitivity;
    b[61] = v.ampModSensitivity;
    b[62] = v.transpose;
    b[63] = v.mono;
    b[64] = v.pitchBendRange;
    b[65] = v.portamentoMode;
    b[66] = v.portamentoTime;
    b[69] = v.portamentoSwitch;
    b[70] = v.chorusSwitch;
    b[71] = v.modWheelPitchDepth;
    b[72] = v.modWheelAmpDepth;
    putName(b, 77, v.name);
    putPitchEnvelope4Op(b, 87, v);
    return b;
}

// The supplement message's data: its header text, then the operators' added fields.
inline Bytes supplementData4Op(const Voice4Op& v)
{
    // These ten bytes belong to the data, so message counts and sums them too: 10 + 23 gives a
    // count of 33.
    Bytes b = {'L', 'M', ' ', ' ', '8', '9', '7', '6', 'A', 'E'};
    // Four blocks of 5 fill 20 bytes; the last three stay zero.
    Bytes s(23, 0);
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& op = v.operators[j];
        const std::size_t o = 5 * s_blockOf4Op[j];
        s[o + 0] = op.fixedFrequency;
        s[o + 1] = op.fixedRange;
        s[o + 2] = op.frequencyFine;
        s[o + 3] = op.waveform;
        s[o + 4] = op.envelopeShift;
    }
    return b + s;
}

// Unlike the single-voice form, this record also holds the supplement's operator fields, in bytes
// 73 to 80, so a bank needs no second message.
inline Bytes packed4Op(const Voice4Op& v)
{
    Bytes b(128, 0);
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& op = v.operators[j];
        const std::size_t o = 10 * s_blockOf4Op[j];
        putEnvelopeAndScaling4Op(b, o, op);
        // The enable flag is bit 6: sensitivity 5 with the flag set gives 5 + 64 = 69.
        b[o + 6] = byteOf(op.keyVelocitySensitivity | op.ampModEnable << 6);
        b[o + 7] = op.outputLevel;
        b[o + 8] = op.frequency;
        b[o + 9] = byteOf(op.detune | op.rateScaling << 3);
        // Two bytes per operator in the same block order: 79 for operators[0], 73 for
        // operators[3].
        const std::size_t s = 73 + 2 * s_blockOf4Op[j];
        // Range in bits 0 to 2, the fixed flag in bit 3, the shift above: range 4 with the flag
        // and no shift gives 12.
        b[s] = byteOf(op.fixedRange | op.fixedFrequency << 3 | op.envelopeShift << 4);
        b[s + 1] = byteOf(op.frequencyFine | op.waveform << 4);
    }
    b[40] = byteOf(v.algorithm | v.feedback << 3 | v.lfoSync << 6);
    b[41] = v.lfoSpeed;
    b[42] = v.lfoDelay;
    b[43] = v.lfoPitchDepth;
    b[44] = v.lfoAmpDepth;
    // Wave 3, amplitude sensitivity 2 and pitch sensitivity 3 give 3 + 8 + 48 = 59.
    b[45] = byteOf(v.lfoWave | v.ampModSensitivity << 2 | v.pitchModSensitivity << 4);
    b[46] = v.transpose;
    b[47] = v.pitchBendRange;
    // Bit 2 stays clear: mono is bit 3 and the chorus switch bit 4.
    b[48] = byteOf(v.portamentoMode | v.portamentoSwitch << 1 | v.mono << 3 | v.chorusSwitch << 4);
    b[49] = v.portamentoTime;
    b[51] = v.modWheelPitchDepth;
    b[52] = v.modWheelAmpDepth;
    putName(b, 57, v.name);
    putPitchEnvelope4Op(b, 67, v);
    return b;
}

// Where a single-voice file has its supplement message, if it has one.
enum class Supplement4Op
{
    None,
    First,
    After
};

inline Bytes singleFile4Op(const Voice4Op& v, Supplement4Op supplement = Supplement4Op::None)
{
    const Bytes voice = message(3, unpacked4Op(v));
    // Built from the same voice in any case; with None it is dropped, and the fixed frequency,
    // fine frequency, waveform and envelope shift are not in the file.
    const Bytes extra = message(0x7E, supplementData4Op(v));
    switch (supplement) {
    case Supplement4Op::First:
        return extra + voice;
    case Supplement4Op::After:
        return voice + extra;
    default:
        return voice;
    }
}

inline Bytes bankFile4Op(const std::vector<Voice4Op>& given, int count = 4096)
{
    Bytes data;
    for (int i = 0; i < 32; ++i) {
        const Voice4Op v = i < static_cast<int>(given.size()) ? given[static_cast<std::size_t>(i)]
                                                              : plainVoice4Op("4OP " + std::to_string(i + 1));
        data = data + packed4Op(v);
    }
    return message(4, data, count);
}

// One voice per four-operator algorithm, each with another LFO wave (cycling through `lfoWaves`),
// another operator wave and, every other voice, a fixed-frequency operator.
inline std::vector<Voice4Op> algorithmVoices4Op(int lfoWaves = 4)
{
    std::vector<Voice4Op> voices;
    for (int number = 0; number < 8; ++number) {
        Voice4Op v = plainVoice4Op("4OP ALG " + std::to_string(number));
        v.algorithm = static_cast<std::uint8_t>(number);
        v.feedback = 5;
        // lfoWaves is a divisor and must not be 0. With the default 4, voices 0 and 4 share wave
        // 0.
        v.lfoWave = static_cast<std::uint8_t>(number % lfoWaves);
        v.lfoPitchDepth = 20;
        v.pitchModSensitivity = 3;
        v.ampModSensitivity = 2;
        v.lfoAmpDepth = 30;
        v.operators[0].ampModEnable = 1;
        // Wave and algorithm have the same number while the operator cycles: voice 5 gives wave 5
        // to operators[1]. Over the eight voices, waves 0 to 7 are each set once.
        v.operators[static_cast<std::size_t>(number % 4)].waveform = static_cast<std::uint8_t>(number);
        // Voices with an odd number get the fixed frequency; the range below is set in all of
        // them, flag or not.
        v.operators[3].fixedFrequency = static_cast<std::uint8_t>(number % 2);
        v.operators[3].fixedRange = 4;
        voices.push_back(v);
    }
    return voices;
}

}  // namespace SysExTestData
