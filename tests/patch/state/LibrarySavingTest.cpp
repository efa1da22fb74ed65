/*
 * Runs a whole synth engine on a temporary folder of patch and bank files and checks what its
 * patch state does when patches and banks are saved, renamed, dropped, deleted and opened. A test
 * writes its files first, then calls start(), which scans them; after that it finds nodes with
 * pathTo(), loads one, changes live values and compares the files with the synth's live text.
 * Dialogs are scripted and library events recorded for the test to look up. Later tests hold a
 * save up in a dialog, a lock or a file write and make the host's calls meanwhile.
 */
#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SaveLock.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/LibraryListener.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/Bank.h"
#include "patch/model/FileNode.h"
#include "patch/model/Patch.h"
#include "patch/state/EditorFileCommands.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/LibraryTestSupport.h"
#include "patch/PatchTestSupport.h"
#include "patch/sysex/SysExTestData.h"

#include <gtest/gtest.h>

#include "common/ChangeContexts.h"
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using LibraryTest::readFile;
using LibraryTest::writeFile;
using Patch::PatchStateManager;
using Patch::TreePathT;

namespace {

namespace fs = std::filesystem;

// The editor window's dialogs as a test scripts them: the save dialog answers the paths queued,
// then cancels; message boxes answer `answer` and are kept.
class ScriptedFileCommands final : public Patch::EditorFileCommands
{
public:
    // What the patch state proposed for one save dialog. Tests check folder, name and extension
    // here because the scripted answer takes no notice of them.
    struct Dialog
    {
        fs::path folder;
        std::string name;
        fs::path extension;
    };

    void openFileDialog() override {}
    fs::path saveFileDialog(const fs::path& folder, const std::string& name,
                            const fs::path& extension) override
    {
        dialogs.push_back({folder, name, extension});
        // An empty path is how a cancelled dialog answers, and savePatch() then hands back an
        // empty path too. A test that queues too few answers sees a cancel, not a hang.
        if (answers.empty())
            return {};
        // This local path hides the int member of the same name, which messageBox() returns.
        // Taking the front off the queue gives the first dialog the first path and the second
        // dialog the second.
        fs::path answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int messageBox(const std::string& text, int kind) override
    {
        messages.push_back(text);
        kinds.push_back(kind);
        return answer;
    }

    std::deque<fs::path> answers;
    std::vector<Dialog> dialogs;
    std::vector<std::string> messages;
    std::vector<int> kinds;
    // Stays in force for later boxes until a test sets it again, unlike the queued paths, which
    // serve one dialog each.
    int answer = Ok;
};

// A patch manager list: it browses on its own and keeps what it is told, from whichever thread
// tells it (the scan worker's events arrive on the worker).
class RecordingListener final : public Patch::LibraryListener
{
public:
    int getPathKind() const override { return 2; }
    int getPartIndex() const override { return -1; }
    // Events are kept as type and node address. The address is compared later and not followed, so
    // an event may name a node that has since left the library.
    void onLibraryEvent(int type, Patch::LibraryNode* pNode, const Patch::LibraryEventContext&) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.emplace_back(type, pNode);
    }
    // A null pNode is a value to match, not a wildcard: saw(Refresh, nullptr) finds a refresh that
    // named no node, while a changed folder is looked up by the node whose children changed. One
    // match since the last clear() is enough, however many other events came with it.
    bool saw(int type, const Patch::LibraryNode* pNode) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [t, p] : _events)
            if (t == type && p == pNode)
                return true;
        return false;
    }
    bool sawNothing() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events.empty();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.clear();
    }

private:
    // Mutable because the const look-ups lock it as well: they may run while another thread adds
    // an event.
    mutable std::mutex _mutex;
    std::vector<std::pair<int, Patch::LibraryNode*>> _events;
};

// A patch text whose parts are told apart by their output levels.
std::string patchFile(const std::string& name, int parts)
{
    // The header announces the number of parts, and each part carries the byte count of the block
    // behind it, so both must agree with the text. patchFile("Lead", 2) makes the parts Lead0 and
    // Lead1 with levels 0.1 and 0.2, each with Size=30: 13 bytes for the heading line and 17 for
    // the level line.
    std::string text = "Patch=" + name + "\nVer=8\nParts=" + std::to_string(parts) + "\n*** Synth ***\n";
    for (int i = 0; i < parts; ++i) {
        // One digit after the point keeps the levels apart for up to nine parts; a tenth would
        // read 0.10, the same as the first.
        const std::string part = "*** Part ***\nOutput Level=0." + std::to_string(i + 1) + "\n";
        text += "Part=" + name + std::to_string(i) + "\nType=0\nVer=8\nSize=" + std::to_string(part.size()) +
                "\n" + part;
    }
    return text;
}

// Builds a table of names and byte counts, then the patch texts with nothing between them.
// bankFile("Pads", {"A", "B"}) gives the lines Pads, 0, 2, A, 95, B, 95 and then two texts of 95
// bytes. A text is found by adding up the sizes before it, so table and texts must keep the same
// order.
std::string bankFile(const std::string& name, const std::vector<std::string>& patches)
{
    std::string head = name + "\n0\n" + std::to_string(patches.size()) + "\n";
    std::string texts;
    for (const std::string& patch : patches) {
        const std::string text = patchFile(patch, 1);
        head += patch + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    return head + texts;
}

// An engine whose library root is the test's folder, with the editor's dialogs scripted.
class LibraryEngineTest : public LibraryTest::TempFolderTest
{
protected:
    // Call it once the files the scan should find are written. Root and dialogs are set before
    // startOnce(), and the listener joins after the scan has ended, so that the scan's events do
    // not mix with those a test looks for.
    void start()
    {
        _pEngine = std::make_unique<Synth::Engine>();
        state().setLibraryRoot(folder);
        state().setFileCommands(&commands);
        state().startOnce({});
        // The scan runs on a worker; without this wait pathTo() could look for files that have no
        // node yet.
        ASSERT_TRUE(state().waitForScan(std::chrono::seconds(10)));
        library().addListener(&listener, {});
    }

    void TearDown() override
    {
        // The library is reached through the engine, so the listener has to leave before the
        // engine goes. A test that never called start() has no engine to leave.
        if (_pEngine != nullptr)
            library().removeListener(&listener, {});
        _pEngine.reset();
        TempFolderTest::TearDown();
    }

    Synth::Engine& engine() { return *_pEngine; }
    PatchStateManager& state() { return _pEngine->getPatchState(); }
    Patch::PatchLibrary& library() { return state().getLibrary(); }
    Patch::RootDirNode& root() { return *library().getRoot(); }

    // The path of the root's child with the given file name, then down the indices given.
    TreePathT pathTo(const std::string& fileName, std::initializer_list<int> below = {})
    {
        // The path starts at the root and grows by one step per descend(): pathTo("Pads.svpb",
        // {1}) goes from the root to the bank and on to its second patch, as indices count from
        // zero.
        TreePathT path(library().getRoot());
        for (int i = 0; i < root().getChildCount(); ++i)
            if (root().getChild(i)->getPath().filename() == fileName) {
                path.descend(i);
                for (int index : below)
                    path.descend(index);
                return path;
            }
        // ADD_FAILURE() records the failure and goes on, where FAIL() would not compile in a
        // function that returns a value; hence the empty path behind it.
        ADD_FAILURE() << fileName << " is not in the root";
        return {};
    }

    // The cast is unchecked, so the path must end at a FileNode, as the path to a bank does.
    Patch::FileNode& bankAt(const TreePathT& path)
    {
        return *static_cast<Patch::FileNode*>(path.steps().back().pNode);
    }

    void load(const TreePathT& path) { library().activateForEditor(path); }

    float level(int part) { return engine().getPart(part)->getParams().outputLevel.getNormValue(); }
    // Changes the parameter of the playing part and leaves the file alone until a save. The value
    // is on the normalised scale that level() reads, where a file's "Output Level=0.3" comes back
    // as 0.3.
    void editLevel(int part, float value)
    {
        engine().getPart(part)->getParams().outputLevel.setNormalised(value, &s_edit);
    }

    // The synth's state as text, built from the live values. Tests compare it byte for byte with a
    // saved patch file, or with getText() of a patch read back from a bank, to see whether the
    // file holds what was playing.
    std::string liveText()
    {
        std::ostringstream os;
        state().writeState(os);
        return os.str();
    }

    ScriptedFileCommands commands;
    RecordingListener listener;

private:
    // Declared last and so destroyed first: the engine's patch state is given plain pointers to
    // commands and listener, which must outlive it.
    std::unique_ptr<Synth::Engine> _pEngine;
};

}  // namespace

