/*
 * Checks the text form of patches: what is parsed from a host chunk, a file or a bank entry, and
 * what is generated again. The current layout has a name line, a version, a part count and a synth
 * block, followed by part records that each announce their size in bytes. An unchanged text comes
 * back byte for byte, and a damaged one leaves a patch with no parts instead of a few of them.
 * Other tests apply a text to a small synth, read records singly from a stream, and open files
 * with or without their body.
 */
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"

#include "patch/PrefsTestSupport.h"

#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include "common/ChangeContexts.h"
#include "common/CommaLocale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The tag makes each part's text distinct. "0.A" is no number, so these texts serve for comparing
// bytes, not for applying to a synth.
std::string partText(char tag)
{
    return std::string("*** Part ***\nChannel=0.") + tag + "\n";
}

// Size is computed from the text, so a record stays consistent whatever text is passed in. Type 0
// is the kind that the reader takes as a part; the tests pass other types to have a record
// refused.
std::string record(const std::string& name, const std::string& text, const std::string& type = "0")
{
    return "Part=" + name + "\nType=" + type + "\nVer=8\nSize=" + std::to_string(text.size()) + "\n" + text;
}

// A four-part text with parts A to D.
std::string fourPartText()
{
    std::string text = "Patch=Four\nVer=8\nParts=4\n*** Synth ***\nTempo=0.5\n";
    for (char c : std::string("ABCD"))
        text += record(std::string(1, c), partText(c));
    return text;
}

Patch::Patch fromChunk(const std::string& text)
{
    return Patch::Patch(Patch::Patch::FromHostChunk{}, text);
}

}  // namespace

TEST(PatchText, RecordsCarryTheirOwnSizesAndTheTextReadsBackAsWritten)
{
    const std::string text = fourPartText();
    Patch::Patch patch = fromChunk(text);
    EXPECT_TRUE(patch.getDamage().empty()) << patch.getDamage();
    ASSERT_EQ(patch.getPartCount(), 4);
    EXPECT_EQ(patch.getName(), "Four");
    EXPECT_EQ(patch.getVersion(), 8u);
    EXPECT_EQ(patch.getSynthBlock(), "*** Synth ***\nTempo=0.5\n");
    EXPECT_EQ(patch.getPart(3).getText(), partText('D'));
    EXPECT_EQ(patch.getText(), text);

    // A rename rewrites the text with the new name and the same records.
    patch.setName("Renamed");
    // Everything from the first line end on must be unchanged, so a rename may touch the name line
    // and nothing else.
    EXPECT_EQ(patch.getText(), "Patch=Renamed" + text.substr(text.find('\n')));

    // Line ends of a text that went through a Windows editor: the names lose the carriage return.
    std::string crlf = "Patch=Win\r\nVer=8\r\nParts=1\r\n*** Synth ***\n" + record("Part\r", partText('W'));
    Patch::Patch windows = fromChunk(crlf);
    EXPECT_EQ(windows.getName(), "Win");
    ASSERT_EQ(windows.getPartCount(), 1);
    EXPECT_EQ(windows.getPart(0).getName(), "Part");

    // Whatever follows the last record, the host's program marker, stays unread.
    EXPECT_EQ(fromChunk(text + "#12#").getPartCount(), 4);
}

TEST(PatchText, TheFirstLayoutReadsAsOnePart)
{
    // With no "Parts=" line, the line after the version is the settings block and the rest is the
    // text of one part. That part has no record of its own, so it takes its name and version from
    // the patch.
    Patch::Patch old = fromChunk("Patch=Old\nVer=2\nSettings=1\nPart text\nmore\n");
    ASSERT_EQ(old.getPartCount(), 1);
    EXPECT_EQ(old.getVersion(), 2u);
    EXPECT_EQ(old.getSynthBlock(), "Settings=1\n");
    EXPECT_EQ(old.getPart(0).getName(), "Old");
    EXPECT_EQ(old.getPart(0).getVersion(), 2u);
    EXPECT_EQ(old.getPart(0).getText(), "Part text\nmore\n");

    // Without a "Ver=" line the version is 0, and "Version=3" does not count as one. Both texts
    // still give one part.
    for (const char* text : {"Patch=Old\nSettings=1\nPart\n", "Patch=Old\nVersion=3\nSettings=1\nPart\n"}) {
        Patch::Patch noVersion = fromChunk(text);
        EXPECT_EQ(noVersion.getVersion(), 0u) << text;
        EXPECT_EQ(noVersion.getPartCount(), 1) << text;
    }
}

