// Both byte forms of each voice family decode every field, and a byte beyond a field's range
// gives the field's limit.

#include "SysExTestData.h"

#include <gtest/gtest.h>

using namespace SysExTestData;

namespace {

// Holds the limit of every field, so it serves twice: as a voice to encode and read back, and as
// the result expected from bytes that are all too large. The name is the exception, because '~' is
// below 0x7F and a name byte has no lower limit than that.
Voice6Op largest6Op()
{
    Voice6Op v;
    for (auto& op : v.operators)
        op = {3, {99, 99, 99, 99}, {99, 99, 99, 99}, 99, 99, 99, 3, 3, 7, 7, 99, 1, 31, 99, 14};
    v.algorithm = 31;
    v.feedback = 7;
    v.oscillatorKeySync = 1;
    v.lfoSpeed = v.lfoDelay = v.lfoPitchDepth = v.lfoAmpDepth = 99;
    v.lfoKeySync = 1;
    v.lfoWave = 5;
    v.pitchRates = {99, 99, 99, 99};
    v.pitchLevels = {99, 99, 99, 99};
    v.pitchModSensitivity = 7;
    v.transpose = 48;
    v.name = "~~~~~~~~~~";
    v.bHasSupplement = true;
    v.supplement = {3, 1, 3, 12, 1, 99, 99, 99, 7};
    return v;
}

// Sets transpose and the name itself and leaves the other voice fields to the defaults of
// Voice6Op.
Voice6Op smallest6Op()
{
    Voice6Op v;
    v.transpose = 0;
    v.name = "          ";
    v.bHasSupplement = true;
    // Decoding raises a smaller wheel depth to 5, so 5 is the lowest value that comes back
    // unchanged.
    v.supplement.modWheelPitchDepth = v.supplement.modWheelAmpDepth = 5;
    return v;
}

Voice4Op largest4Op()
{
    Voice4Op v;
    for (auto& op : v.operators)
        op = {1, 3, 31, 31, 31, 15, 15, 99, 3, 7, 99, 63, 6, 1, 15, 7, 7};
    v.algorithm = 7;
    v.feedback = 7;
    v.lfoSpeed = v.lfoDelay = v.lfoPitchDepth = v.lfoAmpDepth = 99;
    v.lfoSync = 1;
    v.lfoWave = 3;
    v.pitchRates = {99, 99, 99};
    v.pitchLevels = {99, 99, 99};
    v.pitchModSensitivity = 7;
    v.ampModSensitivity = 3;
    v.transpose = 48;
    v.mono = 1;
    v.pitchBendRange = 12;
    v.portamentoMode = 1;
    v.portamentoTime = 99;
    v.portamentoSwitch = 1;
    v.chorusSwitch = 1;
    v.modWheelPitchDepth = v.modWheelAmpDepth = 99;
    v.name = "~~~~~~~~~~";
    return v;
}

Voice4Op smallest4Op()
{
    Voice4Op v;
    v.transpose = 0;
    v.name = "          ";
    return v;
}

// Skips the first 10 bytes of the message. The result is a view into data and not a copy, so the
// caller keeps the bytes in a variable while it is used.
SysExView supplementOf4Op(const Bytes& data)
{
    return SysExView(data).subspan(10);
}

}  // namespace

TEST(SysExVoiceDecode, SixOperatorFormsGiveBackEveryFieldAtBothEnds)
{
    for (const Voice6Op& v : {largest6Op(), smallest6Op(), plainVoice6Op()}) {
        // A voice decoded without a supplement has a default one, so what the source voice holds
        // there must not be expected back.
        Voice6Op expected = v;
        if (!v.bHasSupplement)
            expected.supplement = {};
        const Bytes unpacked = unpacked6Op(v);
        const Bytes unpackedSupplement = unpackedSupplement6Op(v.supplement);
        const Bytes packed = packed6Op(v);
        const Bytes packedSupplement = packedSupplement6Op(v.supplement);
        // The supplement bytes are built for every voice but handed over only if the voice has
        // one; nullopt takes the decoder down its other path.
        const auto supplement = [&](const Bytes& b) {
            return v.bHasSupplement ? std::optional<SysExView>(b) : std::nullopt;
        };
        EXPECT_EQ(Voice6Op::fromUnpacked(unpacked, supplement(unpackedSupplement)), expected) << v.name;
        EXPECT_EQ(Voice6Op::fromPacked(packed, supplement(packedSupplement)), expected) << v.name;
    }
}

TEST(SysExVoiceDecode, SixOperatorBytesBeyondAFieldGiveItsLimit)
{
    // 0x7F is the largest 7-bit data byte. One buffer, cut to length, serves as all four inputs:
    // 155 bytes unpacked with a supplement of 49, and 128 packed with one of 35.
    const Bytes full(155, 0x7F);
    Voice6Op expected = largest6Op();
    expected.name = std::string(10, '\x7F');
    EXPECT_EQ(Voice6Op::fromUnpacked(full, SysExView(full).first(49)), expected);
    // The packed supplement has four bits for the bend range.
    expected.supplement.pitchBendRange = 15;
    EXPECT_EQ(Voice6Op::fromPacked(SysExView(full).first(128), SysExView(full).first(35)), expected);

    // The wheel depths are at least 5.
    Bytes supplement(49, 0);
    // The 4 comes back as 5 while the 6 stays 6, so the limit moves only values below it.
    supplement[23] = 4;
    supplement[24] = 6;
    const Voice6Op low = Voice6Op::fromUnpacked(unpacked6Op(plainVoice6Op()), SysExView(supplement));
    EXPECT_EQ(low.supplement.modWheelPitchDepth, 5);
    EXPECT_EQ(low.supplement.modWheelAmpDepth, 6);
}

TEST(SysExVoiceDecode, FourOperatorFormsGiveBackEveryFieldAtBothEnds)
{
    for (const Voice4Op& v : {largest4Op(), smallest4Op(), plainVoice4Op()}) {
        const Bytes supplement = supplementData4Op(v);
        EXPECT_EQ(Voice4Op::fromUnpacked(unpacked4Op(v), supplementOf4Op(supplement)), v) << v.name;
        // The packed form takes no supplement: its own bytes carry the added fields too.
        EXPECT_EQ(Voice4Op::fromPacked(packed4Op(v)), v) << v.name;
    }
    // Without a supplement the added fields are 0.
    Voice4Op expected = largest4Op();
    // These five operator fields come only from the supplement; the other fields must still arrive
    // at their largest values from the main data.
    for (auto& op : expected.operators)
        op.fixedFrequency = op.fixedRange = op.frequencyFine = op.waveform = op.envelopeShift = 0;
    EXPECT_EQ(Voice4Op::fromUnpacked(unpacked4Op(largest4Op()), std::nullopt), expected);
}

TEST(SysExVoiceDecode, FourOperatorBytesBeyondAFieldGiveItsLimit)
{
    const Bytes full(128, 0x7F);
    Voice4Op expected = largest4Op();
    expected.name = std::string(10, '\x7F');
    // The unpacked voice is 93 bytes and its supplement 23, counted without the 10 bytes that
    // supplementOf4Op skips.
    EXPECT_EQ(Voice4Op::fromUnpacked(SysExView(full).first(93), SysExView(full).first(23)), expected);
    EXPECT_EQ(Voice4Op::fromPacked(full), expected);
}