TEST_F(LibraryEngineTest, SavePatchWritesTheLiveValuesToItsOwnFile)
{
    writeFile(folder / "Lead.svp", patchFile("Lead", 2));
    start();
    load(pathTo("Lead.svp"));
    // The second part starts at 0.2, so the 0.75 read at the end cannot be the value the file
    // began with.
    editLevel(1, 0.75f);
    EXPECT_TRUE(state().currentPatchNeedsSave());
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Lead *");

    ASSERT_TRUE(state().saveCurrentPatch());
    EXPECT_TRUE(commands.dialogs.empty()) << "a patch file is saved in place";
    EXPECT_EQ(readFile(folder / "Lead.svp"), liveText());
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Lead");
    EXPECT_FALSE(state().currentPatchNeedsSave());
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::Refresh, nullptr));

    // Loaded again from the file, the edited value is the stored one.
    state().setProgram(0, false);
    // Program 0, the init entry, has taken Lead's place in the synth by now, so level(1) reads
    // what this load brings in and not a value left over from the edit.
    load(pathTo("Lead.svp"));
    EXPECT_FLOAT_EQ(level(1), 0.75f);
}

TEST_F(LibraryEngineTest, AFailedSaveIsShownAndChangesNothing)
{
    writeFile(folder / "Lead.svp", patchFile("Lead", 1));
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A", "B"}));
    start();
    load(pathTo("Lead.svp"));
    editLevel(0, 0.75f);
    // Takes write permission from owner, group and others but leaves reading alone, which the
    // check of the contents below needs.
    fs::permissions(folder / "Lead.svp",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(state().saveCurrentPatch());
    ASSERT_EQ(commands.messages.size(), 1u);
    EXPECT_EQ(commands.messages[0], "\"Lead.svp\" could not be saved: the file is read-only.");
    EXPECT_EQ(commands.kinds[0], Patch::EditorFileCommands::Warning);
    EXPECT_EQ(readFile(folder / "Lead.svp"), patchFile("Lead", 1));
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Lead *");

    // A bank whose current patch has edits: the patch object and its edits stay when the save fails.
    load(pathTo("Pads.svpb", {0}));
    editLevel(0, 0.6f);
    // Kept because a bank save that works puts a new object in the current patch's place, whereas
    // this failed one must leave the same object there, edits included.
    Patch::PatchBase* pCurrent = state().getCurrentPatch();
    fs::permissions(folder / "Pads.svpb",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(state().saveCurrentBank());
    EXPECT_EQ(state().getCurrentPatch(), pCurrent);
    EXPECT_EQ(&bankAt(pathTo("Pads.svpb")).getPatch(0), pCurrent);
    EXPECT_EQ(pCurrent->getNameWithMarks(), "A *");
    EXPECT_TRUE(state().currentBankNeedsSave());
    EXPECT_EQ(readFile(folder / "Pads.svpb"), bankFile("Pads", {"A", "B"}));
    // Both files become writable again, so that the next refusal can only come from the patch
    // added below.
    for (const char* name : {"Lead.svp", "Pads.svpb"})
        fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add);

    // A patch of the bank that cannot be baked stops the save before anything is written.
    Patch::FileNode& bank = bankAt(pathTo("Pads.svpb"));
    // The text announces one part and ends before it. The edit marked on part 0 is then one that
    // cannot be baked, as there is no such part to put it into.
    bank.insertChildAt(1, std::make_unique<Patch::Patch>("Bad", "Patch=Bad\nVer=8\nParts=1\n", false));
    bank.getPatch(1).markEdited(0, 0.5f);
    commands.messages.clear();
    EXPECT_FALSE(state().saveCurrentBank());
    ASSERT_EQ(commands.messages.size(), 1u);
    // rfind() from position 0 is a test for a prefix: the message must begin with this sentence,
    // and what follows it is left open.
    EXPECT_EQ(commands.messages[0].rfind("Patch or Part is invalid/corrupt and can't be loaded:", 0), 0u);
    EXPECT_EQ(state().getCurrentPatch(), pCurrent);
    EXPECT_EQ(&bank.getPatch(0), pCurrent);
    EXPECT_EQ(pCurrent->getNameWithMarks(), "A *");
    // The current patch at index 0 is sound and comes before the bad one, yet nothing of it may
    // reach the file or replace its object: the bank is saved as a whole or not at all.
    EXPECT_EQ(readFile(folder / "Pads.svpb"), bankFile("Pads", {"A", "B"}));
}

// A patch file that went away since the scan, or that another program changed since it was read:
// the save is refused with a message that names the file, and nothing escapes the patch state.
TEST_F(LibraryEngineTest, SavingAPatchWhoseFileWentAwayOrChangedIsRefusedAndShown)
{
    writeFile(folder / "Gone.svp", patchFile("Gone", 1));
    writeFile(folder / "Lead.svp", patchFile("Lead", 1));
    start();
    // Never loaded: the scan read its name only, and the file went away before the rename could
    // read the rest.
    fs::remove(folder / "Gone.svp");
    state().renamePatch(*Patch::patchOfNode(pathTo("Gone.svp").lastNode()), "Renamed", {1, 0, 0, 0});
    // savePatch() answers the path it wrote, so an empty one is the refusal. The missing file must
    // not be made anew either.
    EXPECT_TRUE(state().savePatch(pathTo("Gone.svp")).empty());
    ASSERT_EQ(commands.messages.size(), 1u);
    EXPECT_NE(commands.messages[0].find("Gone.svp"), std::string::npos) << commands.messages[0];
    EXPECT_FALSE(fs::exists(folder / "Gone.svp"));

    load(pathTo("Lead.svp"));
    editLevel(0, 0.75f);
    // The other program's text has two parts instead of one, so the file differs in size as well
    // as in contents, however coarse the file times are.
    writeFile(folder / "Lead.svp", patchFile("Lead", 2));
    EXPECT_FALSE(state().saveCurrentPatch());
    ASSERT_EQ(commands.messages.size(), 2u);
    EXPECT_EQ(commands.messages[1],
              "\"Lead.svp\" could not be saved: it was changed on disk since it was read "
              "(by another program or another instance of the plug-in).");
    EXPECT_EQ(readFile(folder / "Lead.svp"), patchFile("Lead", 2));
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Lead *");
}

TEST_F(LibraryEngineTest, SavingAPatchOfABankAsksForANewFileAndLeavesTheBanksPatchAsItWas)
{
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A", "B"}));
    start();
    load(pathTo("Pads.svpb", {1}));
    editLevel(0, 0.3f);
    // Held across the save, because saving to a separate file makes that file's node current and
    // getCurrentPatch() no longer leads to the bank's patch.
    Patch::PatchBase* pInBank = state().getCurrentPatch();

    commands.answers.push_back(folder / "B.svp");
    ASSERT_TRUE(state().saveCurrentPatch());
    ASSERT_EQ(commands.dialogs.size(), 1u);
    EXPECT_EQ(commands.dialogs[0].folder, folder) << "the bank lies in the root; no patch folder is set";
    // The dialog is offered the plain name, although the patch is shown as "B *" at this moment.
    EXPECT_EQ(commands.dialogs[0].name, "B");
    EXPECT_EQ(commands.dialogs[0].extension, fs::path(".svp"));
    EXPECT_EQ(readFile(folder / "B.svp"), liveText());
    EXPECT_EQ(library().getCurrentPath().steps().back().pNode->getPath(), folder / "B.svp")
        << "the new file's node is current";
    EXPECT_EQ(pInBank->getNameWithMarks(), "B *") << "the bank's patch keeps its edits";
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, &root()));

    // Cancelling the dialog writes nothing.
    load(pathTo("Pads.svpb", {0}));
    // The one queued answer went to the save of B, so this dialog is cancelled.
    EXPECT_TRUE(state().savePatch(library().getCurrentPath()).empty());
    EXPECT_FALSE(fs::exists(folder / "A.svp"));
}

