// System Exclusive files in the library: a bank dump is a read-only bank of its voices, a single
// voice a patch of its own, and a file that holds no dump is no node.

#include "patch/library/LibraryOwner.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/PatchException.h"
#include "patch/state/InitPatch.h"
#include "patch/sysex/SysExBank.h"
#include "patch/sysex/SysExPart.h"
#include "patch/sysex/SysExPatch.h"

#include "../LibraryTestSupport.h"
#include "SysExTestData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace SysExTestData;
using Patch::LibraryNode;

namespace {

// Fixture whose tests put dump bytes into real files, since detectSysExFile takes a path.
// TempFolderTest supplies the folder they are written to.
class SysExLibrary : public LibraryTest::TempFolderTest
{
protected:
    std::filesystem::path write(const std::filesystem::path& name, const Bytes& bytes)
    {
        // The string is built from a pair of iterators, so its length comes from the vector and
        // the zero bytes a dump contains, such as the third header byte, do not end it early.
        LibraryTest::writeFile(folder / name, std::string(bytes.begin(), bytes.end()));
        return folder / name;
    }
};

// An owner that loads nothing: the scan needs only its init patch.
class QuietOwner : public Patch::LibraryOwner
{
public:
    int getMaxParts() override { return 4; }
    Patch::PatchBase& getInitPatch() override { return init; }
    // A copy is handed out because the caller takes ownership, while init keeps its own part 0.
    std::unique_ptr<Patch::PartBase> copyInitPart() override { return init.copyPart(0); }
    int getCurrentPartIndex() override { return 0; }
    void loadPatch(Patch::PatchBase&, const Patch::LibraryEventContext&) override {}
    void loadPart(Patch::PartBase&, const Patch::LibraryEventContext&) override {}
    Patch::ErrorReporter* getErrorReporter() override { return nullptr; }

    // Held by the owner because getInitPatch returns a reference to it, which is good for as long
    // as the owner lives.
    Patch::DefaultInitPatch init{1};
};

}  // namespace

TEST_F(SysExLibrary, ABankDumpIsAReadOnlyBankOfItsVoices)
{
    // One voice is given, so bankFile6Op fills the other 31 places with "VOICE 2" to "VOICE 32".
    // Children count from zero, which makes child 31 "VOICE 32".
    auto pNode = Patch::detectSysExFile(write("Brass.syx", bankFile6Op({plainVoice6Op("BRASS 1   ")})));
    ASSERT_NE(pNode, nullptr);
    // The cast is to a reference: a node of another class throws std::bad_cast and ends the test
    // here instead of leaving a null to follow.
    auto& bank = dynamic_cast<Patch::SysExBank6Op&>(*pNode);
    EXPECT_EQ(bank.getKind(), LibraryNode::File);
    EXPECT_EQ(bank.getName(), "Brass");
    EXPECT_EQ(bank.getDisplayName(0, false), "Brass");
    EXPECT_EQ(bank.getDisplayName(1, false), "6-op");
    EXPECT_EQ(bank.getIconIndex(), LibraryNode::ReadOnlyBank);
    EXPECT_TRUE(bank.isReadOnly());
    EXPECT_TRUE(bank.isLocked());
    // A separate answer from the two above: the file itself can be written, yet the bank is
    // read-only and locked.
    EXPECT_FALSE(bank.isWriteProtected());
    EXPECT_EQ(bank.getExtension(), ".syx");
    EXPECT_EQ(
        bank.canSave(),
        "Can't modify/save System Exclusive banks. Copy the patches you want to an Solvane FM patch bank.");
    EXPECT_EQ(bank.getStatusMarks(), "");
    EXPECT_FALSE(bank.hasUnsavedChanges());
    EXPECT_EQ(bank.getPath(), folder / "Brass.syx");
    ASSERT_EQ(bank.getChildCount(), 32);
    EXPECT_EQ(bank.getPatchCount(), 32);
    EXPECT_EQ(bank.getChild(0)->getDisplayName(0, false), "BRASS 1");
    EXPECT_EQ(bank.getChild(31)->getDisplayName(0, false), "VOICE 32");
    EXPECT_EQ(bank.getChild(0)->getIconIndex(), LibraryNode::SysExVoice);

    // A rename has to leave no trace. If the changed mark were set, the bank would seem to have
    // something to save, while write puts out nothing.
    bank.setName("Other");
    EXPECT_EQ(bank.getName(), "Brass") << "a bank dump is shown by its file's name";
    EXPECT_FALSE(bank.hasUnsavedChanges());
    std::ostringstream os;
    bank.write(os);
    EXPECT_TRUE(os.str().empty());

    // The extension in capitals still has to come off the name shown.
    auto pFour = Patch::detectSysExFile(write("Organs.SYX", bankFile4Op({})));
    ASSERT_NE(pFour, nullptr);
    EXPECT_EQ(pFour->getDisplayName(1, false), "4-op");
    EXPECT_EQ(pFour->getDisplayName(0, false), "Organs");
}