TEST(PatchText, DamagedTextsLeaveThePatchWithoutParts)
{
    const std::string good = fourPartText();
    // Holds the synth block and four whole records, so in the cases that use it the fault lies in
    // the lines put in front.
    const std::string body = good.substr(good.find("*** Synth"));
    const std::string synth = "*** Synth ***\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"size beyond the text",
         "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=0\nVer=8\nSize=4000000000\nabc"},
        {"fewer records than counted", "Patch=X\nVer=8\nParts=3\n" + synth + record("A", partText('A'))},
        {"record of another type", "Patch=X\nVer=8\nParts=1\n" + synth + record("A", partText('A'), "1")},
        {"record without its size line", "Patch=X\nVer=8\nParts=1\n" + synth + "Part=A\nType=0\nVer=8\n"},
        {"no record", "Patch=X\nVer=8\nParts=1\n" + synth},
        {"five parts", "Patch=X\nVer=8\nParts=5\n" + body},
        {"no parts", "Patch=X\nVer=8\nParts=0\n" + body},
        {"name line too long", "Patch=" + std::string(60, 'x') + "\nVer=8\nParts=4\n" + body},
    };
    for (const auto& c : cases) {
        Patch::Patch patch = fromChunk(c.text);
        EXPECT_EQ(patch.getPartCount(), 0) << c.what;
    }

    // Every cut of a four-part text is damaged, wherever it falls.
    for (std::size_t length = 0; length < good.size(); ++length) {
        Patch::Patch cut = fromChunk(good.substr(0, length));
        EXPECT_EQ(cut.getPartCount(), 0) << "cut at " << length << " of " << good.size();
    }
}

namespace {

// A synth of one part, as a patch is applied to it.
struct OnePartSynth
{
    // The part is added in the constructor body, when all members exist. The order of declaration
    // matters: reverb receives the address of synth before synth is built, synth needs reverb, and
    // part needs synth. The members point at each other, so a copy would still refer to the
    // original.
    OnePartSynth() { synth.addPart(&part); }

    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
};

}  // namespace

// A host may run with a locale whose decimal point is a comma: a patch applied then takes every
// number of its synth block and its part's text as written.
TEST(PatchText, APatchAppliedUnderACommaLocaleTakesItsNumbersAsWritten)
{
    OnePartSynth written;
    written.reverb.time.setNormalised(0.3f, &s_edit);
    written.part.pan.setNormalised(0.123f, &s_edit);
    written.part.tuning.setNormalised(0.61f, &s_edit);
    const Patch::Patch names = fromChunk(fourPartText());
    // The names come from the four-part text, while the values come from the synth just set up.
    const std::string text = Patch::Patch(written.synth, names, false, false).getText();
    // 0.3f is stored as about 0.3000000119, and the text carries those digits so that reading
    // gives back the same float.
    ASSERT_NE(text.find("\nTime=0.3000000119\n"), std::string::npos) << text;

    OnePartSynth read;
    {
        // Lives in the inner block only, so it is gone when the text for the comparison is
        // generated. A parser that stopped at the point would read 0.3000000119 as 0 and the texts
        // would differ.
        const testsupport::CommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no locale with a decimal comma on this system";
        Patch::Patch patch = fromChunk(text);
        // Two calls are needed: apply covers the synth block, and the part's text goes to its part
        // separately.
        patch.apply(read.synth, s_plainChange);
        patch.getPart(0).applyToPart(read.part, s_plainChange);
    }
    EXPECT_EQ(Patch::Patch(read.synth, names, false, false).getText(), text);
}