TEST_F(LibraryEngineTest, ACopySavedOverAnUnchangedFileBecomesThatFile)
{
    writeFile(folder / "Old.svp", patchFile("Old", 1));
    start();
    const int children = root().getChildCount();
    // The edit comes before the copy, which therefore takes 0.55 along as its own stored value: it
    // is marked new with a plus but not edited with a star.
    editLevel(0, 0.55f);
    state().copyToNewPatch();
    ASSERT_EQ(root().getChildCount(), children + 1);
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Init +");

    commands.answers.push_back(folder / "Old.svp");
    EXPECT_EQ(state().savePatch(library().getCurrentPath()), folder / "Old.svp");
    EXPECT_TRUE(commands.messages.empty()) << "an unchanged file is overwritten without asking";
    // The copy adds one child to the root and the save takes it away again, because Old.svp
    // already has a node: that node becomes the current patch and the copy's own leaves.
    EXPECT_EQ(root().getChildCount(), children) << "the copy has become the file";
    EXPECT_EQ(state().getCurrentPatch(), Patch::patchOfNode(pathTo("Old.svp").lastNode()));
    EXPECT_EQ(readFile(folder / "Old.svp"), liveText());
    EXPECT_FLOAT_EQ(level(0), 0.55f);
}

TEST_F(LibraryEngineTest, ACopySavedToANewFileTakesItsPlaceAmongTheFiles)
{
    writeFile(folder / "Zed.svp", patchFile("Zed", 1));
    start();
    editLevel(0, 0.35f);
    state().copyToNewPatch();
    Patch::PatchBase* pCopy = state().getCurrentPatch();

    commands.answers.push_back(folder / "Alpha.svp");
    EXPECT_EQ(state().savePatch(library().getCurrentPath()), folder / "Alpha.svp");
    EXPECT_EQ(readFile(folder / "Alpha.svp"), liveText());
    // Alpha.svp had no node before, so the copy's node stays and is given the path. Saving over a
    // file the library knows makes that file's node current instead, as with Old.svp in the test
    // above.
    EXPECT_EQ(state().getCurrentPatch(), pCopy) << "the copy itself is now the file";
    EXPECT_EQ(pCopy->getPath(), folder / "Alpha.svp");
    EXPECT_EQ(pCopy->getNameWithMarks(), "Init") << "saved, and new no more";
    EXPECT_EQ(library().getCurrentPath().lastNode(), pCopy);
    // The index in the first step is the place among the root's children. Alpha.svp must stand
    // before Zed.svp although it came later.
    EXPECT_LT(pathTo("Alpha.svp").steps()[0].index, pathTo("Zed.svp").steps()[0].index);
}

TEST_F(LibraryEngineTest, OverwritingALoadedPatchWithEditsAsksFirst)
{
    writeFile(folder / "Old.svp", patchFile("Old", 1));
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A"}));
    start();
    Patch::PatchBase* pOld = Patch::patchOfNode(pathTo("Old.svp").lastNode());
    load(pathTo("Old.svp"));
    // A rename counts as an edit. Old is not current once the bank's patch is loaded, but its
    // unsaved name would still be lost by an overwrite, and that is what the question is about.
    state().renamePatch(*pOld, "Renamed", {1, 0, 0, 0});
    load(pathTo("Pads.svpb", {0}));
    editLevel(0, 0.2f);

    commands.answers.push_back(folder / "Old.svp");
    commands.answer = Patch::EditorFileCommands::Cancel;
    // The dialog names Old.svp but the question is cancelled, so neither the file nor Old's
    // pending name may change. The second round below gives the same path and answers OK, which
    // gives the pending name up.
    EXPECT_FALSE(state().saveCurrentPatch());
    ASSERT_EQ(commands.messages.size(), 1u);
    EXPECT_EQ(commands.messages[0],
              "This patch is loaded and has edits which will be lost if you overwrite it.\n\n"
              "Are you sure you want to overwrite it?");
    EXPECT_EQ(commands.kinds[0], Patch::EditorFileCommands::OkCancel);
    EXPECT_EQ(readFile(folder / "Old.svp"), patchFile("Old", 1));
    EXPECT_EQ(pOld->getNameWithMarks(), "Renamed *");

    commands.answers.push_back(folder / "Old.svp");
    commands.answer = Patch::EditorFileCommands::Ok;
    ASSERT_TRUE(state().saveCurrentPatch());
    EXPECT_EQ(readFile(folder / "Old.svp"), liveText());
    // Old's object is kept and takes over the saved patch, so the pointer from before the
    // overwrite still leads to the file's patch.
    EXPECT_EQ(state().getCurrentPatch(), pOld) << "the file's node is loaded";
    EXPECT_EQ(pathTo("Pads.svpb").lastNode()->getChildCount(), 1) << "a bank's patch stays in its bank";
}