TEST_F(SysExLibrary, ASingleVoiceIsAPatchAndOtherFilesAreNoNodes)
{
    auto pSix = Patch::detectSysExFile(write("lead.syx", singleFile6Op(plainVoice6Op("LEAD      "))));
    ASSERT_NE(pSix, nullptr);
    EXPECT_EQ(pSix->getKind(), LibraryNode::PatchKind);
    EXPECT_EQ(pSix->getDisplayName(0, false), "LEAD");
    EXPECT_EQ(pSix->getPath(), folder / "lead.syx");
    // The supplement message stands ahead of the voice here, so the reader has to go on past a
    // first message that holds no voice, and remember the order.
    auto pFour = Patch::detectSysExFile(
        write("pad.syx", singleFile4Op(plainVoice4Op("PAD       "), Supplement4Op::First)));
    ASSERT_NE(pFour, nullptr);
    EXPECT_TRUE(dynamic_cast<Patch::SysExPatch4Op&>(*pFour).isSupplementFirst());

    // Each file refused is named in the log with the reason.
    LibraryTest::LogCapture log;
    // A whole file is 163 bytes: 6 of header, 155 of data, the checksum and 0xF7. At 162 just the
    // closing 0xF7 is gone, which is enough to refuse it.
    Bytes cut = singleFile6Op(plainVoice6Op());
    cut.resize(162);
    EXPECT_EQ(Patch::detectSysExFile(write("cut.syx", cut)), nullptr);
    // 4104 bytes become 2052: the header still announces 4096 data bytes, but 2046 follow.
    Bytes cutBank = bankFile6Op({});
    cutBank.resize(cutBank.size() / 2);
    EXPECT_EQ(Patch::detectSysExFile(write("cut bank.syx", cutBank)), nullptr);
    EXPECT_EQ(
        Patch::detectSysExFile(write("text.syx", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'})),
        nullptr);
    const std::string cutShort = ": not read: it holds no whole voice or bank of a known format (cut short, "
                                 "or another kind of dump)\n";
    // The capture began after the two good files were read and the comparison is exact, so the
    // three refusals must be logged in this order with nothing between them.
    EXPECT_EQ(log.text(), "System Exclusive file cut.syx" + cutShort + "System Exclusive file cut bank.syx" +
                              cutShort +
                              "System Exclusive file text.syx: not read: it does not begin with a System "
                              "Exclusive message\n");
    // A path that leads to no file gives an exception, not a null node, so a caller has two kinds
    // of failure to deal with.
    EXPECT_THROW(Patch::detectSysExFile(folder / "missing.syx"), std::filesystem::filesystem_error);
}

// A file refused is named in the log with what it is not, so that a user can tell a damaged dump
// from one of another maker or another kind.
TEST_F(SysExLibrary, ARefusedFileIsLoggedWithWhatItIsNot)
{
    // Three rows go wrong one header byte further on each time: maker, device number, format.
    // Those files have 8 to 11 bytes, too few for a voice as well, yet the reason expected is the
    // wrong byte. Length is the reason for short.syx, whose four bytes are right as far as they
    // go.
    const struct
    {
        const char* name;
        Bytes bytes;
        std::string why;
    } cases[] = {
        {"empty.syx", {}, "it is empty"},
        {"other maker.syx",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
         "its System Exclusive message is another maker's (maker byte 0x41, where dumps of 6-op and 4-op "
         "voices have 0x43)"},
        {"device.syx",
         {0xF0, 0x43, 0x15, 0x09, 0x20, 0x00, 0x00, 0xF7},
         "its System Exclusive message is no voice dump (its third byte is 0x15, where a dump has its "
         "device number, 0x00 to 0x0F)"},
        {"format.syx",
         {0xF0, 0x43, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0xF7},
         "its message is of format 0x12, which no voice or bank dump has (they have 0x00, 0x03, 0x04, "
         "0x09 or 0x7E)"},
        {"short.syx", {0xF0, 0x43, 0x00, 0x09}, "it is too short for any voice or bank (4 bytes)"},
        {"text.syx",
         {'P', 'a', 't', 'c', 'h', '=', 'x', '\n'},
         "it does not begin with a System Exclusive message"},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so the exact comparison sees one file's line and not those
        // of earlier rows.
        LibraryTest::LogCapture log;
        EXPECT_EQ(Patch::detectSysExFile(write(c.name, c.bytes)), nullptr) << c.name;
        EXPECT_EQ(log.text(), "System Exclusive file " + std::string(c.name) + ": not read: " + c.why + "\n");
    }
#ifdef _WIN32
    // Held open by another program that shares nothing: the file may be whole, and the log says
    // it could not be read.
    const auto path = write("held.syx", bankFile6Op({}));
    // Share mode 0 refuses other opens of the file, even from this process, until the handle is
    // closed, so the read below fails although the bank is whole.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LibraryTest::LogCapture log;
    EXPECT_EQ(Patch::detectSysExFile(path), nullptr);
    // Closed before the log is checked: the last check reads the file again, and an open handle
    // would also keep the file from being deleted.
    CloseHandle(held);
    // rfind from position 0 tests for a prefix; what stands after the bracket is left open.
    EXPECT_EQ(log.text().rfind("System Exclusive file held.syx: not read: it could not be read (", 0), 0u)
        << log.text();
    EXPECT_NE(Patch::detectSysExFile(path), nullptr) << "whole once let go";
#endif
}

// A data byte above 0x7F cannot travel in a System Exclusive message: it is read with its seven
// bits, as a receiver reads it, so the voice keeps its place and the voices after it their numbers;
// the log names the file.
TEST_F(SysExLibrary, ADataByteAbove0x7FIsReadWithSevenBitsAndTheVoiceKeepsItsPlace)
{
    // Loads the patch before asking for its part, and returns the voice by value, so the result
    // does not depend on the node staying alive.
    const auto voiceOf = [](LibraryNode* pNode) {
        auto& patch = dynamic_cast<Patch::SysExPatch&>(*pNode);
        patch.ensureLoaded();
        return dynamic_cast<const Patch::SysExPart6Op&>(patch.getPart(0)).getVoice();
    };
    const Bytes cleanBank = bankFile6Op({});
    Bytes bank = cleanBank;
    // Past the 6 header bytes and three records of 128, byte 20 is rates[3] of operators[4]: 50 in
    // a plain voice, 178 with the top bit set, 50 again with seven bits. Adding 128 leaves the
    // data's sum modulo 128 as it was, so the checksum still matches.
    bank[6 + 128 * 3 + 20] |= 0x80;  // voice 4
    bank[6 + 128 * 9 + 2] |= 0x80;   // voice 10
    const Bytes cleanVoice = singleFile6Op(plainVoice6Op("SOLO VOICE"));
    Bytes voice = cleanVoice;
    // Byte 40 of the unpacked voice is frequencyFine of operators[4], whose block starts at 21.
    voice[6 + 40] |= 0x80;

    // Covers the clean files too: the exact text compared at the end requires that they log
    // nothing.
    LibraryTest::LogCapture log;
    auto pClean = Patch::detectSysExFile(write("Clean.syx", cleanBank));
    auto pBank = Patch::detectSysExFile(write("Bank.syx", bank));
    ASSERT_NE(pBank, nullptr);
    ASSERT_EQ(pBank->getChildCount(), 32);
    EXPECT_EQ(pBank->getChild(3)->getDisplayName(0, false), "VOICE 4");
    EXPECT_EQ(pBank->getChild(31)->getDisplayName(0, false), "VOICE 32");
    for (int i : {3, 9})
        EXPECT_TRUE(voiceOf(pBank->getChild(i)) == voiceOf(pClean->getChild(i))) << i;

    auto pVoice = Patch::detectSysExFile(write("Solo.syx", voice));
    ASSERT_NE(pVoice, nullptr);
    EXPECT_EQ(pVoice->getDisplayName(0, false), "SOLO VOICE");
    EXPECT_TRUE(voiceOf(pVoice.get()) ==
                voiceOf(Patch::detectSysExFile(write("Clean1.syx", cleanVoice)).get()));

    EXPECT_EQ(log.text(), "System Exclusive file Bank.syx: 2 data bytes were above 0x7F; read with 7 bits\n"
                          "System Exclusive file Solo.syx: 1 data byte was above 0x7F; read with 7 bits\n");
}

TEST_F(SysExLibrary, AScanShowsTheDumpsAndTheirVoicesArePrograms)
{
    const auto root = folder / "root";
    const auto user = folder / "user";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(user);
    // The lambda gives the dump a name, so begin and end come from the same vector; two calls of
    // bankFile6Op would yield iterators into different ones.
    LibraryTest::writeFile(root / "Brass.syx", [] {
        const Bytes b = bankFile6Op({plainVoice6Op("BRASS 1   ")});
        return std::string(b.begin(), b.end());
    }());
    LibraryTest::writeFile(root / "Lead.SYX", [] {
        const Bytes b = singleFile4Op(plainVoice4Op("LEAD 4OP  "));
        return std::string(b.begin(), b.end());
    }());
    LibraryTest::writeFile(root / "junk.syx", "not a dump");
    // Left out like every refused dump, and named in the log like them; an empty file of the
    // program's own is passed over quietly.
    LibraryTest::writeFile(root / "empty.syx", "");
    LibraryTest::writeFile(root / "empty.svp", "");

    // Declared before the library that is built on it, so it is destroyed after it.
    QuietOwner owner;
    Patch::PatchLibrary library{owner};
    EXPECT_EQ(library.getFileTypeCode(".SyX"), Patch::PatchLibrary::SysExType);
    {
        LibraryTest::LogCapture log;
        // The log and the node tree are read after this wait, when the scan is done.
        library.rescan(root, user).wait();
        const std::string text = log.text();
        EXPECT_NE(text.find("System Exclusive file empty.syx: not read: it is empty\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("System Exclusive file junk.syx: not read: "), std::string::npos) << text;
        EXPECT_EQ(text.find("empty.svp"), std::string::npos) << text;
    }
    std::vector<std::string> names;
    for (int i = 0; i < library.getRoot()->getChildCount(); ++i)
        names.push_back(library.getRoot()->getChild(i)->getDisplayName(0, false));
    EXPECT_EQ(names, (std::vector<std::string>{"Init", "\\user", "Brass", "LEAD 4OP  "}));
    // Init is program 0, the bank takes 1 to 32 and the single voice 33; the empty user folder
    // adds none.
    ASSERT_EQ(library.programCount(), 1 + 32 + 1);
    EXPECT_EQ(library.programName(1), "BRASS 1");
    EXPECT_EQ(library.programName(33), "LEAD 4OP  ");
}
