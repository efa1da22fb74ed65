/*
 * Writes bank files byte by byte, reads them through Bank and checks the patches, status marks,
 * log lines and exceptions that result. The layout in the test data is a header of bank name, lock
 * digit and entry count, then a name line and a size line per entry, then the texts back to back
 * in the same order. Tests that save read the path again with a fresh Bank, because the object
 * that saved would answer from memory. Log captures are set up before the Bank is built, since
 * reading happens in its constructor.
 */
#include "patch/model/BakePatch.h"
#include "patch/model/Bank.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"

#include "patch/LibraryTestSupport.h"
#include "patch/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

using LibraryTest::bankBytes;
using LibraryTest::LogCapture;
using LibraryTest::patchText;
using LibraryTest::readFile;
using LibraryTest::writeFile;
using Patch::Bank;

namespace {

class BankFileTest : public LibraryTest::TempFolderTest
{
protected:
    // Calls that keep the default name share b.svpb, so a later call in the same test replaces the
    // file. The loop over first-layout patches relies on this to start each pass from the old
    // layout.
    std::filesystem::path bankFile(const std::string& bytes, const std::string& name = "b.svpb")
    {
        writeFile(folder / name, bytes);
        return folder / name;
    }

    // Follows the index order, so one comparison checks order and count together: a skipped entry
    // shortens the list instead of leaving a gap.
    static std::vector<std::string> namesOf(Bank& bank)
    {
        std::vector<std::string> names;
        for (int i = 0; i < bank.getChildCount(); ++i)
            names.push_back(bank.getPatch(i).getName());
        return names;
    }

    static std::string written(Bank& bank)
    {
        std::ostringstream os;
        bank.write(os);
        return os.str();
    }
};

}  // namespace

TEST_F(BankFileTest, ABankReadsAndWritesBackByteForByte)
{
    // The flag given to bankBytes marks the bank as locked, while the flag given to Bank says
    // whether such a lock is honoured.
    const std::string bytes = bankBytes("Leads", false, {"Brass", "Organ", "Bell"});
    Bank bank(bankFile(bytes), true);
    EXPECT_EQ(bank.getName(), "Leads");
    EXPECT_EQ(namesOf(bank), (std::vector<std::string>{"Brass", "Organ", "Bell"}));
    EXPECT_EQ(bank.getPatch(1).getText(), patchText("Organ"));
    EXPECT_FALSE(bank.hasUnsavedChanges());
    EXPECT_EQ(bank.getStatusMarks(), "");
    EXPECT_EQ(bank.getPatchCount(), 3);
    EXPECT_EQ(bank.canSave(), "No changes to save");
    EXPECT_EQ(written(bank), bytes);
}

TEST_F(BankFileTest, DamagedEntriesAreLoggedAndSkippedAndTheBankShowsModified)
{
    // The second entry's text names another patch.
    std::string bytes = "Mixed\n0\n3\nA\n" + std::to_string(patchText("A").size()) + "\nB\n" +
                        std::to_string(patchText("X").size()) + "\nC\n" +
                        std::to_string(patchText("C").size()) + "\n" + patchText("A") + patchText("X") +
                        patchText("C");
    // B's size is that of the text really stored for it, so only the name rule is broken and the
    // reader still finds the start of C's text.
    LogCapture log;
    Bank bank(bankFile(bytes, "mixed.svpb"), false);
    EXPECT_EQ(namesOf(bank), (std::vector<std::string>{"A", "C"}));
    // Two entries in memory stand against three in the file, so a save would change the file
    // although nothing was edited.
    EXPECT_TRUE(bank.hasUnsavedChanges());
    EXPECT_EQ(bank.getStatusMarks(), " *");
    const std::string line = log.text();
    EXPECT_NE(line.find("Patch or Part is invalid/corrupt"), std::string::npos) << line;
    EXPECT_NE(line.find("\t in Bank: mixed.svpb\n"), std::string::npos) << line;
    // Which entry, and which rule it breaks.
    EXPECT_NE(
        line.find("entry 2 of 3 \"B\": its text begins with \"Patch=X\", not \"Patch=B\" (an entry's name "
                  "must equal its text's \"Patch=\" line)"),
        std::string::npos)
        << line;
}