TEST_F(LibraryEngineTest, ANewBankIsSavedWhereTheUserSaysAndTakesItsPlace)
{
    writeFile(folder / "Zeta.svpb", bankFile("Zeta", {"Z"}));
    start();
    TreePathT path(library().getRoot());
    // Takes the path by reference and extends it from the root to the new bank, so the same
    // variable serves the saves below.
    state().newBank(path);
    ASSERT_EQ(path.size(), 2);
    Patch::FileNode& bank = bankAt(path);
    EXPECT_EQ(bank.getDisplayName(0, false), "New bank");
    EXPECT_EQ(bank.getStatusMarks(), " +");

    // The dialog is shown for the empty bank too and uses up this answer, as the count of two
    // dialogs below proves. Were it left in the queue, the next save would be told Empty.svpb
    // instead of Alpha.svpb.
    commands.answers.push_back(folder / "Empty.svpb");
    EXPECT_TRUE(state().saveBank(path).empty()) << "a bank of no patches is a file its reader refuses";
    EXPECT_FALSE(fs::exists(folder / "Empty.svpb"));

    TreePathT initEntry(library().getRoot());
    initEntry.descend(0);
    // The 2 is not a count of patches, as a single one is inserted here; the drop test gets the
    // same answer for two.
    EXPECT_EQ(state().insertPatches({initEntry.lastNode()}, bank, 0, false), 2);
    commands.answers.push_back(folder / "Alpha.svpb");
    EXPECT_EQ(state().saveBank(path), folder / "Alpha.svpb");
    ASSERT_EQ(commands.dialogs.size(), 2u);
    EXPECT_EQ(commands.dialogs[1].folder, folder);
    EXPECT_EQ(commands.dialogs[1].name, "New bank");
    EXPECT_EQ(commands.dialogs[1].extension, fs::path(".svpb"));
    EXPECT_EQ(bank.getStatusMarks(), "");
    EXPECT_EQ(pathTo("Alpha.svpb").lastNode(), &bank);
    EXPECT_LT(pathTo("Alpha.svpb").steps()[0].index, pathTo("Zeta.svpb").steps()[0].index)
        << "sorted among the files by its file name";
    // A Bank built straight from the file shows what was written, independent of the node the
    // library holds.
    Patch::Bank reread(folder / "Alpha.svpb", false);
    ASSERT_EQ(reread.getChildCount(), 1);
    EXPECT_EQ(reread.getPatch(0).getName(), "Init");
}

TEST_F(LibraryEngineTest, SavingABankBakesTheCurrentPatchWithTheLiveValuesAndKeepsItCurrent)
{
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A", "B"}));
    start();
    load(pathTo("Pads.svpb", {1}));
    editLevel(0, 0.9f);
    Patch::PatchBase* pBefore = state().getCurrentPatch();
    EXPECT_TRUE(state().currentBankNeedsSave());

    ASSERT_TRUE(state().saveCurrentBank());
    // The save bakes the live values into a new object at the same index, so the current patch has
    // to be fetched again; the old pointer is compared by address and not followed.
    Patch::PatchBase* pAfter = state().getCurrentPatch();
    EXPECT_NE(pAfter, pBefore) << "a fresh patch from the live synth";
    EXPECT_TRUE(pAfter->isCurrent());
    EXPECT_EQ(&bankAt(pathTo("Pads.svpb")).getPatch(1), pAfter);
    EXPECT_EQ(pAfter->getNameWithMarks(), "B");
    EXPECT_FALSE(state().currentBankNeedsSave());
    EXPECT_EQ(library().getCurrentPath().lastNode(), pAfter);

    Patch::Bank reread(folder / "Pads.svpb", false);
    ASSERT_EQ(reread.getChildCount(), 2);
    EXPECT_EQ(reread.getPatch(1).getText(), liveText());
}

TEST_F(LibraryEngineTest, DroppingAndDeletingPatchesAndParts)
{
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A", "B", "C"}));
    writeFile(folder / "Three.svp", patchFile("Three", 3));
    start();
    Patch::FileNode& bank = bankAt(pathTo("Pads.svpb"));
    const int programs = library().programCount();

    // Two patches dropped at index 1 of three.
    TreePathT three = pathTo("Three.svp");
    // A source may be a whole patch file or a patch of the very bank that receives it. Both are
    // copied: C stays at the end and appears again behind Three.
    std::vector<Patch::LibraryNode*> drop = {three.lastNode(), bank.getChild(2)};
    EXPECT_EQ(state().insertPatches(drop, bank, 1, false), 2);
    std::string order;
    for (int i = 0; i < bank.getChildCount(); ++i)
        order += bank.getPatch(i).getName() + " ";
    EXPECT_EQ(order, "A Three C B C ");
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, &bank));
    EXPECT_EQ(library().programCount(), programs + 2) << "the folder counts follow the bank";
    // Beyond the end appends, even in replace mode.
    EXPECT_EQ(state().insertPatches({bank.getChild(0)}, bank, 99, true), 2);
    EXPECT_EQ(bank.getChildCount(), 6);
    // The indices refer to the list before the deletion: in A Three C B C A, 0 and 5 are the two
    // As, which leaves Three C B C. Those are four patches where the bank began with three, hence
    // programs + 1.
    EXPECT_EQ(state().deletePatches(bank, {0, 5}), 2);
    EXPECT_EQ(bank.getPatch(0).getName(), "Three");
    EXPECT_EQ(library().programCount(), programs + 1);

    // The parts of the current patch: the engine follows every change.
    load(three);
    ASSERT_EQ(engine().getPartCount(), 3);
    Patch::PatchBase& patch = *state().getCurrentPatch();
    // The parts start at 0.1, 0.2 and 0.3; moving index 2 to index 0 makes them 0.3, 0.1, 0.2.
    // Deleting index 2 afterwards takes the 0.2 part away.
    state().moveParts(patch, 0, {2});
    EXPECT_FLOAT_EQ(level(0), 0.3f) << "the moved part plays first";
    EXPECT_EQ(state().deleteParts(patch, {2}), 2);
    EXPECT_EQ(engine().getPartCount(), 2);
    // Asked to delete both remaining parts, the call removes one and answers 1 instead of 2, so a
    // caller can tell that not all of the request was carried out.
    EXPECT_EQ(state().deleteParts(patch, {0, 1}), 1) << "a patch keeps one part";
    EXPECT_EQ(engine().getPartCount(), 1);
    // The bank reads Three C B C by now, so index 1 is a C, and its only part joins the patch.
    EXPECT_EQ(state().insertParts({bank.getPatch(1).getChild(0)}, patch, 0, false), 2);
    EXPECT_EQ(engine().getPartCount(), 2);
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, &patch));
}

