// The patch and bank files the host writes and reads: each rule of the formats with the message
// that names it, banks the plug-in's own reader takes entry for entry, and the bank command.
#include "vsthost/files/PatchFiles.h"

#include "../common/KilledReplaces.h"
#include "EntryHostRun.h"
#include "FileBytes.h"
#include "HostTestSupport.h"
#include "common/Fnv1a.h"
#include "patch/disk/PatchLog.h"
#include "patch/disk/SaveLock.h"
#include "patch/model/Bank.h"
#include "patch/model/PatchBase.h"
#include "platform/vst/AudioEffectX.h"
#include "vsthost/HostError.h"
#include "vsthost/commands/HostApp.h"
#include "vsthost/files/HostFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

using namespace VstHost;

namespace {

std::string patchText(const std::string& name, int parts = 1)
{
    std::string text = "Patch=" + name + "\nVer=8\nParts=" + std::to_string(parts) + "\nTempo=120\n";
    for (int i = 1; i <= parts; ++i)
        text += "Part=Part " + std::to_string(i) + "\nType=0\nVer=8\nSize=6\nA=0.5\n";
    return text;
}

std::string bankTempPath(const std::string& name)
{
    return testFolder() + "vsthost_bank_" + name;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A bank of `count` patches named "<stem> N".
std::string bankOf(const std::string& stem, int count)
{
    PatchFiles::Bank bank;
    bank.name = stem;
    for (int i = 1; i <= count; ++i)
        bank.patches.push_back(PatchFiles::readPatchText(patchText(stem + " " + std::to_string(i))));
    return PatchFiles::writeBank(bank);
}

std::size_t patchCountOf(const std::string& path)
{
    return PatchFiles::readBank(readFile(path)).patches.size();
}

// Run while the plug-in gives its chunk: another save landing in the middle of a bank command.
std::function<void()> s_whileGivingChunk;

// A plug-in whose programs are patches named "Program N", its chunk the patch text with the
// host's trailer.
class PatchSynth : public AudioEffectX
{
public:
    explicit PatchSynth(AudioMasterCallback host) : AudioEffectX(host, 3, 1)
    {
        programsAreChunks(true);
        isSynth();
    }
    void processReplacing(float**, float**, VstInt32) override {}
    VstInt32 getChunk(void** data, bool) override
    {
        if (s_whileGivingChunk)
            s_whileGivingChunk();
        _chunk =
            patchText("Program " + std::to_string(getProgram())) + "#" + std::to_string(getProgram()) + "#";
        *data = _chunk.data();
        return static_cast<VstInt32>(_chunk.size());
    }

private:
    std::string _chunk;
};

AEffect* patchEntry(AudioMasterCallback host)
{
    return (new PatchSynth(host))->getAeffect();
}

EntryHostRun runPatch(const std::vector<std::string>& args)
{
    return runHostOn(&patchEntry, args);
}

}  // namespace

TEST(PatchFiles, APatchTextOrChunkIsReadWithItsNameAndParts)
{
    const PatchFiles::PatchText patch = PatchFiles::readPatchText(patchText("Bell", 2) + "#12#");
    EXPECT_EQ(patch.name, "Bell");
    EXPECT_EQ(patch.parts, 2);
    EXPECT_EQ(patch.text, patchText("Bell", 2));
    EXPECT_EQ(PatchFiles::renamed(patch, "Gong").text, patchText("Gong", 2));
    EXPECT_EQ(PatchFiles::withoutTrailer("abc#-1#"), "abc");
    EXPECT_EQ(PatchFiles::withoutTrailer("abc#12345#"), "abc#12345#");
}

// Without --patch-name a patch file names its patch after itself, within what a "Patch=" line holds.
TEST(PatchFiles, APatchIsNamedAfterItsFile)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Glass.svp", "Glass"},
        {"my-synth/Bells/Tubular Bell.svp", "Tubular Bell"},
        {"C:\\Sounds\\Pad.v2.svp", "Pad.v2"},
        {"noext", "noext"},
        {".svp", ".svp"},
        {"dir/\x01.svp", "Patch"},
        {std::string(50, 'a') + ".svp", std::string(43, 'a')},
        // Cut before a character of two bytes that would not fit whole.
        {std::string(42, 'a') + "\xC3\xA9.svp", std::string(42, 'a')},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(PatchFiles::nameFromPath(path), name) << path;
        EXPECT_EQ(PatchFiles::checkPatchName(PatchFiles::nameFromPath(path)), "") << path;
    }
}

