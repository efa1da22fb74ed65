// Which files the System Exclusive reader takes as dumps, what it refuses, and the voice patches it
// makes of them. Every dump is built by SysExTestData from the public byte layout.

#include "common/TempFolder.h"
#include "patch/sysex/SysExMessage.h"
#include "patch/sysex/SysExPart.h"
#include "patch/sysex/SysExPatch.h"

#include "SysExTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace SysExTestData;
using Patch::SysExKind;

namespace {

SysExKind kindOf(const Bytes& bytes)
{
    return Patch::classifySysEx(bytes);
}

// The values differ from what a voice without a supplement has, such as the wheel depth 40 against
// the default 5, so a supplement that was not read shows at once. The name fills all ten
// characters.
Voice6Op voiceWithSupplement6Op()
{
    Voice6Op v = plainVoice6Op("SUPPLEMENT");
    v.bHasSupplement = true;
    v.supplement.voiceModeBits = 3;
    v.supplement.pitchBendRange = 7;
    v.supplement.modWheelPitchDepth = 40;
    v.supplement.unisonDetune = 5;
    return v;
}

Voice4Op voiceWithSupplement4Op()
{
    // Sets only values that travel in the supplement. Read without it, they all come back as 0.
    Voice4Op v = plainVoice4Op();
    v.operators[0].fixedFrequency = 1;
    v.operators[0].fixedRange = 2;
    v.operators[2].waveform = 5;
    return v;
}

// The patch state loads a patch before it touches its parts.
const Patch::Voice6Op& voice6Of(Patch::SysExPatch& patch)
{
    patch.ensureLoaded();
    // The cast is to a reference, so a patch of the other family throws std::bad_cast here instead
    // of giving a null pointer.
    return dynamic_cast<const Patch::SysExPart6Op&>(patch.getPart(0)).getVoice();
}

const Patch::Voice4Op& voice4Of(Patch::SysExPatch& patch)
{
    patch.ensureLoaded();
    return dynamic_cast<const Patch::SysExPart4Op&>(patch.getPart(0)).getVoice();
}

}  // namespace

// Collects the forms the reader has to accept, including some that are not perfect: a wrong
// checksum, extra bytes at the end and a device number other than 0 do not keep a voice from being
// read.
TEST(SysExFile, AcceptsEachKindOfDumpAtItsExactSizeAndLonger)
{
    Bytes badSum = singleFile6Op(plainVoice6Op());
    // Byte 161 is the checksum, behind 6 header bytes and 155 data bytes. The XOR is sure to
    // change it and leaves its top bit clear, so the byte is still valid data.
    badSum[161] ^= 0x55;
    Bytes device15 = singleFile6Op(plainVoice6Op());
    // Device numbers fill the low four bits of this byte, so 0x0F is the highest. The test of
    // damaged files uses 0x15, which has a bit above them, and expects a refusal.
    device15[2] = 0x0F;
    const struct
    {
        const char* what;
        Bytes file;
        SysExKind kind;
    } cases[] = {
        {"6-op voice", singleFile6Op(plainVoice6Op()), SysExKind::Voice6Op},
        {"6-op voice and supplement", singleFile6Op(voiceWithSupplement6Op()), SysExKind::Voice6Op},
        {"6-op voice with trailing bytes", singleFile6Op(plainVoice6Op()) + Bytes{1, 2, 3},
         SysExKind::Voice6Op},
        {"6-op voice of device 15", device15, SysExKind::Voice6Op},
        {"6-op voice with a wrong checksum", badSum, SysExKind::Voice6Op},
        {"6-op bank", bankFile6Op({}), SysExKind::Bank6Op},
        {"6-op bank counting 2048", bankFile6Op({}, false, 2048), SysExKind::Bank6Op},
        {"6-op bank and supplements", bankFile6Op({}, true), SysExKind::Bank6Op},
        {"4-op bank", bankFile4Op({}), SysExKind::Bank4Op},
        {"4-op voice", singleFile4Op(plainVoice4Op()), SysExKind::Voice4Op},
        {"4-op voice and supplement", singleFile4Op(plainVoice4Op(), Supplement4Op::After),
         SysExKind::Voice4Op},
        {"4-op supplement and voice", singleFile4Op(plainVoice4Op(), Supplement4Op::First),
         SysExKind::Voice4OpSupplementFirst},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOf(c.file), c.kind) << c.what;
    // 6 header bytes, 155 data bytes, the checksum and the end mark.
    EXPECT_EQ(singleFile6Op(plainVoice6Op()).size(), 163u);
    // 32 voices of 128 bytes make 4096, and header, checksum and end mark add 8.
    EXPECT_EQ(bankFile6Op({}).size(), 4104u);
}

