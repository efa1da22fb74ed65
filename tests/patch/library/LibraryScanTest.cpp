/*
 * Runs the patch library against real folders and checks the tree it builds, the program numbers
 * drawn from that tree, and what listeners and the owner are told. The fixture writes a root
 * folder and a separate patch folder, and scan() reads both and returns once the worker is idle;
 * tests that need more files write them first. A recording owner stands in for the synthesiser and
 * a recording listener for the editor, so results are read from their lists. Later tests take
 * threads through blocked loads and concurrent edits, and check that nodes and paths survive
 * changes of folder or content.
 */
#include "patch/library/PatchLibrary.h"
#include "patch/model/Bank.h"
#include "patch/model/FileNode.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/state/InitPatch.h"

#include "DirectoryLink.h"
#include "patch/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using LibraryTest::bankBytes;
using LibraryTest::LogCapture;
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
        // Thrown before the name is recorded, so a patch that fails never appears in the loaded
        // list.
        if (patch.getName() == "bad")
            throw Patch::PatchException("bad");
        loaded.push_back(patch.getName());
    }
    void loadPart(Patch::PartBase& part, const Patch::LibraryEventContext&) override
    {
        loaded.push_back("part " + part.getName());
    }
    Patch::ErrorReporter* getErrorReporter() override { return this; }
    void messageBox(const std::string& text, int kind) override
    {
        // The kind is put in front of the text, so one search for "1Patch or Part" checks both.
        warnings.push_back(std::to_string(kind) + text);
    }

    // The argument is the number of parts: this init patch has one, at index 0.
    Patch::DefaultInitPatch init{1};
    std::vector<std::string> loaded;
    std::vector<std::string> warnings;
};

// Stands in for a view of the library and keeps the events it hears. The kind decides where its
// path starts: 0 at the current patch, 1 at the current part, 2 at the root.
class ScanRecorder : public Patch::LibraryListener
{
public:
    explicit ScanRecorder(int kind, Patch::Library* pLeaveFrom = nullptr)
        : _kind(kind), _pLeaveFrom(pLeaveFrom)
    {}
    int getPathKind() const override { return _kind; }
    // Only a listener of kind 1 belongs to a part slot; the others answer -1.
    int getPartIndex() const override { return _kind == 1 ? 0 : -1; }
    void onLibraryEvent(int type, LibraryNode* pNode, const Patch::LibraryEventContext& context) override
    {
        events.push_back({type, pNode});
        EXPECT_TRUE(context.bInNotification);
        // Leaving from inside a notification, with the context received, does nothing.
        if (_pLeaveFrom != nullptr)
            _pLeaveFrom->removeListener(this, context);
    }

    // The nodes may be gone by the time a test looks, so they are compared by address and not
    // followed.
    std::vector<std::pair<int, LibraryNode*>> events;

private:
    int _kind;
    Patch::Library* _pLeaveFrom;
};

// Sets up folders that give nine programs: the init patch, F1 and F2, "mine", B1 to B3, "a" and
// "bad". Tests count from that nine. The remaining files are there to be passed over, and the
// counts would rise if one were taken in.
class LibraryScanTest : public LibraryTest::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = folder / "root";
        user = folder / "user";
        writeFile(root / "Factory.svpb", bankBytes("Factory", true, {"F1", "F2"}));
        writeFile(root / "a.svp", patchText("a"));
        writeFile(root / "bad.svp", patchText("bad"));
        // An empty patch file gets no node.
        writeFile(root / "zero.svp", "");
        writeFile(root / "notes.txt", "text");
        // The extension in capitals is not taken for a bank, so no program "C" turns up on either
        // kind of file system.
        writeFile(root / "BANK.SVPB", bankBytes("Case", false, {"C"}));
        // Has a header but no patches: it gets no node, only a line in the log.
        writeFile(root / "damaged.svpb", "Damaged\n0\n0\n");
        // A folder without a patch anywhere below it is left out of the tree.
        writeFile(root / "Only text" / "readme.txt", "text");
        // The bank lies three folders down, so the folders between must be kept for its sake.
        writeFile(root / "Sub" / "Deep" / "er" / "b.svpb", bankBytes("Deep", false, {"B1", "B2", "B3"}));
        writeFile(user / "mine.svp", patchText("mine"));
        // A link back to the folder itself: followed once it would never end.
        links.make(user, user / "loop");
    }

    void TearDown() override
    {
        links.removeAll();
        TempFolderTest::TearDown();
    }

    // Waits for the scan worker: an update of the same folder starts once the scan has ended.
    void scan()
    {
        LogCapture log;
        library.rescan(root, user).wait();
        library.updatePath(0, user, user).wait();
        // Copied out because the capture ends with this function.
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
    LibraryTest::DirectoryLinks links;
    RecordingOwner owner;
    // Declared after the owner it refers to, so it is destroyed first and its worker cannot call
    // an owner that is gone.
    Patch::PatchLibrary library{owner};
    std::string scanLog;
};

}  // namespace