TEST(PatchFiles, EachBrokenRuleIsNamed)
{
    const std::string good = patchText("Bell");
    struct Case
    {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"Name=Bell\n", "does not begin with a \"Patch=\" line (it begins with \"Name=Bell\")"},
        {"Patch=" + std::string(44, 'x') + "\nVer=8\n", "\"Patch=\" line is longer than 49 characters"},
        {"Patch=Bell\nParts=1\n", "second line is not a \"Ver=\" line"},
        {"Patch=Bell\nVer=8\nParts=5\n", "it has 5 parts (\"Parts=\" must be 1 to 4)"},
        {"Patch=Bell\nVer=8\nParts=1\nTempo=1\n", "holds no part record"},
        {"Patch=Bell\nVer=8\nParts=2\nPart=A\nType=0\nVer=8\nSize=0\n",
         "part record 2 of 2 is cut short before its \"Part=\" line"},
        {"Patch=Bell\nVer=8\nParts=1\nPart=A\nType=1\nVer=8\nSize=0\n",
         "part record 1 of 1 is of another type"},
        {"Patch=Bell\nVer=8\nParts=1\nPart=A\nType=0\nSize=0\n",
         "has \"Size=0\" where its \"Ver=\" line belongs"},
        {good.substr(0, good.size() - 1), "part record 1 of 1 is cut short: it announces 6 bytes, 5 follow"},
    };
    for (const Case& c : cases) {
        try {
            PatchFiles::readPatchText(c.text);
            ADD_FAILURE() << c.message << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(PatchFiles::checkPatchName(std::string(43, 'x')), "");
    EXPECT_NE(PatchFiles::checkPatchName(std::string(44, 'x')), "");
    EXPECT_NE(PatchFiles::checkPatchName("Two\nLines"), "");
}

// The plug-in's own bank reader takes every entry of a bank the host writes, under its name.
TEST(PatchFiles, ABankWrittenIsReadByThePlugInsReader)
{
    PatchFiles::Bank bank;
    bank.name = "Mine";
    for (const char* name : {"Bell", "Pad", "Bell 2"})
        bank.patches.push_back(PatchFiles::readPatchText(patchText(name)));
    const std::string bytes = PatchFiles::writeBank(bank);
    std::istringstream is(bytes);
    Patch::Bank read(is, bytes.size(), "Mine.svpb", true);
    ASSERT_EQ(read.getChildCount(), 3);
    EXPECT_EQ(read.getName(), "Mine");
    EXPECT_FALSE(read.hasUnsavedChanges());
    EXPECT_EQ(dynamic_cast<Patch::PatchBase&>(*read.getChild(2)).getName(), "Bell 2");

    const PatchFiles::Bank again = PatchFiles::readBank(bytes);
    ASSERT_EQ(again.patches.size(), 3u);
    EXPECT_EQ(again.patches[1].text, patchText("Pad"));
}

TEST(PatchFiles, ABankEntryWhoseNameIsNotItsPatchLineIsNamed)
{
    const std::string text = patchText("Bell");
    const std::string bytes = "Mine\n0\n2\nPad\n" + std::to_string(patchText("Pad").size()) + "\nBel\n" +
                              std::to_string(text.size()) + "\n" + patchText("Pad") + text;
    try {
        PatchFiles::readBank(bytes);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "entry 2 \"Bel\": its text's first line is \"Patch=Bell\", not "
                      "\"Patch=Bel\" (an entry's name must equal its text's \"Patch=\" line)"),
                  std::string::npos)
            << e.what();
    }
}