// Starts from files that are accepted and changes one thing in each, so that a refusal can be put
// down to that change.
TEST(SysExFile, RefusesEveryDamagedForm)
{
    using Change = std::function<void(Bytes&)>;
    // The inner lambda copies the position and the value. It is called long after at has returned,
    // when references to its parameters would be dead.
    const auto at = [](std::size_t i, std::uint8_t value) { return Change([=](Bytes& b) { b[i] = value; }); };
    const auto cut = [](std::size_t size) { return Change([=](Bytes& b) { b.resize(size); }); };
    // Bytes 4 and 5 hold the data count in two groups of seven bits. 155 is 1 * 128 + 27, so
    // writing 26 into byte 5 makes it 154. In a bank 8 in byte 4 makes it 8 * 128 = 1024.
    const Bytes voice6 = singleFile6Op(plainVoice6Op());
    const Bytes bank6 = bankFile6Op({});
    const Bytes voice4 = singleFile4Op(plainVoice4Op());
    // The supplement takes 41 bytes and the voice message 101, so the voice's bytes lie 41 further
    // on than in a file of its own: byte 44 is its format, 47 the start of its data and 141 its
    // end mark.
    const Bytes first4 = singleFile4Op(plainVoice4Op(), Supplement4Op::First);
    const struct
    {
        const char* what;
        // A reference, so the files named above must outlive the table. The one bank built inside
        // the table lives as long too, because braces that initialise a reference member extend
        // the life of a temporary.
        const Bytes& file;
        Change change;
    } cases[] = {
        {"6-op voice one byte short", voice6, cut(162)},
        {"6-op voice without its end mark", voice6, at(162, 0x00)},
        {"6-op voice of device byte 0x15", voice6, at(2, 0x15)},
        {"no System Exclusive start", voice6, at(0, 0xF8)},
        {"another manufacturer", voice6, at(1, 0x41)},
        {"a format of no voice dump", voice6, at(3, 1)},
        {"6-op voice whose count is not 155", voice6, at(5, 26)},
        {"6-op voice with a byte above 0x7F", voice6, at(6 + 40, 0x80)},
        {"6-op voice whose name has a byte above 0x7F", voice6, at(151, 0xC1)},
        {"header only", voice6, cut(6)},
        {"nothing", voice6, cut(0)},
        {"6-op bank one byte short", bank6, cut(4103)},
        {"6-op bank without its end mark", bank6, at(4103, 0x00)},
        {"6-op bank counting 1024", bank6, at(4, 8)},
        {"4-op bank counting 2048", bankFile4Op({}, 2048), Change([](Bytes&) {})},
        {"4-op voice one byte short", voice4, cut(100)},
        {"4-op voice without its end mark", voice4, at(100, 0x00)},
        {"4-op voice read as format 0x7E", voice4, at(3, 0x7E)},
        {"4-op supplement without its voice", first4, cut(41)},
        {"4-op supplement without its end mark", first4, at(40, 0x00)},
        {"4-op supplement and voice without the end mark", first4, at(141, 0x00)},
        {"4-op supplement and voice one byte short", first4, cut(141)},
        {"4-op supplement with another header text", first4, at(8, 'X')},
        {"4-op supplement followed by a 6-op voice", first4, at(44, 0)},
        {"4-op supplement whose voice has a byte above 0x7F", first4, at(47 + 10, 0xFF)},
    };
    for (const auto& c : cases) {
        // Works on a copy, as several cases share one file and must not see each other's changes.
        Bytes file = c.file;
        c.change(file);
        EXPECT_EQ(kindOf(file), SysExKind::None) << c.what;
    }

    // A bank whose every voice is damaged holds nothing to read.
    Bytes allDamaged = bankFile4Op({});
    // Sets the top bit in one byte of each of the 32 voices. The frame stays correct, so the
    // refusal shows that the reader looks at the voices before it names a kind.
    for (int i = 0; i < 32; ++i)
        allDamaged[6 + 128 * static_cast<std::size_t>(i) + 7] = 0x90;
    EXPECT_EQ(kindOf(allDamaged), SysExKind::None);
}

