// Saves killed at every step, and what earlier versions' killed saves left: the next save of the
// file finds the user's data whole (the old or the new, never none), brings back a file that went
// missing, and never deletes a leftover that holds the only copy.
#include "common/Fnv1a.h"
#include "patch/disk/PatchLog.h"
#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SaveLock.h"
#include "patch/disk/SideFileNames.h"

#include "../../common/KilledReplaces.h"
#include "patch/PrefsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class KilledSaveTest : public PrefsFolderTest
{
protected:
    static void put(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    static std::string contentOf(const fs::path& path)
    {
        std::ifstream is(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    }

    static std::set<std::string> namesIn(const fs::path& where)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.insert(entry.path().filename().string());
        return names;
    }

    // What the next save meets once it holds the lock and has put right what it found.
    static void settleAsTheNextSave(const fs::path& target)
    {
        const Patch::SaveLock lock(target);
        ASSERT_TRUE(lock.isHeld());
        Patch::settleLeftoversOf(target);
    }
};

const std::string s_oldBank = "Bank\n" + std::string(300000, 'o');
const std::string s_newBank = "Bank\n" + std::string(200000, 'n');

// A bank saved anew, and one saved for the first time, each killed after every step of the save:
// the bank's name holds the old bank or the new one whole at every step (a first save's file
// appears whole or not at all), the next save finds the newest whole bank in place before anything
// else, clears the rest, and writes.
TEST_F(KilledSaveTest, EveryStepLeavesTheBankWholeAndTheNextSaveWritesIt)
{
    for (const bool bOldThere : {true, false}) {
        const fs::path work = folder / (bOldThere ? "saved again" : "saved first");
        fs::create_directories(work);
        const fs::path bank = work / "Bank.svpb";
        put(work / "Other.svpb", "another bank");
        if (bOldThere)
            put(bank, s_oldBank);
        std::vector<KilledReplaces::State> states;
        {
            const KilledReplaces kills(work, folder / (bOldThere ? "kills again" : "kills first"));
            ASSERT_TRUE(Patch::replaceFileSafely(bank, s_newBank));
            states = kills.states();
        }
        ASSERT_EQ(states.size(), 4u) << "written, cut short, named whole, in place";
        for (const KilledReplaces::State& state : states) {
            SCOPED_TRACE(KilledReplaces::describe(state) + (bOldThere ? ", old bank there" : ", first save"));
            const fs::path killed = state.folder / "Bank.svpb";
            const bool bInPlace = state.step == Patch::ReplaceStep::NewFileInPlace;
            if (bOldThere) {
                EXPECT_EQ(contentOf(killed), bInPlace ? s_newBank : s_oldBank);
            } else {
                EXPECT_EQ(fs::exists(killed), bInPlace);
            }

            settleAsTheNextSave(killed);
            const bool bNewComesBack = !bOldThere && state.step == Patch::ReplaceStep::NewFileWhole;
            if (bOldThere || bInPlace || bNewComesBack) {
                EXPECT_EQ(contentOf(killed), bInPlace || bNewComesBack ? s_newBank : s_oldBank);
            } else {
                EXPECT_FALSE(fs::exists(killed)) << "half a first save never becomes the bank";
            }
            std::set<std::string> expected{"Other.svpb"};
            if (fs::exists(killed))
                expected.insert("Bank.svpb");
            EXPECT_EQ(namesIn(state.folder), expected);

            ASSERT_TRUE(Patch::replaceFileSafely(killed, "next"));
            EXPECT_EQ(contentOf(killed), "next");
            EXPECT_EQ(contentOf(state.folder / "Other.svpb"), "another bank");
        }
    }
}

// What saves and runs of earlier versions left when they were killed, beside the bank "Bank.svpb":
// a missing bank comes back from the newest whole copy and the log says so; an old bank that holds
// something the bank does not is kept beside it; what holds nothing of the user's goes.
TEST_F(KilledSaveTest, EarlierVersionsLeftoversComeBackAndAreNeverDeletedWhileTheOnlyCopy)
{
    const fs::path bank = folder / "Bank.svpb";
    const std::string key = Patch::sideFileKeyOf(bank);
    // The earlier host's key, of the name's UTF-8 bytes in their own case.
    std::ostringstream hostKeyText;
    hostKeyText << std::hex << std::setw(16) << std::setfill('0') << Fnv1a::of("Bank.svpb");
    const std::string hostKey = hostKeyText.str();
    const std::string hostOld = "~vsthost-" + hostKey + "-0123456789ab.old";
    const std::string hostNew = "~vsthost-" + hostKey + "-0123456789ac.tmp";
    const std::string plugInNew = "~svfm" + key + "-0123456789.tmp";
    struct File
    {
        std::string name;
        const std::string* pBytes;
        int minutesAgo;
    };
    struct Case
    {
        const char* what;
        std::vector<File> files;
        // Empty: no bank.
        const std::string* pBank;
        std::set<std::string> left;
        const char* logged;
    };
    const std::string half = s_newBank.substr(0, 1000);
    const std::vector<Case> cases{
        {"a plug-in save killed inside a replace that was no single step",
         {{plugInNew, &s_newBank, 1}},
         &s_newBank,
         {"Bank.svpb"},
         "restored from ~svfm"},
        {"a host run killed between moving the old bank aside and the new one in",
         {{hostOld, &s_oldBank, 10}, {hostNew, &s_newBank, 1}},
         &s_newBank,
         {"Bank.svpb", "Bank.svpb.bak"},
         "restored from ~vsthost-"},
        {"the old bank moved aside by hand under the host's name",
         {{hostOld, &s_oldBank, 10}},
         &s_oldBank,
         {"Bank.svpb"},
         "restored from ~vsthost-"},
        {"a host run killed while it wrote a new bank", {{hostNew, &half, 1}}, nullptr, {}, ""},
        {"a host run killed after the new bank went in",
         {{"Bank.svpb", &s_newBank, 1}, {hostOld, &s_oldBank, 10}},
         &s_newBank,
         {"Bank.svpb", "Bank.svpb.bak"},
         "is kept as Bank.svpb.bak"},
        {"the first host's partial files and a kept copy that holds the bank",
         {{"Bank.svpb", &s_oldBank, 10},
          {"Bank.svpb.partial", &half, 1},
          {"Bank.svpb.partial-2", &half, 1},
          {"~svfm" + key + "-0123456789.old", &s_oldBank, 10}},
         &s_oldBank,
         {"Bank.svpb"},
         ""},
        {"another bank's leftovers and names like ours",
         {{"Bank.svpb", &s_oldBank, 10},
          {"~svfm" + Patch::sideFileKeyOf(folder / "Other.svpb") + "-0123456789.tmp", &half, 1},
          {"~svfm" + key + "-012345678.tmp", &half, 1},
          {"~svfm" + key + "-0123456789.bak", &half, 1},
          {"Bank.svpb.partial-x", &half, 1}},
         &s_oldBank,
         {"Bank.svpb", "~svfm" + Patch::sideFileKeyOf(folder / "Other.svpb") + "-0123456789.tmp",
          "~svfm" + key + "-012345678.tmp", "~svfm" + key + "-0123456789.bak", "Bank.svpb.partial-x"},
         ""},
    };
    const auto now = fs::file_time_type::clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        for (const File& file : c.files) {
            put(folder / file.name, *file.pBytes);
            fs::last_write_time(folder / file.name, now - std::chrono::minutes(file.minutesAgo));
        }
        std::ostringstream log;
        Patch::PatchLog::setStream(&log);
        settleAsTheNextSave(bank);
        Patch::PatchLog::setStream(nullptr);
        if (c.pBank == nullptr) {
            EXPECT_FALSE(fs::exists(bank));
        } else {
            EXPECT_EQ(contentOf(bank), *c.pBank);
        }
        EXPECT_EQ(namesIn(folder), c.left);
        if (c.left.count("Bank.svpb.bak") != 0) {
            EXPECT_EQ(contentOf(folder / "Bank.svpb.bak"), s_oldBank);
        }
        if (*c.logged != '\0') {
            EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        } else {
            EXPECT_EQ(log.str(), "");
        }
    }
}

// The plug-in's next save of a bank that a killed save left only as its temporary file: the bank
// comes back and the save, made while the bank seemed gone, is refused as changed on disk rather
// than writing over it; saved again, it writes.
TEST_F(KilledSaveTest, ASaveMeetingABankThatCameBackIsRefusedAsChangedOnDisk)
{
    const fs::path bank = folder / "Bank.svpb";
    put(folder / ("~svfm" + Patch::sideFileKeyOf(bank) + "-0123456789.tmp"), s_newBank);
    Patch::FileStamp stamp;
    const Patch::FileWriteResult refused =
        Patch::replaceFileSafely(bank, "a new bank", Patch::FileWriter::system(), &stamp);
    EXPECT_TRUE(refused.bChangedOnDisk) << refused.failure;
    EXPECT_EQ(contentOf(bank), s_newBank);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Bank.svpb"}));
    stamp = Patch::stampOf(bank);
    ASSERT_TRUE(Patch::replaceFileSafely(bank, "a new bank", Patch::FileWriter::system(), &stamp));
    EXPECT_EQ(contentOf(bank), "a new bank");
}

}  // namespace