TEST(BankCommand, MakesExtendsAndListsABank)
{
    const std::string bank = bankTempPath("Mine.svpb"), patch = bankTempPath("bell.svp"),
                      chunk = bankTempPath("pad.chunk");
    std::remove(bank.c_str());
    writeFile(patch, patchText("Bell"));
    writeFile(chunk, patchText("Pad", 2) + "#255#");

    EntryHostRun r = runPatch({"bank", bank, patch, "--plugin", "p.dll", "--program", "2", chunk});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bank: \"vsthost_bank_Mine\", 3 patches\n  1: \"Bell\", 1 part, 73 bytes\n"
                         "  2: \"Program 2\", 1 part, 78 bytes\n  3: \"Pad\", 2 parts, 110 bytes\nwrote: "),
              std::string::npos)
        << r.out;

    // Extending keeps the bank's patches first and makes a repeated name unique.
    r = runPatch({"bank", bank, "--name", "Sounds", patch});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("renamed \"Bell\" to \"Bell 2\": the bank holds a patch of that name\n"),
              std::string::npos)
        << r.out;
    const PatchFiles::Bank written = PatchFiles::readBank(readFile(bank));
    EXPECT_EQ(written.name, "Sounds");
    ASSERT_EQ(written.patches.size(), 4u);
    EXPECT_EQ(written.patches[3].text, patchText("Bell 2"));

    r = runPatch({"bank", bank});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bank: \"Sounds\", 4 patches\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("wrote:"), std::string::npos) << r.out;
    for (const std::string& path : {bank, patch, chunk})
        std::remove(path.c_str());
}

TEST(BankCommand, ABadInputLeavesTheBankAsItWas)
{
    const std::string bank = bankTempPath("Kept.svpb"), bad = bankTempPath("bad.svp");
    std::remove(bank.c_str());
    writeFile(bad, "Patch=Bad\nVer=8\nParts=1\n");
    struct Case
    {
        std::vector<std::string> args;
        ExitCode code;
        const char* message;
    };
    const Case cases[] = {
        {{"bank", bank, bad},
         ExitCode::inputError,
         "bad.svp\" is a patch the plug-in cannot read: it holds no part record"},
        {{"bank", bank, bankTempPath("none.svp")}, ExitCode::inputError, "no such patch, chunk or bank file"},
        {{"bank", bank}, ExitCode::inputError, "no such bank file"},
        {{"bank", bank, "--plugin", "p.dll", "--program", "3"},
         ExitCode::failure,
         "program 3 does not exist"},
    };
    for (const Case& c : cases) {
        const EntryHostRun r = runPatch(c.args);
        EXPECT_EQ(r.status, static_cast<int>(c.code)) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(bank).good()) << c.message;
    }
    // An existing bank is kept whole when an input fails.
    writeFile(bank, "Kept\n0\n1\nBell\n73\n" + patchText("Bell"));
    const EntryHostRun r = runPatch({"bank", bank, bad});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::inputError));
    EXPECT_EQ(readFile(bank), "Kept\n0\n1\nBell\n73\n" + patchText("Bell"));
    std::remove(bank.c_str());
    std::remove(bad.c_str());
}