TEST_F(LibraryScanTest, TheFoldersBecomeTheTreeAndItsPatchesThePrograms)
{
    scan();
    // The init patch leads, then banks, the patch folder, other folders and single patches. Other
    // tests rely on these positions: 1 is the bank, 2 the patch folder, 3 "Sub".
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Init", "Factory", "\\user", "\\Sub", "a", "bad"}));
    EXPECT_EQ(library.getRoot()->getChild(1)->getIconIndex(), LibraryNode::WriteProtectedBank);
    EXPECT_EQ(library.getRoot()->getChild(2)->getIconIndex(), LibraryNode::MountedFolder);
    EXPECT_NE(scanLog.find("Bank damaged.svpb is totally corrupt"), std::string::npos) << scanLog;

    // Programs are numbered by walking the tree depth first: the patch folder at position 2 gives
    // number 3, and the bank deep in "Sub" gives 4 to 6.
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
    ScanRecorder browser(2);
    library.addListener(&browser, {});
    // Standing in the patch folder, the browser is told of changes to that folder.
    library.goInto(&browser, 2);
    writeFile(user / "more.svpb", bankBytes("More", false, {"M1", "M2"}));
    library.updatePath(0, user, user).wait();
    EXPECT_EQ(library.programCount(), 11);
    // The bank goes ahead of the single patch beside it: M1 and M2 take 3 and 4, and "mine" moves
    // from 3 to 5.
    EXPECT_EQ(library.programName(3), "M1");
    ASSERT_FALSE(browser.events.empty());
    EXPECT_EQ(browser.events[0].first, Patch::LibraryListener::UpdateStarted);
    // Two patches arrive with the bank, yet the folder is reported once.
    EXPECT_EQ(std::count(
                  browser.events.begin(), browser.events.end(),
                  std::make_pair(int(Patch::LibraryListener::FolderChanged), library.getRoot()->getChild(2))),
              1);
    // The listener lives on this stack while the library lives on in the fixture, so it must leave
    // before the test returns.
    library.removeListener(&browser, {});
}

TEST_F(LibraryScanTest, APatchThatFailsToLoadLeavesItsFolder)
{
    scan();
    const int before = library.programCount();
    ScanRecorder follower(0);
    library.addListener(&follower, {});
    LogCapture log;
    // The last program is "bad", whose load throws in the owner; the library answers by taking the
    // patch out of the tree.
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
    // With true the patch is loaded and becomes current at once. It has no file and lands at the
    // end of the root.
    const TreePathT path = library.addPatch(std::move(pChunk), true, {2, 0, 0, 0});
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(owner.loaded.back(), "host");
    EXPECT_EQ(library.currentProgramIndex(), library.programCount() - 1);

    // An empty path takes the patch folder away.
    library.updatePath(2, {}, user).wait();
    EXPECT_EQ(library.getRoot()->getExtraFolder(), nullptr);
    // Nine, plus "host", less "mine", which went with the patch folder.
    EXPECT_EQ(library.programCount(), 9);
}

TEST_F(LibraryScanTest, AFolderThatCannotBeListedLeavesTheInitPatchAlone)
{
    LogCapture log;
    library.rescan(folder / "missing", {}).wait();
    EXPECT_EQ(library.programCount(), 1);
    EXPECT_EQ(library.programName(0), "Init");
    EXPECT_FALSE(log.text().empty());
}