TEST_F(LibraryEngineTest, AScanRecountingWhileABankIsEditedKeepsTheProgramCount)
{
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A", "B", "C"}));
    start();
    Patch::FileNode& bank = bankAt(pathTo("Pads.svpb"));
    const int programs = library().programCount();

    // The background scan's last step recounts the folders under the tree mutex; an edit between
    // changing the bank and passing its count up must not be counted twice. (The thread runs that
    // step alone: a whole second scan beside the library's own worker is nothing the library does.)
    std::atomic<bool> bDone{false};
    // The mutex is taken and freed on each pass, which gives the edits their turns. No ASSERT may
    // be put between here and join(): it would leave the test with the thread still joinable, and
    // that terminates the program.
    std::thread scan([&] {
        while (!bDone.load()) {
            std::lock_guard<std::mutex> tree(library().getTreeMutex());
            root().recount();
        }
    });
    int wrongCounts = 0;
    // Each round turns A B C into A A B C and back, so the count goes from 4 to 5 to 4 with the
    // init entry included. Counted twice, a recount would already see 5 and the edit would add its
    // own one to make 6. Mismatches are added up to give one failure at the end instead of up to a
    // thousand.
    for (int i = 0; i < 500; ++i) {
        state().insertPatches({bank.getChild(0)}, bank, 1, false);
        wrongCounts += library().programCount() != programs + 1;
        state().deletePatches(bank, {1});
        wrongCounts += library().programCount() != programs;
    }
    bDone.store(true);
    scan.join();
    EXPECT_EQ(wrongCounts, 0);
    EXPECT_EQ(bank.getChildCount(), 3);
    EXPECT_EQ(library().programCount(), programs);
}

TEST_F(LibraryEngineTest, RemovingTheCurrentPatchsFolderLoadsTheInitPatch)
{
    writeFile(folder / "Sub" / "Deep.svp", patchFile("Deep", 2));
    start();
    TreePathT sub(library().getRoot());
    // Relies on the root having a single folder: with two, the second descend() would start from
    // inside the first. The size asserted below also catches a root without one.
    for (int i = 0; i < root().getChildCount(); ++i)
        if (root().getChild(i)->getKind() == Patch::LibraryNode::Folder)
            sub.descend(i);
    ASSERT_EQ(sub.size(), 2);
    TreePathT deep = sub;
    deep.descend(0);
    load(deep);
    ASSERT_EQ(engine().getPartCount(), 2);

    // Removes the parent of the current patch, not the patch itself. The init patch has to step
    // in, which takes the engine from two parts to one.
    state().removeNode(sub);
    EXPECT_EQ(state().getCurrentPatch(), &state().getInitPatch());
    EXPECT_EQ(engine().getPartCount(), 1);
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, &root()));
    EXPECT_TRUE(fs::exists(folder / "Sub" / "Deep.svp")) << "the library forgets it; the file stays";
}

TEST_F(LibraryEngineTest, OpeningFilesByTheirType)
{
    // A sibling of the library root, so the scan does not find these files. It is named after the
    // test's own folder to keep it apart from others, and is removed at the end of the test
    // because it lies outside that folder.
    const fs::path elsewhere = folder.parent_path() / (folder.filename().string() + "-elsewhere");
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "Far.svp", patchFile("Far", 2));
    writeFile(elsewhere / "Bank.svpb", bankFile("Far bank", {"First", "Second"}));
    writeFile(elsewhere / "Broken.svp", "Patch\nnot a patch\n");
    writeFile(elsewhere / "Notes.txt", "Patch=Notes\n");
    writeFile(folder / "Here.svp", patchFile("Here", 1));
    start();

    // The answer is 0 for a file that is now loaded, 1 for one the library already has and 2 for
    // one it cannot use; openFileMessage() gives the texts for 1 and 2.
    EXPECT_EQ(state().openFile(elsewhere / "Far.svp", true), 0);
    EXPECT_EQ(state().getCurrentPatch()->getName(), "Far");
    EXPECT_EQ(engine().getPartCount(), 2);
    EXPECT_EQ(library().getCurrentPath().size(), 2) << "a file from elsewhere joins the root";
    EXPECT_EQ(state().openFile(elsewhere / "Far.svp", true), 1);
    EXPECT_EQ(state().openFile(folder / "Here.svp", true), 1) << "wherever the scan put it";
    // Same file name, other folder: files are told apart by their whole path, so this one is
    // loaded the first time and recognised the second.
    writeFile(elsewhere / "Here.svp", patchFile("Here too", 1));
    EXPECT_EQ(state().openFile(elsewhere / "Here.svp", true), 0) << "a file named like one of the root";
    EXPECT_EQ(state().getCurrentPatch()->getName(), "Here too");
    EXPECT_EQ(state().openFile(elsewhere / "Here.svp", true), 1);
    EXPECT_EQ(state().openFile(elsewhere / "Bank.svpb", true), 0);
    EXPECT_EQ(state().getCurrentPatch()->getName(), "First") << "a bank loads its first patch";
    {
        // The block ends the capture right after this one failure.
        LibraryTest::LogCapture log;
        EXPECT_EQ(state().openFile(elsewhere / "Broken.svp", true), 2);
        EXPECT_NE(log.text().find("Patch or Part is invalid/corrupt and can't be loaded:\tBroken.svp"),
                  std::string::npos)
            << log.text();
    }
    const int children = root().getChildCount();
    EXPECT_EQ(state().openFile(elsewhere / "Notes.txt", true), 2);
    EXPECT_EQ(root().getChildCount(), children);

    // System Exclusive files, in any case of their extension, are read by the dump they hold.
    const SysExTestData::Bytes voice =
        SysExTestData::singleFile6Op(SysExTestData::plainVoice6Op("SOLO VOICE"));
    writeFile(elsewhere / "Voice.SyX",
              std::string_view(reinterpret_cast<const char*>(voice.data()), voice.size()));
    writeFile(elsewhere / "Other.syx", "\xF0\x43\x00 no dump");
    EXPECT_EQ(state().openFile(elsewhere / "Voice.SyX", true), 0);
    EXPECT_EQ(state().getCurrentPatch()->getName(), "SOLO VOICE");
    EXPECT_EQ(state().openFile(elsewhere / "Other.syx", true), 2);
    EXPECT_EQ(std::string(Patch::openFileMessage(1)), "That file's already loaded.");
    EXPECT_EQ(std::string(Patch::openFileMessage(2)), "File has incompatible format or is corrupted.");
    // With an error_code, remove_all() reports a failure instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    fs::remove_all(elsewhere, ec);
}