// A damaged voice costs only itself: the file is still a bank, and the voices around it keep their
// order.
TEST(SysExFile, ABankKeepsItsSoundVoicesInOrderAndLeavesDamagedOnesOut)
{
    Bytes bank = bankFile6Op({});
    // Voices follow the 6-byte header at steps of 128, so step 3 is the fourth voice. Any byte
    // above 0x7F is not valid data.
    bank[6 + 128 * 3 + 20] = 0xA0;    // voice 4
    bank[6 + 128 * 31 + 127] = 0xFF;  // voice 32, in its name
    ASSERT_EQ(kindOf(bank), SysExKind::Bank6Op);
    const auto voices = Patch::makeBankVoices(SysExKind::Bank6Op, bank);
    // Two of 32 are left out. The assertion ends the test on a wrong count, before the indices
    // below could reach past the end.
    ASSERT_EQ(voices.size(), 30u);
    EXPECT_EQ(voices[2]->getName(), "VOICE 3");
    // The list closes up without a gap, so from here on a voice's index is no longer its number in
    // the bank less one.
    EXPECT_EQ(voices[3]->getName(), "VOICE 5");
    EXPECT_EQ(voices.back()->getName(), "VOICE 31");

    const auto sound = Patch::makeBankVoices(SysExKind::Bank4Op, bankFile4Op({}));
    ASSERT_EQ(sound.size(), 32u);
    EXPECT_EQ(sound[0]->getName(), "4OP 1     ") << "a 4-operator voice keeps its padding";
}

// A file may end anywhere after a 4-operator voice: the look for the supplement behind it reads
// nothing beyond the file's last byte.
TEST(SysExFile, AFileCutShortAfterA4OpVoiceHasNoSupplement)
{
    const Bytes withSupplement = singleFile4Op(voiceWithSupplement4Op(), Supplement4Op::After);
    // 101 is the voice alone; the other lengths stop at several places within the 41 bytes of the
    // supplement that follows, up to three bytes before its end.
    for (std::size_t size : {101u, 102u, 105u, 107u, 112u, 117u, 120u, 139u}) {
        Bytes file(withSupplement.begin(), withSupplement.begin() + static_cast<std::ptrdiff_t>(size));
        // Asks for a buffer no larger than the data, so that a read beyond the last byte is more
        // likely to leave the allocation, where a memory checker can notice it.
        file.shrink_to_fit();
        ASSERT_EQ(kindOf(file), SysExKind::Voice4Op) << size;
        auto patch = Patch::makeSingleVoice(SysExKind::Voice4Op, "cut.syx", file);
        // An incomplete supplement counts as none: the voice is still read, and the fixed
        // frequency set in it stays 0.
        EXPECT_EQ(voice4Of(*patch).operators[0].fixedFrequency, 0) << size;
    }
    // The uncut file serves as the counterpart. Without it the zeros above would also pass if the
    // supplement were never read at all.
    auto whole = Patch::makeSingleVoice(SysExKind::Voice4Op, "whole.syx", withSupplement);
    EXPECT_EQ(voice4Of(*whole).operators[0].fixedFrequency, 1);
    EXPECT_EQ(voice4Of(*whole).operators[0].fixedRange, 2);
    EXPECT_EQ(voice4Of(*whole).operators[2].waveform, 5);
}

// Separates two outcomes: a file that is no dump gives an empty result, while a file that cannot
// be found throws.
TEST(SysExFile, ReadsTheWholeFileOfADumpAndNothingOfOtherFiles)
{
    const testsupport::ScopedTempFolder scoped("solvane-syx");
    const std::filesystem::path& folder = scoped.path();
    // The stream is a temporary that is destroyed at the end of its statement. That flushes and
    // closes the file, so the path returned names a complete one.
    const auto write = [&](const char* name, const Bytes& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder / name;
    };

    const Bytes bank = bankFile4Op({});
    const auto read = Patch::readSysExFile(write("Bank.syx", bank));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bank);
    EXPECT_FALSE(Patch::readSysExFile(write("Short.syx", {0xF0, 0x43, 0, 9, 0x20, 0})).has_value());
    EXPECT_FALSE(
        Patch::readSysExFile(write("Text.syx", {'P', 'a', 't', 'c', 'h', '=', 'x', '\n'})).has_value());
    EXPECT_THROW(Patch::readSysExFile(folder / "Missing.syx"), std::filesystem::filesystem_error);
}

