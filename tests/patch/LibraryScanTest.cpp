/*
 * Lays out folders of banks, patches and files to be ignored, has a PatchLibrary scan them on its
 * worker, and checks the tree, the program numbers, the notifications and the log that result. The
 * library asks its owner to load what is selected, and the owner here records the names and can
 * refuse one. Because scanning is asynchronous, the tests wait on the handles the library returns
 * before they look at the tree. Later tests change the scanned tree by a failing load, a host
 * chunk or a removed folder, and the last destroys a library without waiting.
 */
#include "patch/Bank.h"
#include "patch/InitPatch.h"
#include "patch/Patch.h"
#include "patch/PatchException.h"
#include "patch/PatchLibrary.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using LibraryTest::bankBytes;
using LibraryTest::CerrCapture;
using LibraryTest::patchText;
using LibraryTest::writeFile;
using Patch::LibraryNode;
using Patch::TreePathT;

namespace {

// An owner that records what it was asked to load; a patch named "bad" does not load.
class RecordingOwner : public Patch::LibraryOwner, public Patch::ErrorReporter
{
public:
    int getMaxParts() override { return 4; }
    Patch::PatchBase& getInitPatch() override { return init; }
    std::unique_ptr<Patch::PartBase> copyInitPart() override { return init.copyPart(0); }
    int getCurrentPartIndex() override { return 0; }
    void loadPatch(Patch::PatchBase& patch, const Patch::LibraryEventContext&) override
    {
        // Thrown before the name is recorded, so `loaded` lists only patches that did load.
        if (patch.getName() == "bad")
            throw Patch::PatchException("bad");
        loaded.push_back(patch.getName());
    }
    void loadPart(Patch::PartBase&, const Patch::LibraryEventContext&) override {}
    Patch::ErrorReporter* getErrorReporter() override { return this; }
    void messageBox(const std::string& text, int kind) override
    {
        // The kind goes in front as a digit, so one string comparison checks both: kind 1 with
        // "Patch or Part" becomes "1Patch or Part".
        warnings.push_back(std::to_string(kind) + text);
    }

    Patch::DefaultInitPatch init{1};
    std::vector<std::string> loaded;
    std::vector<std::string> warnings;
};

// Keeps the events in the order they arrive. The node pointers are kept for comparing only, since
// a node may be gone by the time a test looks.
class RecordingListener : public Patch::LibraryListener
{
public:
    explicit RecordingListener(int kind) : _kind(kind) {}
    int getPathKind() const override { return _kind; }
    // Only kind 1 belongs to a part; the other kinds answer -1 for no part.
    int getPartIndex() const override { return _kind == 1 ? 0 : -1; }
    void onLibraryEvent(int type, LibraryNode* pNode, const Patch::LibraryEventContext& context) override
    {
        events.push_back({type, pNode});
        // Checked on every event: the library has to mark the context while it is calling its
        // listeners.
        EXPECT_TRUE(context.bInNotification);
    }

    std::vector<std::pair<int, LibraryNode*>> events;

private:
    int _kind;
};

class LibraryScanTest : public LibraryTest::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base makes `folder`, from which both paths below are built.
        TempFolderTest::SetUp();
        root = folder / "root";
        user = folder / "user";
        writeFile(root / "Factory.svpb", bankBytes("Factory", true, {"F1", "F2"}));
        writeFile(root / "a.svp", patchText("a"));
        writeFile(root / "bad.svp", patchText("bad"));
        // An empty patch file, a file of another type, an upper-case extension, a bank of no
        // patches and a folder without patches: none of these may show up in the tree.
        writeFile(root / "zero.svp", "");
        writeFile(root / "notes.txt", "text");
        writeFile(root / "BANK.SVPB", bankBytes("Case", false, {"C"}));
        writeFile(root / "damaged.svpb", "Damaged\n0\n0\n");
        writeFile(root / "Only text" / "readme.txt", "text");
        // The bank lies two folders below Sub, yet its patches must still become programs.
        writeFile(root / "Sub" / "Deep" / "er" / "b.svpb", bankBytes("Deep", false, {"B1", "B2", "B3"}));
        writeFile(user / "mine.svp", patchText("mine"));
        // An error here is dropped: where links cannot be made, the tests run without the loop.
        std::error_code ec;
        // A link back to the folder itself: followed once it would never end.
        std::filesystem::create_directory_symlink(user, user / "loop", ec);
    }

    // Waits for the scan worker: an update of the same folder starts once the scan has ended.
    void scan()
    {
        CerrCapture log;
        library.rescan(root, user).wait();
        library.updatePath(0, user, user).wait();
        // Read only after both waits, when the worker has no more lines to add.
        scanLog = log.text();
    }

    std::vector<std::string> rootNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < library.getRoot()->getChildCount(); ++i)
            names.push_back(library.getRoot()->getChild(i)->getDisplayName(0, false));
        return names;
    }

    std::filesystem::path root;
    std::filesystem::path user;
    RecordingOwner owner;
    // Declared after `owner`, which it refers to, so it is destroyed first.
    Patch::PatchLibrary library{owner};
    std::string scanLog;
};

}  // namespace