TEST_F(BankFileTest, AnEntryCutShortIsNamed)
{
    // Only B's size is wrong: it claims 9999 bytes where far fewer follow. A lies in front of it
    // and stays readable. The log counts entries from 1.
    const std::string bytes = "Short\n0\n2\nA\n" + std::to_string(patchText("A").size()) + "\nB\n9999\n" +
                              patchText("A") + patchText("B");
    LogCapture log;
    Bank bank(bankFile(bytes, "short.svpb"), false);
    EXPECT_EQ(namesOf(bank), (std::vector<std::string>{"A"}));
    EXPECT_NE(log.text().find("entry 2 of 2 \"B\": its text is cut short (the header announces 9999 bytes)"),
              std::string::npos)
        << log.text();
}

// A bank of a great many tiny damaged entries: one log line for the file, a bounded number of
// entries read, and a reader that stops when asked, from inside the file.
TEST_F(BankFileTest, ManyDamagedEntriesMakeOneLogLineAndAreReadOnlyUpToABound)
{
    // Names and sizes all come before the first text, so the two halves are built side by side.
    // From index good on, an entry called P<i> carries the text of "other" with a correct size, so
    // each is refused without shifting the next. With count 300 and good 1, P0 is sound and P1 to
    // P299 are damaged.
    const auto bankOf = [](std::uint32_t count, std::uint32_t good) {
        std::string head = "Many\n0\n" + std::to_string(count) + "\n";
        std::string texts;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string name = "P" + std::to_string(i);
            // The damaged ones name another patch in their text.
            const std::string text = patchText(i < good ? name : "other");
            head += name + "\n" + std::to_string(text.size()) + "\n";
            texts += text;
        }
        return head + texts;
    };
    {
        LogCapture log;
        Bank bank(bankFile(bankOf(300, 1), "many.svpb"), false);
        EXPECT_EQ(bank.getChildCount(), 1);
        const std::string text = log.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // rfind with position 0 tests for a prefix. P1 is the second entry and the first of 299
        // damaged ones, so it is named and the other 298 are only counted.
        EXPECT_EQ(
            text.rfind("Patch or Part is invalid/corrupt and can't be loaded:\tentry 2 of 300 \"P1\"", 0), 0u)
            << text;
        EXPECT_NE(text.find(" (and 298 more entries unreadable)\t in Bank: many.svpb\n"), std::string::npos)
            << text;
    }
    {
        LogCapture log;
        // All entries are sound here, so the bound alone cuts the list: of 4096 + 100 entries the
        // last 100 stay out.
        const std::uint32_t count = Bank::s_maxEntries + 100;
        Bank bank(bankFile(bankOf(count, count), "long.svpb"), false);
        EXPECT_EQ(bank.getChildCount(), static_cast<int>(Bank::s_maxEntries));
        EXPECT_EQ(log.text(), "Bank too long: entries beyond the first 4096 not read\t in Bank: long.svpb\n");
        EXPECT_EQ(bank.canSave(), "Bank holds more patches than were read; saving it would lose them")
            << "saving would lose the entries not read";
    }
    {
        int asked = 0;
        // Says stop on the third call only, so a count above 3 would show a reader that went on
        // asking after it was told to stop. The counter is captured by reference to be readable
        // after the throw. No entry is good, so the question cannot depend on patches being kept.
        const auto stopAtThird = [&asked] { return ++asked == 3; };
        EXPECT_THROW(Bank(bankFile(bankOf(Bank::s_maxEntries, 0), "stop.svpb"), false, stopAtThird),
                     Patch::ReadStopped);
        EXPECT_EQ(asked, 3) << "asked while the file is read, and nothing read after it said stop";
    }
}