// A library that, as it is destroyed, counts the files its scan reached once the scan stopped.
class CountingLibrary : public Patch::PatchLibrary
{
public:
    CountingLibrary(Patch::LibraryOwner& owner, int& filesReached)
        : Patch::PatchLibrary(owner), _filesReached(filesReached)
    {}
    ~CountingLibrary() override
    {
        // The worker must have stopped before the count is read, or it could still rise. Both
        // happen here because the base destructor would run too late for the count to be passed
        // on.
        stopWorker();
        _filesReached = getScannedFileCount();
    }

private:
    // Refers to a variable of the test, as the count is wanted after the library is gone.
    int& _filesReached;
};

TEST_F(LibraryScanTest, DestroyingTheLibraryStopsAScanPromptly)
{
    constexpr int files = 1000;
    // One folder for each file gives the scan enough work to be caught in the middle.
    for (int i = 0; i < files; ++i)
        writeFile(user / ("many" + std::to_string(i)) / "p.svp", patchText("p"));
    // Stays -1 if the destructor never reports, which the lower bound below would catch.
    int filesReached = -1;
    {
        RecordingOwner other;
        CountingLibrary scanning(other, filesReached);
        // The future is dropped without a wait. Were that to block until the scan ended, the upper
        // bound below would fail.
        scanning.rescan(root, user);
        // Destroyed while its scan is under way.
        const auto started = std::chrono::steady_clock::now();
        // Waits for the first file, so that the scan is surely under way; the time limit keeps a
        // scan that never starts from hanging the test.
        while (scanning.getScannedFileCount() == 0 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
            std::this_thread::yield();
    }
    EXPECT_GT(filesReached, 0);
    EXPECT_LT(filesReached, files / 2) << "the scan went on after the library began to go";
}

TEST_F(LibraryScanTest, ListenersFollowTheirOwnPathsAndHearOfRemovals)
{
    scan();
    ScanRecorder selector(0);
    ScanRecorder inside(2, &library);
    ScanRecorder atRoot(2);
    const TreePathT current = library.addListener(&selector, {});
    ASSERT_EQ(current.size(), 2);
    EXPECT_EQ(current.steps().back().pNode, library.getRoot()->getChild(0))
        << "the selector stands on the init patch";
    library.addListener(&inside, {});
    library.addListener(&atRoot, {});
    LibraryNode* sub = library.getRoot()->getChild(3);
    EXPECT_EQ(library.goInto(&inside, 3).steps().back().pNode, sub);
    // Child 0 of "Sub" is "Deep", so this listener now stands below the folder about to be
    // removed.
    library.goInto(&inside, 0);
    EXPECT_EQ(library.getListenerPath(&atRoot).size(), 1);

    TreePathT path(library.getRoot());
    path.descend(3);
    library.removeNode(path);
    // A listener inside the removed folder is warned while the node still exists, then told that
    // the parent changed. The second event also shows that its attempt to leave during the first
    // had no effect.
    ASSERT_EQ(inside.events.size(), 2u);
    EXPECT_EQ(inside.events[0], std::make_pair(int(Patch::LibraryListener::AboutToRemove), sub));
    EXPECT_EQ(inside.events[1], std::make_pair(int(Patch::LibraryListener::FolderChanged),
                                               static_cast<LibraryNode*>(library.getRoot())));
    // From the root nothing has to be left, so no warning comes, only the change.
    ASSERT_EQ(atRoot.events.size(), 1u);
    EXPECT_EQ(atRoot.events[0].first, Patch::LibraryListener::FolderChanged);
    // B1 to B3 went with the folder: nine less three.
    EXPECT_EQ(library.programCount(), 6);
    for (auto* pListener : {&selector, &inside, &atRoot})
        library.removeListener(pListener, {});
}

TEST_F(LibraryScanTest, NewBanksRenamesAndParts)
{
    scan();
    TreePathT atBank(library.getRoot());
    atBank.descend(1);
    library.addNewBank(atBank);
    EXPECT_EQ(atBank.size(), 2) << "a path that ends at a bank gets none";
    TreePathT atSub(library.getRoot());
    atSub.descend(3);
    // On success the path passed in is extended to the new bank: root, "Sub", bank.
    library.addNewBank(atSub);
    ASSERT_EQ(atSub.size(), 3);
    EXPECT_EQ(atSub.steps().back().pNode->getDisplayName(0, false), "New bank");
    EXPECT_EQ(atSub.steps().back().pNode->getStatusMarks(), " +");

    // Patches without files are ordered by name: a rename moves the patch to its new place.
    for (const char* name : {"b", "c"})
        library.addPatch(std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, patchText(name)), true,
                         {2, 0, 0, 0});
    // Taken after both additions: "c" is last and current, "b" just before it.
    const int last = library.programCount() - 1;
    EXPECT_EQ(library.currentProgramIndex(), last);
    library.renameCurrentPatch("a");
    // The renamed patch passes "b" but not the file patches "a" and "bad", which keep their places
    // ahead of patches without files.
    EXPECT_EQ(library.programName(last - 1), "a *");
    EXPECT_EQ(library.programName(last), "b");
    EXPECT_EQ(library.currentProgramIndex(), last - 1);

    // A part goes into the current part slot; stepping on moves to the next patch in tree order.
    TreePathT part(library.getRoot());
    // First to the init patch, then to its part 0.
    part.descend(0);
    part.descend(0);
    library.activate(part, {1, 0, 0, 0});
    EXPECT_EQ(owner.loaded.back(), "part Init");
    EXPECT_EQ(library.currentProgramIndex(), last - 1) << "a part changes no current patch";
    ScanRecorder selector(0);
    library.addListener(&selector, {});
    // F1 is program 1, so a step forward must reach F2 and a step back F1 again.
    library.selectProgram(1, {2, 0, 0, 0});
    library.stepItem(&selector, 1, false);
    EXPECT_EQ(owner.loaded.back(), "F2");
    library.stepItem(&selector, -1, false);
    EXPECT_EQ(owner.loaded.back(), "F1");
    library.removeListener(&selector, {});
}