// A bank the user marked read-only is not replaced, and keeps its mark: the command fails as it
// does for any bank it cannot write.
TEST(BankCommand, AReadOnlyBankIsRefusedAndKeepsItsMark)
{
    const std::string bank = bankTempPath("ReadOnly.svpb"), patch = bankTempPath("glass.svp");
    const std::string old = "Kept\n0\n1\nBell\n73\n" + patchText("Bell");
    writeFile(bank, old);
    writeFile(patch, patchText("Glass"));
    namespace fs = std::filesystem;
    fs::permissions(bank, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"bank", bank, patch},
                                                 std::vector<std::string>{"bank", bank, "--name", "New"}}) {
        const EntryHostRun r = runPatch(args);
        EXPECT_EQ(r.status, static_cast<int>(ExitCode::outputError)) << r.err;
        EXPECT_NE(r.err.find("cannot write the bank file \"" + bank + "\": the file is read-only"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(bank), old);
        EXPECT_EQ(fs::status(bank).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    // Listing it writes nothing and is no failure.
    EXPECT_EQ(runPatch({"bank", bank}).status, 0);

    fs::permissions(bank, fs::perms::owner_write, fs::perm_options::add);
    std::remove(bank.c_str());
    std::remove(patch.c_str());
}

// Another save of the bank (another run, the plug-in's editor) lands while this run gathers its
// patches: this run is refused with a status of its own and the other save stays, whether the
// bank was there before or made meanwhile.
TEST(BankCommand, ASaveMeanwhileWinsAndThisRunIsRefused)
{
    const std::string bank = bankTempPath("Shared.svpb");
    const std::string theirs = "Theirs\n0\n1\nGong\n73\n" + patchText("Gong");
    struct Case
    {
        bool bThereBefore;
        const char* message;
    };
    for (const Case& c : {Case{true, "it was changed on disk since it was read"},
                          Case{false, "it was made on disk since this run began"}}) {
        std::filesystem::remove(bank);
        if (c.bThereBefore)
            writeFile(bank, "Mine\n0\n1\nBell\n73\n" + patchText("Bell"));
        s_whileGivingChunk = [&] {
            // A new file in its place, as every save makes one.
            writeFile(bank + ".new", theirs);
            std::filesystem::rename(bank + ".new", bank);
        };
        const EntryHostRun r = runPatch({"bank", bank, "--plugin", "p.dll", "--program", "1"});
        s_whileGivingChunk = nullptr;
        EXPECT_EQ(r.status, static_cast<int>(ExitCode::saveConflict)) << r.err;
        EXPECT_NE(r.err.find("the bank \"" + bank + "\" was not written: " + c.message), std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(bank), theirs);
    }
    // Run again, it adds to the bank as it is now.
    const EntryHostRun r = runPatch({"bank", bank, "--plugin", "p.dll", "--program", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PatchFiles::readBank(readFile(bank)).patches.size(), 2u);
}

// `vsthost bank` killed after every step of writing a bank of 8 patches with one more, then run
// again with another: at every step the bank's name holds a whole bank, the old or the new, and
// the next run adds to it and leaves nothing else beside it.
TEST(BankCommand, ARunKilledAtEveryStepLeavesAWholeBankForTheNextRun)
{
    const std::string folder = testFolder();
    std::filesystem::create_directory(folder + "banks");
    const std::string banks = folder + "banks/", bank = banks + "bank.svpb";
    const std::string pa = folder + "PA.svp", pb = folder + "PB.svp";
    writeFile(bank, bankOf("Old", 8));
    writeFile(pa, patchText("PA"));
    writeFile(pb, patchText("PB"));
    std::vector<KilledReplaces::State> states;
    {
        const KilledReplaces kills(banks, folder + "kills");
        const EntryHostRun r = runPatch({"bank", bank, pa});
        ASSERT_EQ(r.status, 0) << r.err;
        states = kills.states();
    }
    ASSERT_EQ(states.size(), 4u) << "written, cut short, named whole, in place: one rename, no other step";
    for (const KilledReplaces::State& state : states) {
        SCOPED_TRACE(KilledReplaces::describe(state));
        const std::string killed = state.folder.string() + "/bank.svpb";
        const std::size_t before = state.step == Patch::ReplaceStep::NewFileInPlace ? 9 : 8;
        ASSERT_EQ(patchCountOf(killed), before);
        const EntryHostRun r = runPatch({"bank", killed, pb});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(patchCountOf(killed), before + 1);
        EXPECT_EQ(namesIn(state.folder.string()), std::set<std::string>{"bank.svpb"});
    }
}

// The bank moved aside under the name an earlier host gave the old file of a run between its two
// renames, then `vsthost bank` with one patch more: the bank is back before the run reads it and
// keeps its 8 patches, and nothing is left beside it.
TEST(BankCommand, ABankLeftAsideByAnEarlierRunIsBackBeforeTheNextRunReadsIt)
{
    const std::string folder = testFolder();
    const std::string bank = folder + "bank.svpb", pb = folder + "PB.svp";
    writeFile(pb, patchText("PB"));
    writeFile(bank, bankOf("Old", 8));
    std::ostringstream key;
    key << std::hex << std::setw(16) << std::setfill('0') << Fnv1a::of("bank.svpb");
    std::filesystem::rename(bank, folder + "~vsthost-" + key.str() + "-0123456789ab.old");

    std::ostringstream log;
    Patch::PatchLog::setStream(&log);
    const EntryHostRun listed = runPatch({"bank", bank});
    Patch::PatchLog::setStream(nullptr);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("bank: \"Old\", 8 patches\n"), std::string::npos) << listed.out;
    EXPECT_NE(log.str().find("restored from ~vsthost-"), std::string::npos) << log.str();
    const EntryHostRun r = runPatch({"bank", bank, pb});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(patchCountOf(bank), 9u);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"bank.svpb", "PB.svp"}));
}