TEST_F(BankFileTest, BanksWithoutAReadablePatchAreRefused)
{
    const std::string corrupt = "Bank empty.svpb is totally corrupt and no patches could be read.";
    LogCapture log;
    // 4294967295 is the largest unsigned 32-bit value. Those cases check that an announced count
    // or size is held against the bytes that follow: none behind the count, eight behind the size.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a count of 0", "Empty\n0\n0\n"},
        {"an empty file", ""},
        {"a header line over 49 characters", std::string(60, 'n') + "\n0\n1\nA\n3\nabc"},
        {"a huge count and nothing behind it", "Huge\n0\n4294967295\n"},
        {"a huge size", "Huge\n0\n1\nA\n4294967295\nPatch=A\n"},
        // The texts are taken for headers, and none of them is whole.
        {"a count beyond the file",
         "Short\n0\n4000000000\nA\n" + std::to_string(patchText("A").size()) + "\n" + patchText("A")},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records the failure and goes on, so a bank read by mistake does not hide the
        // cases after it.
        try {
            Bank bank(bankFile(c.bytes, "empty.svpb"), false);
            ADD_FAILURE() << c.what << " was read";
        } catch (const Patch::PatchException& e) {
            EXPECT_NE(std::string(e.what()).find(corrupt), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// A bank the system will not let be read is said to be unreadable, and why, not corrupt: the file
// may be whole, held by another program.
TEST_F(BankFileTest, ABankThatCannotBeReadIsNotCalledCorrupt)
{
    // Catches FileReadError alone: an exception not of that type leaves the lambda and fails the
    // test.
    const auto expectUnreadable = [](const std::filesystem::path& path, const std::string& reason) {
        try {
            Bank bank(path, false);
            ADD_FAILURE() << path << " was read";
        } catch (const Patch::FileReadError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("Bank " + path.filename().string() + " could not be read: ", 0), 0u) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
            EXPECT_EQ(text.find("corrupt"), std::string::npos) << text;
        }
    };
    expectUnreadable(folder / "missing.svpb", "");
#ifdef _WIN32
    // Held open by another program that shares nothing.
    const auto path = bankFile(bankBytes("Held", false, {"A"}), "held.svpb");
    // Share mode 0 makes Windows refuse further opens until the handle is closed. The handle must
    // therefore be closed before the last read, which shows that access and not content was the
    // obstacle.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    expectUnreadable(path, "");
    CloseHandle(held);
    EXPECT_EQ(Bank(path, false).getChildCount(), 1) << "whole once let go";
#else
    // A directory takes the place of an unreadable file: POSIX systems let it be opened for
    // reading, but the read fails. The expected reason is the system's own text for that error, so
    // the test does not depend on its wording.
    std::filesystem::create_directory(folder / "folder.svpb");
    expectUnreadable(folder / "folder.svpb", std::make_error_code(std::errc::is_a_directory).message());
#endif
}

TEST_F(BankFileTest, LockedBanksAreWriteProtectedOnlyWhereLocksAreHonoured)
{
    // One locked file is read under both settings. Only the icon differs between them, while
    // canSave gives the same objection in both.
    const auto path = bankFile(bankBytes("Factory", true, {"A"}));
    Bank inRoot(path, true);
    EXPECT_EQ(inRoot.getIconIndex(), Patch::LibraryNode::WriteProtectedBank);
    EXPECT_EQ(inRoot.canSave(), "Bank is locked and can't be modified");
    EXPECT_TRUE(inRoot.getPatch(0).isLocked());
    Bank elsewhere(path, false);
    EXPECT_EQ(elsewhere.getIconIndex(), Patch::LibraryNode::ModifiableBank);
    EXPECT_EQ(elsewhere.canSave(), "Bank is locked and can't be modified");
}

TEST_F(BankFileTest, EverySavedBankReadsBack)
{
    // Built from a name, not a path, so no file stands behind it: the plus marks that, and the
    // star joins once a patch is added. A successful save clears both.
    Bank bank("New bank");
    EXPECT_EQ(bank.getStatusMarks(), " +");
    EXPECT_EQ(bank.getDisplayName(-1, false), "Bank New bank");
    EXPECT_FALSE(bank.canSave().empty()) << "an empty bank would be a file its reader refuses";
    bank.addChild(std::make_unique<Patch::Patch>("A", patchText("A"), false));
    EXPECT_EQ(bank.getStatusMarks(), " +*");
    // The reader refuses header lines over 49 characters, so the name must be cut to fit. The
    // first 49 are all L, and the line break falls away with the rest.
    bank.setName(std::string(80, 'L') + "\nmore");
    EXPECT_EQ(bank.canSave(), "");
    bank.setPath(folder / "long.svpb");
    ASSERT_TRUE(bank.save());
    EXPECT_EQ(bank.getStatusMarks(), "");
    EXPECT_EQ(bank.getName(), std::string(49, 'L'));
    Bank again(folder / "long.svpb", true);
    EXPECT_EQ(again.getName(), std::string(49, 'L'));
    EXPECT_EQ(namesOf(again), std::vector<std::string>{"A"});
    EXPECT_EQ(readFile(folder / "long.svpb"), written(again));
}

// A rename takes any text the user types or pastes: control characters (a line break would end the
// name's line early) become spaces, everything else stays, and the saved bank reads back with it.
TEST_F(BankFileTest, ARenameKeepsNoControlCharacterAndReadsBack)
{
    Bank bank("B");
    bank.addChild(std::make_unique<Patch::Patch>("A", patchText("A"), false));
    // Each control character becomes one space and runs are not merged: \r\n gives two, \t one,
    // and \x01\x7F two that join the space already there to make three. The bytes of é lie above
    // 0x7F and pass unchanged.
    bank.setName("Pads & Bells\r\n2\tnd\x01\x7F \xC3\xA9t\xC3\xA9\r");
    EXPECT_EQ(bank.getName(), "Pads & Bells  2 nd   \xC3\xA9t\xC3\xA9 ");
    bank.setPath(folder / "renamed.svpb");
    ASSERT_TRUE(bank.save());
    EXPECT_EQ(Bank(folder / "renamed.svpb", true).getName(), bank.getName());
}

TEST_F(BankFileTest, ChildOperationsKeepTheBankInOrder)
{
    Bank bank("B");
    for (char c = 'A'; c <= 'E'; ++c)
        bank.addChild(std::make_unique<Patch::Patch>(std::string(1, c), patchText(std::string(1, c)), false));
    // target is a position in the order before the move. Moving up, the block lands in front of
    // the patch there: {2, 4} to 1 puts C and E before B. Moving down, it lands behind: {0, 1} to
    // 3 puts A and B after D. 5 is one past the last index and means the end. Scattered indices
    // are gathered in ascending order, and a block dropped on itself stays.
    const struct
    {
        int target;
        std::set<int> indices;
        const char* result;
    } moves[] = {
        {3, {0, 1}, "CDABE"}, {0, {3}, "DABCE"},    {2, {2}, "ABCDE"}, {1, {0, 1}, "ABCDE"},
        {4, {3, 4}, "ABCDE"}, {1, {2, 4}, "ACEBD"}, {5, {0}, "BCDEA"},
    };
    for (const auto& m : moves) {
        // Each case needs a fresh bank, since a move changes the order that the next indices refer
        // to.
        Bank copy("C");
        for (char c = 'A'; c <= 'E'; ++c)
            copy.addChild(
                std::make_unique<Patch::Patch>(std::string(1, c), patchText(std::string(1, c)), false));
        copy.moveChildren(m.target, m.indices);
        std::string order;
        for (const auto& name : namesOf(copy))
            order += name;
        EXPECT_EQ(order, m.result) << "to " << m.target;
    }

    // From E at index 4, 'b' finds B at 1, so the search wraps past the end and ignores case. The
    // patch it starts from can itself be the answer, and -1 means that no name begins with the
    // letter.
    EXPECT_EQ(bank.findNextByInitial(&bank.getPatch(4), 'b'), 1);
    EXPECT_EQ(bank.findNextByInitial(&bank.getPatch(4), 'E'), 4);
    EXPECT_EQ(bank.findNextByInitial(&bank.getPatch(0), 'z'), -1);

    // Each patch's name holds its index, which makes a shift visible: New goes in at 63 and P63
    // moves to 64. The insert at 10 then checks that the bank still grows past 65.
    Bank full("Full");
    for (int i = 0; i < 64; ++i)
        full.addChild(std::make_unique<Patch::Patch>("P" + std::to_string(i),
                                                     patchText("P" + std::to_string(i)), false));
    // Inserting before the last patch of 64 loses none of them.
    full.insertChildAt(63, std::make_unique<Patch::Patch>("New", patchText("New"), false));
    ASSERT_EQ(full.getChildCount(), 65);
    EXPECT_EQ(full.getPatch(63).getName(), "New");
    EXPECT_EQ(full.getPatch(64).getName(), "P63");
    full.insertChildAt(10, std::make_unique<Patch::Patch>("Ten", patchText("Ten"), false));
    EXPECT_EQ(full.getChildCount(), 66);
}

TEST_F(BankFileTest, PendingNamesAndPaths)
{
    const auto path = bankFile(bankBytes("Pads", false, {"A"}));
    Bank bank(path, false);
    // Setting the name the bank already has is no change. A different name is pending until save
    // writes it to the file.
    bank.setName("Pads");
    EXPECT_FALSE(bank.hasUnsavedChanges());
    bank.setName("Strings");
    EXPECT_TRUE(bank.hasUnsavedChanges());
    ASSERT_TRUE(bank.save());
    EXPECT_FALSE(bank.hasUnsavedChanges());
    EXPECT_EQ(Bank(path, false).getName(), "Strings");
    bank.setPath(folder / "other.svpb");
    EXPECT_EQ(bank.getName(), "Strings");
}

namespace {

// A patch of the first layout: one settings line, then its one part's text (which has no header
// line), and no part record.
const std::string s_firstLayout = "Patch=Old\nVer=2\n*** Synth ***\nUnison Voices=1\nUnison Detune=0.5\n"
                                  "Feedback=0.25\nOutput Level=0.3\n";

// The entry name must equal the text's "Patch=" line or the reader refuses the entry, so
// s_firstLayout has to go in as "Old".
std::string bankOf(const std::string& name, const std::string& text)
{
    return "Bank\n0\n1\n" + name + "\n" + std::to_string(text.size()) + "\n" + text;
}

}  // namespace

// A patch of the first layout that must be written again (renamed, or given a part) cannot keep its
// layout: it is written baked into the current one, and reads back with the values it had.
TEST_F(BankFileTest, AChangedPatchOfTheFirstLayoutIsWrittenInTheCurrentLayout)
{
    // The reference is baked straight from the text, with no bank involved. The check on Output
    // Level makes sure it holds the text's own 0.3, without which the later comparisons would
    // prove little.
    Patch::Patch original(Patch::Patch::FromHostChunk{}, s_firstLayout);
    const std::string values = Patch::bakePatch(original)->getPart(0).getText();
    ASSERT_NE(values.find("\nOutput Level=0.30"), std::string::npos) << values;

    for (const bool bRenamed : {true, false}) {
        SCOPED_TRACE(bRenamed ? "renamed" : "a part added");
        const auto path = bankFile(bankOf("Old", s_firstLayout));
        Bank bank(path, false);
        Patch::PatchBase& old = bank.getPatch(0);
        if (bRenamed) {
            old.setName("Renamed");
        } else {
            // Part 0 has to be read before another part can be placed behind it at index 1. The
            // rename above goes without this call and so starts from a patch whose body was not
            // asked for.
            old.ensureLoaded();
            old.insertPart(1, std::make_unique<Patch::Part>("Added", "*** Part ***\nOutput Level=0.7\n", 8));
        }
        ASSERT_TRUE(bank.save());

        Bank reread(path, false);
        Patch::PatchBase& back = reread.getPatch(0);
        back.ensureLoaded();
        EXPECT_EQ(back.getName(), bRenamed ? "Renamed" : "Old");
        // The patch went in as version 2. The original part stays at index 0 in both passes, so
        // the same reference values fit each.
        EXPECT_EQ(back.getVersion(), Patch::Patch::s_currentVersion);
        ASSERT_EQ(back.getPartCount(), bRenamed ? 1 : 2);
        EXPECT_EQ(Patch::bakePatch(back)->getPart(0).getText(), values);
    }

    // A patch file of the first layout, saved after a rename.
    writeFile(folder / "Old.svp", s_firstLayout);
    Patch::Patch file(folder / "Old.svp", true);
    file.setName("Renamed file");
    ASSERT_TRUE(file.save());
    EXPECT_FALSE(file.hasUnsavedChanges());
    Patch::Patch back(folder / "Old.svp", true);
    EXPECT_EQ(back.getName(), "Renamed file");
    EXPECT_EQ(back.getVersion(), Patch::Patch::s_currentVersion);
    EXPECT_EQ(Patch::bakePatch(back)->getPart(0).getText(), values);
}

// Two instances hold the same file: the one that saves last finds it changed and does not
// overwrite what the other saved; the one that saved goes on saving its own file.
TEST_F(BankFileTest, AFileChangedOnDiskSinceItWasReadIsNotOverwritten)
{
    const std::string changed =
        "\"b.svpb\" could not be saved: it was changed on disk since it was read (by another program or "
        "another instance of the plug-in).";
    const auto path = bankFile(bankBytes("Pads", false, {"A", "B"}));
    Bank first(path, false);
    // Both banks must be read before either saves: what each knows of the file dates from its own
    // reading, and the save by first makes that of second stale.
    Bank second(path, false);
    first.setName("First");
    ASSERT_TRUE(first.save());
    second.setName("Second");
    // The result tests as true on success. After a refusal failure holds the message,
    // bChangedOnDisk names the cause, and the pending name must survive in memory.
    const Patch::FileWriteResult refused = second.save();
    EXPECT_EQ(refused.failure, changed);
    EXPECT_TRUE(refused.bChangedOnDisk);
    EXPECT_TRUE(second.hasUnsavedChanges());
    EXPECT_EQ(Bank(path, false).getName(), "First");
    // A successful save has to renew what the bank knows of its file, or this second save would be
    // refused as somebody else's change.
    first.setName("First again");
    ASSERT_TRUE(first.save());
    EXPECT_EQ(Bank(path, false).getName(), "First again");

    // Another program rewrites the file in place.
    writeFile(path, bankBytes("Elsewhere", false, {"A"}));
    first.setName("Lost?");
    EXPECT_TRUE(first.save().bChangedOnDisk);
    EXPECT_EQ(Bank(path, false).getName(), "Elsewhere");

    // A file that went away loses nothing when it is written again.
    std::filesystem::remove(path);
    // "Lost?" is still pending from the refused save, so it is the name that reaches the new file.
    EXPECT_TRUE(first.save());
    EXPECT_EQ(Bank(path, false).getName(), "Lost?");

    // Patch files alike.
    writeFile(folder / "P.svp", "Patch=P\nVer=8\nParts=1\n*** Synth ***\n" + Patch::Test::recordOf("A"));
    Patch::Patch one(folder / "P.svp", true);
    Patch::Patch other(folder / "P.svp", true);
    one.setName("One");
    ASSERT_TRUE(one.save());
    other.setName("Other");
    EXPECT_TRUE(other.save().bChangedOnDisk);
    EXPECT_EQ(Patch::Patch(folder / "P.svp", true).getName(), "One");
    EXPECT_EQ(other.getNameWithMarks(), "Other *");
}

// Saving a bank whose file held entries that could not be read drops them from the file: the
// first save keeps the file as it was beside it and logs where.
TEST_F(BankFileTest, TheFirstSaveOfABankWithUnreadableEntriesKeepsTheFileAsItWas)
{
    const std::string bytes = "Mixed\n0\n3\nA\n" + std::to_string(patchText("A").size()) + "\nB\n" +
                              std::to_string(patchText("X").size()) + "\nC\n" +
                              std::to_string(patchText("C").size()) + "\n" + patchText("A") + patchText("X") +
                              patchText("C");
    LogCapture log;
    // Occupies the first backup name, so the copy has to move on to mixed.svpb.1.bak and leave
    // this one untouched.
    writeFile(folder / "mixed.svpb.bak", "a copy the user keeps");
    Bank bank(bankFile(bytes, "mixed.svpb"), false);
    ASSERT_TRUE(bank.save());
    EXPECT_EQ(readFile(folder / "mixed.svpb.1.bak"), bytes);
    EXPECT_EQ(readFile(folder / "mixed.svpb.bak"), "a copy the user keeps");
    EXPECT_NE(log.text().find("Bank mixed.svpb: 1 of the 3 patches it announces could not be read; the file "
                              "as it was is kept as mixed.svpb.1.bak\n"),
              std::string::npos)
        << log.text();
    Bank reread(folder / "mixed.svpb", false);
    EXPECT_EQ(namesOf(reread), (std::vector<std::string>{"A", "C"}));

    // Later saves, and saves of banks read whole, keep no copy.
    bank.setName("Renamed");
    // The first save already dropped B from the file, so this one has nothing more to lose.
    ASSERT_TRUE(bank.save());
    Bank whole(bankFile(bankBytes("Whole", false, {"A"}), "whole.svpb"), false);
    whole.setName("Still whole");
    ASSERT_TRUE(whole.save());
    // Counting everything in the folder would also reveal a temporary file left behind by a save.
    // Expected are mixed.svpb, its .bak and .1.bak, and whole.svpb.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 4u) << "the two banks and the two copies";
}