TEST_F(LibraryEngineTest, RenamesAndThePatchFolderChange)
{
    start();
    editLevel(0, 0.4f);
    state().copyToNewPatch();
    // Copies the first copy, so the root now holds two new patches named Init, and the rename
    // below has to move the second one ahead of the first.
    state().copyToNewPatch();
    TreePathT second = library().getCurrentPath();
    Patch::PatchBase* pSecond = state().getCurrentPatch();
    state().renamePatch(*pSecond, "Aardvark", {1, 0, 0, 0});
    EXPECT_EQ(pSecond->getNameWithMarks(), "Aardvark +*");
    EXPECT_EQ(root().getChild(1), pSecond) << "a patch without a file takes its place by its new name";
    // A part's name is cut to 24 characters: of the 30 given here the last 6 are dropped.
    state().renamePart(*pSecond, 0, std::string(30, 'p'));
    EXPECT_EQ(pSecond->getPart(0).getName(), std::string(24, 'p'));

    // "Reset" tells the lists, unless the editor refreshes itself (quiet).
    listener.clear();
    state().revert(true, true, false);
    EXPECT_TRUE(listener.sawNothing());
    state().revert(false, false, false);
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::Refresh, nullptr));
    EXPECT_EQ(pSecond->getNameWithMarks(), "Init +") << "the whole patch, its name included";

    // The answer compares the folder set with the one last scanned: 0 is no change, 1 a first
    // folder, 2 none before or now, 3 one that contains the scanned folder and 4 one inside it.
    // Setting a folder does not move the point of comparison but a rescan does, so the answer goes
    // from 1 to 0 once the rescan has been waited for.
    EXPECT_EQ(state().getPatchFolderChange(), 2) << "no folder before and none now";
    state().setPatchFolder(folder);
    EXPECT_EQ(state().getPatchFolderChange(), 1);
    state().rescanPatchFolder(1).wait();
    EXPECT_EQ(state().getPatchFolderChange(), 0);
    state().setPatchFolder(folder / "inner");
    EXPECT_EQ(state().getPatchFolderChange(), 4);
    state().setPatchFolder(folder.parent_path());
    EXPECT_EQ(state().getPatchFolderChange(), 3);
}

TEST_F(LibraryEngineTest, TheListsHearOfFirstEditsPartsAndInitPatchRebuilds)
{
    start();
    // The init patch's entry in the root. When the init patch is rebuilt, the event names this
    // node.
    Patch::LibraryNode* pEntry = root().getChild(0);
    listener.clear();
    editLevel(0, 0.3f);
    state().getCurrentProgramName();
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::Refresh, nullptr)) << "the first edit marks the patch";

    listener.clear();
    // The init patch has one part, so the new one lands at index 1, the index removed below. Both
    // changes go straight to the engine's slots and not through the patch state, yet the lists
    // must hear of them.
    engine().getPartSlots().addPartAt(engine().getPartCount());
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, state().getCurrentPatch()))
        << "a part added";
    listener.clear();
    engine().getPartSlots().removePartAt(1, nullptr);
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, state().getCurrentPatch()))
        << "a part removed";

    listener.clear();
    state().getSettings().getInitPartsParam().setValue(2, &s_edit);
    EXPECT_EQ(state().getInitPatch().getPartCount(), 2);
    EXPECT_TRUE(listener.saw(Patch::LibraryListener::FolderChanged, pEntry)) << "the init patch rebuilt";
}

// Patches without files are ordered by name, so every change of a name puts the patch in its new
// place, where a look-up by its key finds it.
TEST_F(LibraryEngineTest, AHostRenameOrAWholePatchRevertKeepsTheFolderSorted)
{
    start();
    // The second round copies B, so the patch renamed to C still has B as its stored name; the
    // revert below brings that name back.
    for (const char* name : {"B", "C"}) {
        state().copyToNewPatch();
        state().renamePatch(*state().getCurrentPatch(), name, {1, 0, 0, 0});
    }
    const auto names = [&] {
        std::vector<std::string> all;
        // Starts at 1 to leave out the init entry. Each child is also looked up by its own key,
        // which has to lead back to the same index.
        for (int i = 1; i < root().getChildCount(); ++i) {
            all.push_back(root().getChild(i)->getDisplayName(0, false));
            EXPECT_EQ(root().findChild(*root().getChild(i)), i) << all.back();
        }
        return all;
    };
    // The current patch C becomes A and moves ahead of B, so the names go from B, C to A, B and
    // the current program from 2 to 1.
    state().setProgramName("A", false);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"})) << "the host's rename";
    EXPECT_EQ(state().getCurrentProgram(false), 1);

    state().revert(false, false, false);
    // Back to its stored name, that of the patch it was copied from: after it, as it is newer.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "B"})) << "the revert of the whole patch";
    EXPECT_EQ(state().getCurrentProgram(false), 2);
}