TEST_F(LibraryScanTest, TheFoldersBecomeTheTreeAndItsPatchesThePrograms)
{
    scan();
    // Order at the root: the init patch, banks, the mounted user folder, plain folders, then
    // single patches. Folders show a leading backslash.
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Init", "Factory", "\\user", "\\Sub", "a", "bad"}));
    EXPECT_EQ(library.getRoot()->getChild(1)->getIconIndex(), LibraryNode::WriteProtectedBank);
    EXPECT_EQ(library.getRoot()->getChild(2)->getIconIndex(), LibraryNode::MountedFolder);
    EXPECT_NE(scanLog.find("Bank damaged.svpb is totally corrupt"), std::string::npos) << scanLog;

    // Numbers follow the tree from top to bottom and go down into each folder: "mine" from the
    // user folder is 3, ahead of Sub's B1 to B3, and the root's own patches come last.
    const std::vector<std::string> programs{"Init", "F1", "F2", "mine", "B1", "B2", "B3", "a", "bad"};
    ASSERT_EQ(library.programCount(), static_cast<int>(programs.size()));
    for (int n = 0; n < library.programCount(); ++n)
        EXPECT_EQ(library.programName(n), programs[static_cast<std::size_t>(n)]) << n;
    EXPECT_EQ(library.programName(99), "");

    for (int n : {7, 5, 3, 0}) {
        library.selectProgram(n, {2, 0, 0, 0});
        EXPECT_EQ(library.currentProgramIndex(), n);
        EXPECT_EQ(owner.loaded.back(), programs[static_cast<std::size_t>(n)]);
    }
    library.selectProgram(400, {2, 0, 0, 0});
    EXPECT_EQ(owner.loaded.back(), "Init") << "a number beyond the programs loads the init patch";

    // A rescan of the same folders finds nothing new; a new bank joins where it lies.
    library.updatePath(0, user, user).wait();
    EXPECT_EQ(library.programCount(), 9);
    RecordingListener browser(2);
    library.addListener(&browser, {});
    // Child 2 of the root is the user folder, the one about to change.
    library.goInto(&browser, 2);
    writeFile(user / "more.svpb", bankBytes("More", false, {"M1", "M2"}));
    library.updatePath(0, user, user).wait();
    EXPECT_EQ(library.programCount(), 11);
    // Within the user folder the bank comes before the single patch, so M1 and M2 take 3 and 4 and
    // "mine" moves from 3 to 5.
    EXPECT_EQ(library.programName(3), "M1");
    ASSERT_FALSE(browser.events.empty());
    EXPECT_EQ(browser.events[0].first, Patch::LibraryListener::UpdateStarted);
    // One event for the folder, although the new bank brought two programs.
    EXPECT_EQ(std::count(
                  browser.events.begin(), browser.events.end(),
                  std::make_pair(int(Patch::LibraryListener::FolderChanged), library.getRoot()->getChild(2))),
              1);
    // The listener is a local and the library outlives it, so it has to be taken off before the
    // test returns.
    library.removeListener(&browser, {});
}

TEST_F(LibraryScanTest, APatchThatFailsToLoadLeavesItsFolder)
{
    scan();
    const int before = library.programCount();
    RecordingListener follower(0);
    library.addListener(&follower, {});
    CerrCapture log;
    // The last of the nine programs, number 8, is "bad", which the owner refuses. The exception
    // must not get out of the library: it removes the entry, shows one message and writes to the
    // log.
    library.selectProgram(before - 1, {2, 0, 0, 0});
    EXPECT_EQ(library.programCount(), before - 1);
    EXPECT_EQ(rootNames().back(), "a");
    ASSERT_EQ(owner.warnings.size(), 1u);
    EXPECT_NE(owner.warnings[0].find("1Patch or Part is invalid/corrupt"), std::string::npos);
    EXPECT_NE(log.text().find("Patch or Part is invalid/corrupt"), std::string::npos);
    ASSERT_FALSE(follower.events.empty());
    EXPECT_EQ(follower.events.back().first, Patch::LibraryListener::FolderChanged);
    EXPECT_EQ(library.currentProgramIndex(), 0) << "the current patch stays";
    library.removeListener(&follower, {});
}

TEST_F(LibraryScanTest, ChunkPatchesJoinTheRootAndThePatchFolderCanGo)
{
    scan();
    auto pChunk = std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, patchText("host"));
    // The library takes ownership of the patch; the test goes on with the path only.
    const TreePathT path = library.addPatch(std::move(pChunk), true, {2, 0, 0, 0});
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(owner.loaded.back(), "host");
    // The nine scanned programs become ten, and the host's patch is the last, number 9.
    EXPECT_EQ(library.currentProgramIndex(), library.programCount() - 1);

    // An empty new path takes the user folder out. "mine" goes with it, so the ten programs become
    // nine again.
    library.updatePath(2, {}, user).wait();
    EXPECT_EQ(library.getRoot()->getExtraFolder(), nullptr);
    EXPECT_EQ(library.programCount(), 9);
}

TEST_F(LibraryScanTest, AFolderThatCannotBeListedLeavesTheInitPatchAlone)
{
    CerrCapture log;
    library.rescan(folder / "missing", {}).wait();
    EXPECT_EQ(library.programCount(), 1);
    EXPECT_EQ(library.programName(0), "Init");
    EXPECT_FALSE(log.text().empty());
}

TEST_F(LibraryScanTest, DestroyingTheLibraryStopsAScanPromptly)
{
    // Many folders, to keep the worker busy when the library is destroyed.
    for (int i = 0; i < 400; ++i)
        writeFile(user / ("many" + std::to_string(i)) / "p.svp", patchText("p"));
    // Started after the files are written, so that only the scan and the destruction are timed.
    const auto started = std::chrono::steady_clock::now();
    {
        RecordingOwner other;
        Patch::PatchLibrary scanning(other);
        // Not waited for: the end of this block destroys the library with the scan possibly still
        // running, and then its owner.
        scanning.rescan(root, user);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}