// The worker may wait for the GUI thread (a load that rebinds the editor) while the GUI thread
// starts the next update: neither waits for the other.
TEST_F(LibraryScanTest, AnUpdateNeverWaitsForAWorkerThatWaitsForIt)
{
    // Holds a load until the test releases it or ten seconds pass, and notes which of the two
    // ended it. A deadlock thus shows as a failed check and not as a hanging test.
    class BlockingOwner : public RecordingOwner
    {
    public:
        void loadPatch(Patch::PatchBase& patch, const Patch::LibraryEventContext& context) override
        {
            std::unique_lock<std::mutex> lock(mutex);
            bWaiting = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the test can set the flag; if the flag is already set
            // the load goes straight on.
            bReleasedInTime = changed.wait_for(lock, std::chrono::seconds(10), [&] { return bRelease; });
            RecordingOwner::loadPatch(patch, context);
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool bWaiting = false;
        bool bRelease = false;
        bool bReleasedInTime = false;
    } blocking;
    LogCapture log;
    {
        // The inner scope ends the library, and with it the worker, while the blocking owner still
        // exists.
        Patch::PatchLibrary other(blocking);
        other.rescan(root, user).wait();
        other.updatePath(0, user, user).wait();
        TreePathT mine(other.getRoot());
        mine.descend(2);
        mine.descend(0);
        {
            // This load runs on the test's own thread, which could not release itself, so the
            // release is given beforehand.
            std::lock_guard<std::mutex> lock(blocking.mutex);
            blocking.bRelease = true;
        }
        other.activate(mine, {1, 0, 0, 0});
        blocking.bRelease = false;
        // The patch folder goes elsewhere: the worker loads the init patch, waiting for this thread.
        writeFile(folder / "elsewhere" / "e.svp", patchText("e"));
        // The current patch "mine" lies in the folder that is being replaced, which is why the
        // worker has to load the init patch.
        std::future<void> moved = other.updatePath(2, folder / "elsewhere", user);
        {
            std::unique_lock<std::mutex> lock(blocking.mutex);
            ASSERT_TRUE(
                blocking.changed.wait_for(lock, std::chrono::seconds(10), [&] { return blocking.bWaiting; }));
        }
        // This call must return while the first update may still be held in its load, because the
        // release comes only after it. If it waited for the worker, the load would time out and
        // bReleasedInTime would be false.
        std::future<void> again = other.updatePath(0, folder / "elsewhere", folder / "elsewhere");
        {
            std::lock_guard<std::mutex> lock(blocking.mutex);
            blocking.bRelease = true;
        }
        blocking.changed.notify_all();
        again.wait();
        EXPECT_TRUE(blocking.bReleasedInTime);
        EXPECT_EQ(blocking.loaded.back(), "Init");
        // Init, F1 and F2 take 0 to 2, so the new patch folder starts at 3.
        EXPECT_EQ(other.programName(3), "e");
    }
}

TEST_F(LibraryScanTest, NamesBeyondAsciiAreScanned)
{
    const std::filesystem::path words = folder / std::filesystem::path(u8"Wörter");
    // The name inside the text differs from the file's, so order can be checked by file and
    // programs by name.
    writeFile(words / std::filesystem::path(u8"Äpfel.svp"), patchText("Apfel"));
    writeFile(words / std::filesystem::path(u8"Birne.svp"), patchText("Birne"));
    writeFile(words / std::filesystem::path(u8"Клавиши") / std::filesystem::path(u8"音.svpb"),
              bankBytes("Sound", false, {"S"}));
    library.rescan(words, {}).wait();
    library.updatePath(0, {}, {}).wait();
    // The init patch, two single files and the one patch of the bank.
    ASSERT_EQ(library.programCount(), 4);
    std::vector<std::filesystem::path> files;
    // Starts at 1 to pass over the init patch, which has no file.
    for (int i = 1; i < library.getRoot()->getChildCount(); ++i)
        files.push_back(library.getRoot()->getChild(i)->getPath().filename());
    ASSERT_EQ(files.size(), 3u);
    // Folders come before files, so this one is first whatever its script sorts like.
    EXPECT_EQ(files[0], std::filesystem::path(u8"Клавиши"));
#ifdef _WIN32
    // The user's collation puts the umlaut beside its letter, before B.
    EXPECT_EQ(files[1], std::filesystem::path(u8"Äpfel.svp"));
    EXPECT_EQ(library.programName(2), "Apfel");
#endif
    const TreePathT bank = library.findPathOfFile(words / std::filesystem::path(u8"Клавиши") /
                                                  std::filesystem::path(u8"音.svpb"));
    ASSERT_EQ(bank.size(), 3);
    EXPECT_EQ(bank.steps().back().pNode->getPatchCount(), 1);
}

TEST_F(LibraryScanTest, AScanThatFailsStillAnswersAndLogs)
{
    class ThrowingListener : public ScanRecorder
    {
    public:
        ThrowingListener() : ScanRecorder(2) {}
        void onLibraryEvent(int type, LibraryNode*, const Patch::LibraryEventContext&) override
        {
            // Only this event throws, so the scan gets as far as its first change to the tree.
            if (type == Patch::LibraryListener::FolderChanged)
                throw std::runtime_error("a listener failed");
        }
    } throwing;
    library.addListener(&throwing, {});
    LogCapture log;
    std::future<void> scanned = library.rescan(root, user);
    // get() would rethrow an exception stored in the future: the worker has to catch it, log it
    // and still complete the future.
    EXPECT_NO_THROW(scanned.get());
    library.removeListener(&throwing, {});
    // Goes through the worker once more, which shows that it survived the failure; the listener
    // has left, so nothing throws this time.
    library.updatePath(0, user, user).wait();
    EXPECT_NE(log.text().find("a listener failed\n"), std::string::npos);
    // The scan broke off part way, so only the init patch is certain.
    EXPECT_GE(library.programCount(), 1);
}

TEST_F(LibraryScanTest, VeryDeepFoldersEndTheWalk)
{
    std::filesystem::path deep = user;
    // Eight levels beyond the limit, so the file is out of reach by a wide margin.
    for (int i = 0; i < Patch::DirNode::s_maxScanDepth + 8; ++i)
        deep /= "d";
    writeFile(deep / "deepest.svp", patchText("deepest"));
    scan();
    EXPECT_EQ(library.programCount(), 9) << "nothing below the deepest level read";
    std::filesystem::path first = user;
    // Inclusive on purpose: the path gets one level more than the limit, which is the first folder
    // not read. With a limit of 3 it would end in d/d/d/d.
    for (int i = 0; i <= Patch::DirNode::s_maxScanDepth; ++i)
        first /= "d";
    EXPECT_NE(scanLog.find(first.string()), std::string::npos) << "the folder left out is named: " << scanLog;
}

// Links that fan out (two at each of ten levels lead to the next level) would list the last level
// 1,024 times were every route followed: each real folder is read once, wherever links lead.
TEST_F(LibraryScanTest, LinksThatFanOutListEachFolderOnce)
{
    constexpr int levels = 10;
    writeFile(user / "fan" / "level10" / "end.svpb", bankBytes("End", false, {"E"}));
    const auto level = [&](int i) { return user / "fan" / ("level" + std::to_string(i)); };
    // The levels lie side by side, so apart from the links each is reached only once; level10
    // already exists through its bank.
    for (int i = 0; i < levels; ++i)
        std::filesystem::create_directories(level(i));
    // After the first link that cannot be made no others are tried, and the test is skipped.
    bool bLinked = true;
    for (int i = 0; i < levels && bLinked; ++i) {
        const std::filesystem::path here = level(i);
        const std::filesystem::path next = level(i + 1);
        for (const char* link : {"left", "right"})
            bLinked = bLinked && links.make(next, here / link);
    }
    if (!bLinked)
        GTEST_SKIP() << "no symbolic links here";
    scan();
    // The usual nine and "E".
    EXPECT_EQ(library.programCount(), 10) << "the bank is listed once";
}

// Two links back up in one folder: were either followed, the walk would branch at every level.
// On Windows no path names tell a link from its target, so the folders' own identities must.
TEST_F(LibraryScanTest, LinksThatLoopAreNotFollowed)
{
    writeFile(user / "a" / "b" / "x.svp", patchText("x"));
    // "top" leads to the patch folder and "up" to "a", both of them folders the walk is already
    // inside when it meets the links.
    if (!links.make(user, user / "a" / "b" / "top") || !links.make(user / "a", user / "a" / "b" / "up"))
        GTEST_SKIP() << "no symbolic links here";
    scan();
    // The usual nine and "x", counted once.
    EXPECT_EQ(library.programCount(), 10);
    // The link made in SetUp resolves to a folder, so the scan did have that loop before it as
    // well.
    ASSERT_TRUE(std::filesystem::is_directory(user / "loop"));
    const TreePathT x = library.findPathOfFile(user / "a" / "b" / "x.svp");
    EXPECT_EQ(x.size(), 5) << "root, patch folder, a, b, x";
}

// Scans insert into the tree on the worker while another thread walks the programs and this one
// adds patches and banks: run under the thread sanitizer, nothing races.
TEST_F(LibraryScanTest, AScanRacesProgramCallsAndEdits)
{
    // Loads come from more than one thread here, so the list of loaded names needs a lock of its
    // own.
    class LockedOwner : public RecordingOwner
    {
    public:
        void loadPatch(Patch::PatchBase& patch, const Patch::LibraryEventContext& context) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            RecordingOwner::loadPatch(patch, context);
        }
        std::mutex mutex;
    } locked;
    for (int i = 0; i < 40; ++i)
        writeFile(user / ("f" + std::to_string(i)) / "p.svp", patchText("p" + std::to_string(i)));
    // Every program loads, so none leaves the library while the count is taken.
    std::filesystem::remove(root / "bad.svp");
    LogCapture log;
    Patch::PatchLibrary racing(locked);
    // The host's program calls come in one at a time, as the patch state's mutex makes them.
    std::mutex programCalls;
    std::atomic<bool> bDone{false};
    std::future<void> scanned = racing.rescan(root, user);
    std::thread host([&] {
        for (int round = 0; !bDone.load(); ++round) {
            std::lock_guard<std::mutex> lock(programCalls);
            // The scan can add programs between these calls, so the count may be out of date at
            // once; numbers taken from it must still be harmless. The lower bound of 1 avoids a
            // division by zero.
            const int count = racing.programCount();
            racing.programName(round % std::max(count, 1));
            if (round % 8 == 0)
                racing.selectProgram(round % std::max(count, 1), {2, 1, 0, 0});
            racing.currentProgramIndex();
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::lock_guard<std::mutex> lock(programCalls);
        racing.addPatch(std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, patchText("chunk")),
                        i % 2 == 0, {2, 1, 0, 0});
        TreePathT atRoot(racing.getRoot());
        // Four banks join during the loop (i = 0, 5, 10, 15). They are empty and do not affect the
        // final count.
        if (i % 5 == 0)
            racing.addNewBank(atRoot);
    }
    scanned.wait();
    racing.updatePath(0, user, user).wait();
    // Set only once the worker is idle, so the host thread keeps calling throughout the scan. It
    // is joined before the count, and before its std::thread object goes, which would otherwise
    // end the program.
    bDone.store(true);
    host.join();
    // Eight of the usual nine, as "bad" was deleted, then 40 files and 20 chunks.
    EXPECT_EQ(racing.programCount(), 8 + 40 + 20);
}

TEST_F(LibraryScanTest, NarrowingAndWideningThePatchFolderKeepItsNodes)
{
    writeFile(user / "inner" / "x.svp", patchText("x"));
    scan();
    TreePathT x = library.findPathOfFile(user / "inner" / "x.svp");
    ASSERT_EQ(x.size(), 4);
    // Kept to compare addresses: a node read anew from the same file would be a different object.
    LibraryNode* node = x.lastNode();
    library.activate(x, {1, 0, 0, 0});

    // The new patch folder lies inside the old one, so its existing node moves up to become the
    // patch folder and the rest is dropped.
    library.updatePath(4, user / "inner", user).wait();
    ASSERT_NE(library.getRoot()->getExtraFolder(), nullptr);
    EXPECT_EQ(library.getRoot()->getExtraFolder()->getPath(), user / "inner");
    EXPECT_EQ(library.getCurrentPath().lastNode(), node) << "the current patch stays current";
    // Had the current patch been lost on the way, the init patch would have been loaded last.
    EXPECT_EQ(owner.loaded.back(), "x");

    // The other direction: the wider folder is read again, but takes in the node it already has
    // for "inner".
    library.updatePath(3, user, user / "inner").wait();
    EXPECT_EQ(library.getRoot()->getExtraFolder()->getPath(), user);
    EXPECT_EQ(library.findPathOfFile(user / "inner" / "x.svp").lastNode(), node)
        << "the inner folder is reused";
    EXPECT_EQ(library.getCurrentPath().lastNode(), node);
    // The usual nine, with "mine" back, and "x".
    EXPECT_EQ(library.programCount(), 10);
}

TEST_F(LibraryScanTest, PathsFollowAPatchReplacedInPlace)
{
    scan();
    TreePathT bankPath(library.getRoot());
    bankPath.descend(1);
    auto* bank = static_cast<Patch::FileNode*>(bankPath.lastNode());
    // F1 gives way to a patch of two parts, so that a part at index 1 can be chosen.
    bank->replaceChildAt(0, std::make_unique<Patch::DefaultInitPatch>(2));
    TreePathT patch = bankPath;
    patch.descend(0);
    library.activate(patch, {1, 0, 0, 0});
    TreePathT part = patch;
    part.descend(1);
    // Patch and part are both activated, so the library holds one path to each of them.
    library.activate(part, {1, 0, 0, 0});

    bank->replaceChildAt(0, std::make_unique<Patch::DefaultInitPatch>(1));
    // Paths made earlier still lead to the replaced patch, so they have to be renewed before
    // anything uses them; they are found again by position.
    library.reanchorPaths();
    EXPECT_EQ(library.getCurrentPath().lastNode(), &bank->getPatch(0));
    ScanRecorder slot(1);
    const TreePathT followed = library.addListener(&slot, {});
    // Root, bank, patch and part.
    ASSERT_EQ(followed.size(), 4);
    EXPECT_EQ(followed.steps().back().pNode, bank->getPatch(0).getChild(0)) << "part 1 is gone: part 0";
    library.removeListener(&slot, {});
}