// Another save of the bank (the plug-in's editor, another run) holds the bank's save lock when
// this run comes to write: the run waits, and is never done while the lock is held. Let go
// unchanged, the run then writes; with the other save's bank written meanwhile, the run is refused
// as changed on disk; held past the run's patience, it is refused as a save still under way.
TEST(BankCommand, ARunWaitsForAHeldSaveLockThenWinsOrIsRefused)
{
    const std::string bank = testFolder() + "Held.svpb";
    const std::string theirs = bankOf("Theirs", 3);
    enum class Then
    {
        LetGo,
        SaveAndLetGo,
        HoldOn
    };
    struct Case
    {
        Then then;
        ExitCode code;
        const char* message;
        std::size_t patches;
    };
    for (const Case& c :
         {Case{Then::LetGo, ExitCode::success, "wrote: ", 2},
          Case{Then::SaveAndLetGo, ExitCode::saveConflict, "it was changed on disk since it was read", 3},
          Case{Then::HoldOn, ExitCode::saveConflict, "another save of it was still under way", 1}}) {
        SCOPED_TRACE(c.message);
        writeFile(bank, bankOf("Mine", 1));
        std::mutex mutex;
        std::condition_variable changed;
        bool bHeld = false, bRunDone = false, bDoneWhileHeld = false;
        std::string whileHeld;
        std::thread holder;
        s_whileGivingChunk = [&] {
            holder = std::thread([&] {
                const Patch::SaveLock lock(pathFromUtf8(bank));
                if (c.then == Then::SaveAndLetGo) {
                    writeFile(bank + ".new", theirs);
                    std::filesystem::rename(bank + ".new", bank);
                }
                std::unique_lock<std::mutex> guard(mutex);
                bHeld = lock.isHeld();
                changed.notify_all();
                // A run that waits for the lock is not done before it is let go; one that does not
                // wait is done at once.
                if (c.then == Then::HoldOn)
                    changed.wait(guard, [&] { return bRunDone; });
                else
                    bDoneWhileHeld =
                        changed.wait_for(guard, std::chrono::milliseconds(500), [&] { return bRunDone; });
                whileHeld = readFile(bank);
            });
            std::unique_lock<std::mutex> guard(mutex);
            changed.wait(guard, [&] { return bHeld; });
        };
        const EntryHostRun r = runPatch({"bank", bank, "--plugin", "p.dll", "--program", "1"});
        s_whileGivingChunk = nullptr;
        {
            const std::lock_guard<std::mutex> guard(mutex);
            bRunDone = true;
        }
        changed.notify_all();
        holder.join();
        EXPECT_FALSE(bDoneWhileHeld) << "the run went on while another save held the lock";
        EXPECT_EQ(r.status, static_cast<int>(c.code)) << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(patchCountOf(bank), c.patches);
        EXPECT_EQ(whileHeld, c.then == Then::SaveAndLetGo ? theirs : bankOf("Mine", 1));
    }
}