// Save dialogs and message boxes run with the patch state free: the host calls it from another
// thread meanwhile (a modal box runs a message loop while the host goes on).
TEST_F(LibraryEngineTest, NoDialogOrMessageBoxHoldsThePatchState)
{
    class HostCallingCommands final : public Patch::EditorFileCommands
    {
    public:
        explicit HostCallingCommands(PatchStateManager& state) : _state(state) {}
        void openFileDialog() override {}
        fs::path saveFileDialog(const fs::path&, const std::string&, const fs::path&) override
        {
            ++shown;
            // Once a call has failed to return, bFree stays false and no further one is made,
            // which spares another wait of ten seconds per dialog.
            bFree = bFree && hostCallEnds();
            return answer;
        }
        int messageBox(const std::string&, int) override
        {
            ++shown;
            bFree = bFree && hostCallEnds();
            return Ok;
        }
        fs::path answer;
        int shown = 0;
        bool bFree = true;

    private:
        // A call that cannot end yet is kept, to end once the patch state is free.
        bool hostCallEnds()
        {
            // The call needs a thread of its own, as the host has. The future is stored because
            // the destructor of one made by std::async waits for its call: as a local it would
            // block inside the dialog, for good if the patch state were held there.
            _calls.push_back(std::async(std::launch::async, [this] { return _state.getProgramCount(); }));
            return _calls.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        }
        PatchStateManager& _state;
        std::vector<std::future<int>> _calls;
    };
    writeFile(folder / "Old.svp", patchFile("Old", 1));
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"A"}));
    start();
    HostCallingCommands asking(state());
    state().setFileCommands(&asking);
    Patch::PatchBase* pOld = Patch::patchOfNode(pathTo("Old.svp").lastNode());
    load(pathTo("Old.svp"));
    state().renamePatch(*pOld, "Renamed", {1, 0, 0, 0});
    load(pathTo("Pads.svpb", {0}));
    editLevel(0, 0.2f);
    asking.answer = folder / "Old.svp";
    EXPECT_TRUE(state().saveCurrentPatch());
    EXPECT_EQ(asking.shown, 2) << "the save dialog and the question before a loaded patch is overwritten";

    // A save that fails is shown once the patch state is free again.
    TreePathT atRoot(library().getRoot());
    state().newBank(atRoot);
    asking.answer = folder / "missing" / "New.svpb";
    EXPECT_TRUE(state().saveBank(atRoot).empty());
    EXPECT_EQ(asking.shown, 4) << "its dialog and its failure";
    EXPECT_TRUE(asking.bFree);
    // The patch state was given a plain pointer, and asking ends with the test's body, before
    // TearDown() takes the engine down.
    state().setFileCommands(&commands);
}

// Another process saves the same bank: this save waits for its lock without the patch state, so
// the host's calls meanwhile return at once; then it writes the bank, or, when the other save
// wrote it meanwhile, is refused as changed on disk, shown once the lock is free for other saves.
TEST_F(LibraryEngineTest, ASaveWaitingForAnotherProcesssSaveHoldsNoHostCall)
{
    class LockProbingCommands final : public Patch::EditorFileCommands
    {
    public:
        explicit LockProbingCommands(fs::path bank) : _bank(std::move(bank)) {}
        void openFileDialog() override {}
        fs::path saveFileDialog(const fs::path&, const std::string&, const fs::path&) override { return {}; }
        int messageBox(const std::string& text, int) override
        {
            messages.push_back(text);
            // Another process's save of the bank, while the box is up.
            auto other = std::async(std::launch::async, [this] { return Patch::SaveLock(_bank).isHeld(); });
            // Turns false when the attempt takes longer than five seconds or ends without the
            // lock, and then stays false for later boxes.
            bLockFree = bLockFree && other.wait_for(std::chrono::seconds(5)) == std::future_status::ready &&
                        other.get();
            return Ok;
        }
        std::vector<std::string> messages;
        bool bLockFree = true;

    private:
        fs::path _bank;
    };
    const fs::path bankPath = folder / "Pads.svpb";
    writeFile(bankPath, bankFile("Pads", {"A", "B"}));
    start();
    LockProbingCommands probing(bankPath);
    state().setFileCommands(&probing);
    load(pathTo("Pads.svpb", {1}));

    // The other process stands in on this thread: the lock is the system's, between open files.
    const auto saveWhileHeld = [&](const std::function<void()>& whileHeld) {
        // Taken before the save starts, or the save could get through without waiting. The
        // optional lets reset() give the lock up in the middle of the function.
        std::optional<Patch::SaveLock> other(std::in_place, bankPath);
        EXPECT_TRUE(other->isHeld());
        std::promise<void> waits;
        std::atomic<bool> bWaitEnded{false};
        // The watch is told false when the save has to wait and true once the wait has ended. A
        // promise can be set just once, so bTold lets the first false through and drops later
        // ones.
        state().setSaveLockWatch([&, bTold = false](bool bWaited) mutable {
            if (bWaited)
                bWaitEnded = true;
            else if (!std::exchange(bTold, true))
                waits.set_value();
        });
        auto saving = std::async(std::launch::async, [&] { return state().saveCurrentBank(); });
        EXPECT_EQ(waits.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the save never waited for the lock";
        // The host's calls on this thread: a save waiting for the lock while holding the patch
        // state would let them through only once its wait gave up.
        state().getCurrentProgramName();
        state().getProgramNameIndexed(0, false);
        liveText();
        state().getCurrentProgram(false);
        EXPECT_FALSE(bWaitEnded) << "a host call waited for the save's lock";
        // A wait of zero only looks: a timeout means the save has not finished yet.
        EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
            << "saved while another process held the lock";
        // The other process's write has to come before the lock is let go; after that the save
        // could go first and would find the file unchanged.
        whileHeld();
        other.reset();
        const bool bSaved = saving.get();
        // The watch refers to locals of this lambda, so it is taken out after the save has ended
        // and before they go.
        state().setSaveLockWatch({});
        return bSaved;
    };

    // In the first round nothing changes on disk while the lock is held, so the save goes through
    // once it is free. In the second a bank with a third patch C is written meanwhile, and this
    // save must leave it alone.
    editLevel(0, 0.9f);
    EXPECT_TRUE(saveWhileHeld([] {})) << ::testing::PrintToString(probing.messages);
    EXPECT_EQ(Patch::Bank(bankPath, false).getPatch(1).getText(), liveText());

    editLevel(0, 0.3f);
    const std::string othersBank = bankFile("Pads", {"A", "B", "C"});
    EXPECT_FALSE(saveWhileHeld([&] { ASSERT_TRUE(Patch::replaceFileSafely(bankPath, othersBank)); }));
    EXPECT_EQ(readFile(bankPath), othersBank) << "the other process's save stays";
    ASSERT_EQ(probing.messages.size(), 1u);
    EXPECT_NE(probing.messages[0].find("\"Pads.svpb\" could not be saved: it was changed on disk"),
              std::string::npos)
        << probing.messages[0];
    EXPECT_TRUE(probing.bLockFree) << "the message was shown while the save held the lock";
    state().setFileCommands(&commands);
}

// A bank's file is written without the patch state: the host's calls while the disk is slow
// return at once, and what the host changes meanwhile is not counted as saved.
namespace {

// The system's writer, held once a write has begun until the test lets it go (or ten seconds
// passed: then the host's calls were held up by the write, and the test fails).
class HeldWriter final : public Patch::FileWriter
{
public:
    Patch::FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        // A promise can be set just once, so one HeldWriter serves a single write and a second
        // would throw here; saveWhileWriting() makes a new one for each save.
        began.set_value();
        // False when the ten seconds run out. The write goes ahead all the same, so that a host
        // call stuck behind it can return and the test fails instead of hanging.
        bLetGo = letGo.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return Patch::FileWriter::system().writeNewFile(path, bytes);
    }
    std::promise<void> began;
    std::promise<void> letGo;
    std::atomic<bool> bLetGo{false};
};

// Runs `save` on a thread of its own with the disk held, making the host's calls meanwhile on this
// thread; answers what the save answered.
bool saveWhileWriting(PatchStateManager& state, const std::function<bool()>& save,
                      const std::function<void()>& hostCalls)
{
    HeldWriter writer;
    // Set before the save's thread starts and exchanged for the system's writer after
    // saving.get(): until then the save may still be using this local object.
    state.setFileWriter(writer);
    auto saving = std::async(std::launch::async, save);
    const bool bBegan = writer.began.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(bBegan) << "the save wrote nothing";
    // Without a write there is nothing to hold, so the host's calls are left out. letGo is set in
    // either case, or a write that began late would sit out its ten seconds.
    if (bBegan)
        hostCalls();
    writer.letGo.set_value();
    const bool bSaved = saving.get();
    // Had a host call waited for the write, the writer would have given up after ten seconds, the
    // call would have returned and letGo come too late, leaving bLetGo false.
    EXPECT_TRUE(writer.bLetGo) << "a host call waited for the write";
    state.setFileWriter(Patch::FileWriter::system());
    return bSaved;
}

}  // namespace