TEST(PatchText, PartRecordsReadOneByOne)
{
    // Three records in one stream: a whole part, a whole record of type 2, and one that announces
    // 99 bytes but has 5.
    std::istringstream is(record("A", partText('A')) + record("B", partText('B'), "2") +
                          "Part=C\nType=0\nVer=8\nSize=99\nshort");
    bool bComplete = false;
    auto pA = Patch::readPartRecord(is, &bComplete);
    ASSERT_NE(pA, nullptr);
    EXPECT_TRUE(bComplete);
    EXPECT_EQ(pA->getName(), "A");
    // Null alone does not tell a foreign record from a damaged one; bComplete does. The foreign
    // record is read to its end, so the next call starts at C.
    EXPECT_EQ(Patch::readPartRecord(is, &bComplete), nullptr);
    EXPECT_TRUE(bComplete) << "a whole record of another kind";
    EXPECT_EQ(Patch::readPartRecord(is, &bComplete), nullptr);
    EXPECT_FALSE(bComplete) << "cut short";
}

class PatchFileTest : public PrefsFolderTest
{
protected:
    std::filesystem::path write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / name;
        // Binary mode keeps Windows from turning line ends into two bytes, which would upset the
        // sizes in the records. The temporary stream closes at the end of the statement, so the
        // file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(PatchFileTest, FilesOpenByTheirNameLineAndReadOnFirstNeed)
{
    const std::filesystem::path path = write("Four.svp", fourPartText());
    // With false only the name is available and the body waits for ensureLoaded; with true, as
    // below, the parts are there at once.
    Patch::Patch lazy(path, false);
    EXPECT_EQ(lazy.getName(), "Four");
    EXPECT_FALSE(lazy.isBodyRead());
    lazy.ensureLoaded();
    EXPECT_EQ(lazy.getPartCount(), 4);

    Patch::Patch patch(path, true);
    ASSERT_EQ(patch.getPartCount(), 4);
    patch.setName("Saved");
    patch.setPath(folder / "Saved.svp");
    EXPECT_TRUE(patch.save());
    EXPECT_EQ(Patch::Patch(folder / "Saved.svp", true).getText(), patch.getText());

    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{"Wrong.svp", "Patch\nVer=8\n"}, {"Empty.svp", ""}}) {
        // The exception comes from the constructor, and its message names the file as well as the
        // rule broken. "Patch" without the equals sign breaks it just as an empty file does.
        try {
            Patch::Patch bad(write(name, text), true);
            FAIL() << name;
        } catch (const Patch::PatchException& e) {
            EXPECT_EQ(std::string(e.what()), "Patch or Part is invalid/corrupt and can't be loaded:\t" +
                                                 name +
                                                 ": a patch file begins with a \"Patch=\" line of at most 49 "
                                                 "characters naming the patch");
        }
    }
    EXPECT_THROW(Patch::Patch(folder / "Missing.svp", true), Patch::PatchException);

    // Bank entries must begin with their own name line.
    EXPECT_NO_THROW(Patch::Patch("Four", fourPartText(), true));
    // The text is sound but names "Four", and an entry must agree with the name its bank lists.
    // The last case has the right name and nothing behind it, not even a line end.
    EXPECT_THROW(Patch::Patch("Five", fourPartText(), true), Patch::PatchException);
    EXPECT_THROW(Patch::Patch("Four", "Patch=Four", true), Patch::PatchException);
}

// Whatever a user or a host types as a name, the text written reads back with the same names.
TEST(PatchText, NamesWithLineBreaksOrZerosStillReadBack)
{
    // The explicit lengths matter: built from the bare literal, the string would end at its zero
    // byte. Each line break, carriage return or zero becomes one space, so the names stay on one
    // line and keep their length.
    Patch::Patch patch = fromChunk(fourPartText());
    patch.setName(std::string("Two\nlines\r", 10));
    patch.setPartName(2, std::string("Zero\0byte", 9));
    EXPECT_EQ(patch.getName(), "Two lines ");
    Patch::Patch reread = fromChunk(patch.getText());
    ASSERT_EQ(reread.getPartCount(), 4);
    EXPECT_EQ(reread.getName(), "Two lines ");
    EXPECT_EQ(reread.getPart(2).getName(), "Zero byte");
}