// Follows a name through listing, building, renaming and reverting. The order of the calls
// matters, since some of them build the part and so change what later ones answer.
TEST(SysExPatch, NamesFollowEachFamilysRules)
{
    Bytes bank = bankFile6Op({plainVoice6Op("BRASS 1   "), plainVoice6Op("          ")});
    auto voices = Patch::makeBankVoices(SysExKind::Bank6Op, bank);
    Patch::SysExPatch& brass = *voices[0];
    EXPECT_EQ(brass.getName(), "BRASS 1") << "listed without its padding";
    EXPECT_EQ(voices[1]->getName(), "") << "ten blanks are no name";
    // Reading the name must not build the part; a long list of voices can be shown from the bytes
    // alone.
    EXPECT_FALSE(brass.isPartBuilt());
    EXPECT_EQ(brass.getPartCount(), 1);
    // The patch trims the padding for its list, the part does not, so the two names of one voice
    // differ.
    EXPECT_EQ(brass.getPart(0).getName(), "BRASS 1   ") << "the part keeps the voice's ten characters";

    auto four =
        Patch::makeSingleVoice(SysExKind::Voice4Op, "Flute.syx", singleFile4Op(plainVoice4Op("FLUTE     ")));
    EXPECT_EQ(four->getName(), "FLUTE     ") << "a 4-operator voice keeps its padding";
    EXPECT_EQ(four->getPath(), "Flute.syx");

    // Before its part exists a voice has nothing unsaved, renamed or not.
    auto fresh =
        Patch::makeSingleVoice(SysExKind::Voice6Op, "One.syx", singleFile6Op(plainVoice6Op("ONE VOICE ")));
    // A rename before the part exists is cut to ten characters and kept, but is not yet counted as
    // a change.
    fresh->setName("A sixteen-letter");
    EXPECT_EQ(fresh->getName(), "A sixteen-") << "a voice name has ten characters";
    EXPECT_FALSE(fresh->hasUnsavedChanges());
    EXPECT_EQ(fresh->getStatusMarks(), "");
    // Asking for the children builds the part. Only then does the rename count as unsaved, which
    // is why the same question gets another answer on the next line.
    EXPECT_EQ(fresh->getChildCount(), 1);
    EXPECT_TRUE(fresh->hasUnsavedChanges());
    EXPECT_EQ(fresh->getNameWithMarks(), "A sixteen- *");

    fresh->getPart(0).setName("Part name that is long");
    EXPECT_EQ(fresh->getPart(0).getName(), "Part name ");
    fresh->getPart(0).commitName();
    // Committing leaves the stored name as it was in the dump.
    EXPECT_EQ(fresh->getPart(0).getStoredName(), "ONE VOICE ") << "a voice's name stays pending";

    // A revert rebuilds the part from the bytes and lists the voice's own name again.
    fresh->revert();
    // The new name given before the part was built is dropped as well, and the padding is trimmed
    // again for the list.
    EXPECT_EQ(fresh->getName(), "ONE VOICE");
    EXPECT_EQ(fresh->getPart(0).getName(), "ONE VOICE ");
    EXPECT_FALSE(fresh->hasUnsavedChanges());
}

// Pins what the library sees of such a voice: no text, version 0, and not writable as it stands.
TEST(SysExPatch, AnswersAsAReadOnlyVoiceOfOnePart)
{
    auto patch = Patch::makeSingleVoice(SysExKind::Voice6Op, "Brass.syx", singleFile6Op(plainVoice6Op()));
    EXPECT_EQ(patch->getKind(), Patch::LibraryNode::PatchKind);
    EXPECT_EQ(patch->getIconIndex(), 7);
    EXPECT_EQ(patch->getPatchCount(), 1);
    EXPECT_EQ(patch->getVersion(), 0u);
    EXPECT_EQ(patch->getText(), "");
    EXPECT_EQ(patch->getExtension(), ".syx");
    EXPECT_FALSE(patch->isNative());
    EXPECT_FALSE(patch->canWriteAsIs());
    EXPECT_EQ(patch->getDecoration(true), "6-op");
    patch->setCurrent(true);
    EXPECT_EQ(patch->getDecoration(true), "[cur]6-op") << "no part count";
    EXPECT_EQ(patch->getDecoration(false), "[cur]");
    EXPECT_EQ(patch->getDisplayName(1, true), "[cur]6-op");

    ASSERT_EQ(patch->getPartCount(), 1);
    const Patch::PartBase& part = patch->getPart(0);
    EXPECT_EQ(part.getType(), 1);
    EXPECT_EQ(part.getVersion(), 0u);
    EXPECT_EQ(part.getText(), "");
    EXPECT_FALSE(part.isNative());

    auto four = Patch::makeBankVoices(SysExKind::Bank4Op, bankFile4Op({}));
    EXPECT_EQ(four[5]->getDecorationLabel(), "4-op");
    // The part types tell the families apart: 1 for six operators, 2 for four.
    EXPECT_EQ(dynamic_cast<const Patch::PartBase*>(four[5]->getChildConst(0))->getType(), 2)
        << "a child asked for by index is built first";
}