TEST_F(LibraryEngineTest, TheHostsCallsNeverWaitForABanksWrite)
{
    const fs::path bankPath = folder / "Pads.svpb";
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i)
        names.push_back("P" + std::to_string(i));
    writeFile(bankPath, bankFile("Pads", names));
    start();
    load(pathTo("Pads.svpb", {1}));
    Patch::FileNode& bank = bankAt(pathTo("Pads.svpb"));
    const auto saveBank = [&] { return state().saveCurrentBank(); };

    editLevel(0, 0.9f);
    std::string chunk;
    EXPECT_TRUE(saveWhileWriting(state(), saveBank, [&] {
        chunk = liveText();
        // Program 0 is the init entry and 1 is P0, so P1, at index 1 of the bank, is program 2.
        EXPECT_EQ(state().getCurrentProgram(false), 2);
        EXPECT_EQ(state().getProgramNameIndexed(2, false), "P1 *") << "saved before the file holds it";
    }));
    EXPECT_EQ(Patch::Bank(bankPath, false).getPatch(1).getText(), chunk);
    EXPECT_FALSE(bank.hasUnsavedChanges());
    EXPECT_EQ(state().getCurrentProgramName(), "P1");

    // The host renames the program and edits it while the file is written: the file holds what
    // was there when the save began, and the bank keeps the rest for its next save, which its own
    // last write does not refuse.
    editLevel(0, 0.4f);
    const std::string before = liveText();
    // The file gets 0.4 and the old name while the synth goes on to 0.6 and Renamed. Marking the
    // bank as saved when the write ends would lose track of both changes, so it has to stay
    // unsaved until the plain save below.
    EXPECT_TRUE(saveWhileWriting(state(), saveBank, [&] {
        state().setProgramName("Renamed", false);
        editLevel(0, 0.6f);
        state().getCurrentProgramName();
    }));
    EXPECT_EQ(Patch::Bank(bankPath, false).getPatch(1).getText(), before);
    EXPECT_TRUE(bank.hasUnsavedChanges());
    EXPECT_TRUE(state().saveCurrentBank());
    Patch::Bank again(bankPath, false);
    EXPECT_EQ(again.getPatch(1).getName(), "Renamed");
    EXPECT_EQ(again.getPatch(1).getText(), liveText());
    EXPECT_FALSE(bank.hasUnsavedChanges());
}

TEST_F(LibraryEngineTest, TheHostsCallsNeverWaitForAPatchsWrite)
{
    const fs::path leadPath = folder / "Lead.svp";
    writeFile(leadPath, patchFile("Lead", 2));
    start();
    load(pathTo("Lead.svp"));
    const auto savePatch = [&] { return state().saveCurrentPatch(); };

    editLevel(1, 0.75f);
    std::string chunk;
    EXPECT_TRUE(saveWhileWriting(state(), savePatch, [&] {
        chunk = liveText();
        EXPECT_EQ(state().getCurrentProgramName(), "Lead *") << "saved before the file holds it";
    }));
    EXPECT_EQ(readFile(leadPath), chunk);
    EXPECT_FALSE(state().currentPatchNeedsSave());

    // An edit while the file is written: the file holds the values the save began with, and the
    // patch stays changed for its next save, which its own last write does not refuse.
    editLevel(1, 0.25f);
    // Different levels tell the states apart: 0.75 from the first save, 0.25 in the file of the
    // second, and 0.5 in the synth until the third save writes it.
    const std::string before = liveText();
    EXPECT_TRUE(saveWhileWriting(state(), savePatch, [&] {
        editLevel(1, 0.5f);
        state().getCurrentProgramName();
    }));
    EXPECT_EQ(readFile(leadPath), before);
    EXPECT_TRUE(state().currentPatchNeedsSave());
    EXPECT_EQ(state().getCurrentPatch()->getNameWithMarks(), "Lead *");
    EXPECT_TRUE(state().saveCurrentPatch());
    EXPECT_EQ(readFile(leadPath), liveText());
    EXPECT_FALSE(state().currentPatchNeedsSave());

    // A patch saved to a file of its own for the first time.
    state().copyToNewPatch();
    // Queued before the save's thread starts, as that thread takes it from the queue without a
    // lock.
    commands.answers.push_back(folder / "Copy.svp");
    EXPECT_TRUE(saveWhileWriting(state(), savePatch, [&] { state().getCurrentProgramName(); }));
    EXPECT_EQ(readFile(folder / "Copy.svp"), liveText());
    EXPECT_EQ(state().getCurrentPatch()->getPath(), folder / "Copy.svp");
    EXPECT_FALSE(state().currentPatchNeedsSave());
}

// The editor's calls with a path whose node has left the library report it and change nothing.
TEST_F(LibraryEngineTest, TheEditorsCallsWithAPathThatLeftReportIt)
{
    writeFile(folder / "Sub" / "a.svp", patchFile("A", 1));
    writeFile(folder / "Pads.svpb", bankFile("Pads", {"P"}));
    start();
    // Both paths are taken while their nodes are in the library and used again after they left.
    // Removing Sub and the bank brings the count from 3, the init entry with A and P, down to 1.
    const TreePathT sub = pathTo("Sub");
    const TreePathT pads = pathTo("Pads.svpb");
    state().removeNode(sub);
    state().removeNode(pads);
    ASSERT_EQ(library().programCount(), 1);
    // Starts after the two valid removals, so a report found in it comes from the three calls
    // below; the check at the end needs one among them.
    LibraryTest::LogCapture log;
    EXPECT_NO_THROW(state().removeNode(sub));
    EXPECT_NO_THROW(state().saveBank(pads));
    EXPECT_NO_THROW(library().activateForEditor(pads));
    EXPECT_EQ(library().programCount(), 1);
    EXPECT_NE(log.text().find("catastrophic failure"), std::string::npos) << log.text();
}