// Uses the layout with the supplement first, because a clone that lost this flag would look for
// the voice at the wrong place in its bytes.
TEST(SysExPatch, ACloneKeepsTheVoiceItsNamesAndItsEdits)
{
    auto patch = Patch::makeSingleVoice(SysExKind::Voice4OpSupplementFirst, "S.syx",
                                        singleFile4Op(voiceWithSupplement4Op(), Supplement4Op::First));
    patch->setName("Renamed");
    patch->ensureLoaded();
    // An edit needs the part, hence the load before it.
    patch->getPart(0).markEdited(5, 0.5f);
    patch->setLocked(true);
    patch->setCurrent(true);
    auto copy = patch->clone();
    auto& sysex = dynamic_cast<Patch::SysExPatch4Op&>(*copy);
    EXPECT_TRUE(sysex.isSupplementFirst());
    EXPECT_TRUE(sysex.isPartBuilt());
    EXPECT_EQ(sysex.getVoiceBytes(), patch->getVoiceBytes());
    EXPECT_EQ(copy->getName(), "Renamed");
    EXPECT_EQ(copy->getPath(), "S.syx");
    // The lock and the current mark belong to the original's place in the library and are not
    // carried over, unlike names and edits.
    EXPECT_FALSE(copy->isLocked());
    EXPECT_FALSE(copy->isCurrent());
    ASSERT_EQ(copy->getPartCount(), 1);
    EXPECT_EQ(copy->getPart(0).getEdits().size(), 1u);
    // The fixed frequency comes from the supplement, so this shows that the copy decodes its voice
    // with it.
    EXPECT_EQ(voice4Of(sysex).operators[0].fixedFrequency, 1);
}

TEST(SysExPatch, VoicesFindTheirSupplements)
{
    const Voice6Op withSupplement = voiceWithSupplement6Op();
    auto single = Patch::makeSingleVoice(SysExKind::Voice6Op, "a.syx", singleFile6Op(withSupplement));
    // The supplement's data starts behind the 163 bytes of the voice and a 6-byte header: 163 + 6
    // = 169. An offset of -1 stands for no supplement.
    EXPECT_EQ(dynamic_cast<Patch::SysExPatch6Op&>(*single).getSupplementOffset(), 169);
    EXPECT_TRUE(voice6Of(*single).bHasSupplement);
    EXPECT_EQ(voice6Of(*single).supplement.modWheelPitchDepth, 40);
    EXPECT_EQ(voice6Of(*single).supplement.voiceModeBits, 3);

    // Cut one byte into the supplement's end: it is not there.
    Bytes cut = singleFile6Op(withSupplement);
    cut.resize(219);
    auto without = Patch::makeSingleVoice(SysExKind::Voice6Op, "b.syx", cut);
    EXPECT_EQ(dynamic_cast<Patch::SysExPatch6Op&>(*without).getSupplementOffset(), -1);
    EXPECT_FALSE(voice6Of(*without).bHasSupplement);
    EXPECT_EQ(voice6Of(*without).supplement.modWheelPitchDepth, 5) << "the wheel depths default to 5";

    auto bank =
        Patch::makeBankVoices(SysExKind::Bank6Op, bankFile6Op({plainVoice6Op(), withSupplement}, true));
    auto& second = dynamic_cast<Patch::SysExPatch6Op&>(*bank[1]);
    // A bank voice keeps its own 128 packed bytes with its supplement joined on behind them, so
    // the offset is 128 and not a place in the file.
    EXPECT_EQ(second.getSupplementOffset(), 128);
    // 128 bytes of voice and 35 of supplement. That this equals the size of a single voice file is
    // chance, so the length does not tell the two apart.
    EXPECT_EQ(second.getVoiceBytes().size(), 163u);
    EXPECT_EQ(voice6Of(second).supplement.pitchBendRange, 7);
    EXPECT_EQ(voice6Of(second).supplement.unisonDetune, 5);

    auto plainBank = Patch::makeBankVoices(SysExKind::Bank6Op, bankFile6Op({withSupplement}, false));
    EXPECT_EQ(dynamic_cast<Patch::SysExPatch6Op&>(*plainBank[0]).getSupplementOffset(), -1);
    // The voice was given a supplement, but this bank is written without them, so only the packed
    // voice is kept.
    EXPECT_EQ(plainBank[0]->getVoiceBytes().size(), 128u);
}
