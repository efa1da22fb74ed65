// The library entered from several threads at once, as a host, its editor and the scan worker do:
// loads never touch freed nodes, no thread calls the owner holding a library mutex, and calls made
// from inside a notification return. Run under the thread sanitizer, which also checks the order
// of every pair of mutexes taken (the owner here takes a real lock, as the patch state does).

#include "patch/library/InitPatchNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/Patch.h"
#include "patch/state/InitPatch.h"

#include "patch/LibraryTestSupport.h"
#include "patch/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using LibraryTest::LogCapture;
using LibraryTest::patchText;
using LibraryTest::writeFile;
using Patch::LibraryNode;
using Patch::TreePathT;

namespace {

namespace fs = std::filesystem;

constexpr auto s_deadlockTimeout = std::chrono::seconds(10);

// An owner with a lock of its own, taken by its loads and init-patch calls and by the host's
// program calls, which ask the library holding it (the patch state's order). Before it takes the
// lock for the library, another thread makes a host call: when the calling thread holds the tree
// mutex, that call cannot end and the owner says so instead of deadlocking.
class LockingOwner : public Patch::LibraryOwner, public Patch::ErrorReporter
{
public:
    int getMaxParts() override { return 4; }
    Patch::PatchBase& getInitPatch() override
    {
        Locked locked(*this);
        return init;
    }
    std::unique_ptr<Patch::PartBase> copyInitPart() override
    {
        Locked locked(*this);
        return init.copyPart(0);
    }
    int getCurrentPartIndex() override { return 0; }
    void loadPatch(Patch::PatchBase& patch, const Patch::LibraryEventContext&) override
    {
        Locked locked(*this);
        // Read as a load reads it: freed memory shows here.
        names.push_back(patch.getName());
        pCurrent = &patch;
    }
    void loadPart(Patch::PartBase& part, const Patch::LibraryEventContext&) override
    {
        Locked locked(*this);
        names.push_back("part " + part.getName());
    }
    Patch::ErrorReporter* getErrorReporter() override { return this; }
    void messageBox(const std::string&, int) override {}

    // A host program call: the owner's lock, then the library.
    template <typename Call> auto hostCall(Call call)
    {
        Locked locked(*this, false);
        return call();
    }
    // The host's current-program-name query.
    std::string currentName()
    {
        Locked locked(*this, false);
        return pCurrent != nullptr ? pCurrent->getName() : "";
    }

    Patch::PatchLibrary* pLibrary = nullptr;
    std::atomic<bool> bProbe{false};
    std::atomic<bool> bCalledUnderTreeMutex{false};
    std::atomic<bool> bDeadlocked{false};
    Patch::DefaultInitPatch init{1};
    std::vector<std::string> names;
    Patch::PatchBase* pCurrent = nullptr;

private:
    class Locked
    {
    public:
        // The library's calls of the owner probe; the host's own calls do not.
        explicit Locked(LockingOwner& owner, bool bProbe = true) : _owner(owner)
        {
            if (bProbe && _owner._holder.load() != std::this_thread::get_id())
                _owner.probe();
            // Polled rather than timed: the thread sanitizer follows try_lock, not timed locks.
            const auto deadline = std::chrono::steady_clock::now() + s_deadlockTimeout;
            while (!(_bLocked = _owner._mutex.try_lock()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!_bLocked)
                _owner.bDeadlocked = true;
            else if (_owner._depth++ == 0)
                _owner._holder.store(std::this_thread::get_id());
        }
        ~Locked()
        {
            if (!_bLocked)
                return;
            if (--_owner._depth == 0)
                _owner._holder.store(std::thread::id());
            _owner._mutex.unlock();
        }

    private:
        LockingOwner& _owner;
        bool _bLocked = false;
    };

    // A host call on another thread, which must end while this thread waits.
    void probe()
    {
        if (!bProbe.load() || pLibrary == nullptr || bCalledUnderTreeMutex.load())
            return;
        std::promise<void> done;
        std::future<void> ended = done.get_future();
        {
            std::lock_guard<std::mutex> probes(_probesMutex);
            _probes.emplace_back([this, done = std::move(done)]() mutable {
                hostCall([this] { return pLibrary->programCount(); });
                done.set_value();
            });
        }
        if (ended.wait_for(s_deadlockTimeout) != std::future_status::ready)
            bCalledUnderTreeMutex = true;
    }

public:
    ~LockingOwner() override
    {
        for (std::thread& probe : _probes)
            probe.join();
    }

private:
    std::recursive_mutex _mutex;
    std::atomic<std::thread::id> _holder{};
    int _depth = 0;
    std::mutex _probesMutex;
    std::vector<std::thread> _probes;
};

class ThreadsRecorder : public Patch::LibraryListener
{
public:
    explicit ThreadsRecorder(int kind) : _kind(kind) {}
    int getPathKind() const override { return _kind; }
    int getPartIndex() const override { return _kind == 1 ? 0 : -1; }
    void onLibraryEvent(int type, LibraryNode*, const Patch::LibraryEventContext&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(type);
    }

    std::mutex mutex;
    std::vector<int> events;

private:
    int _kind;
};

class LibraryThreadsTest : public LibraryTest::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = folder / "root";
        writeFile(root / "r.svp", patchText("r"));
        owner.pLibrary = &library;
    }

    // A patch folder of `count` patches in folders of their own.
    fs::path patchFolder(const std::string& name, int count)
    {
        for (int i = 0; i < count; ++i)
            writeFile(folder / name / ("f" + std::to_string(i)) / (name + std::to_string(i) + ".svp"),
                      patchText(name + std::to_string(i)));
        return folder / name;
    }

    void scan(const fs::path& patchFolder)
    {
        library.rescan(root, patchFolder).wait();
        library.updatePath(0, patchFolder, patchFolder).wait();
    }

    fs::path root;
    LockingOwner owner;
    Patch::PatchLibrary library{owner};
};

}  // namespace

// The host changes programs and reads the current one's name while the worker replaces the patch
// folder again and again, and the editor steps and browses: no load reads a freed patch, no call
// of the editor throws, and the current patch is the current path's in the end.
TEST_F(LibraryThreadsTest, ProgramChangesWhileThePatchFolderIsReplacedLoadNoFreedPatch)
{
    const fs::path a = patchFolder("a", 12);
    const fs::path b = patchFolder("b", 12);
    LogCapture log;
    scan(a);
    ThreadsRecorder selector(0);
    ThreadsRecorder browser(2);
    library.addListener(&selector, {});
    library.addListener(&browser, {});
    std::atomic<bool> bDone{false};
    std::atomic<int> editorFailures{0};
    std::thread host([&] {
        for (int round = 0; !bDone.load(); ++round) {
            owner.hostCall([&] {
                const int count = library.programCount();
                library.selectProgram(round % std::max(count, 1), {2, 1, 0, 0});
                return library.currentProgramIndex();
            });
            owner.currentName();
        }
    });
    std::thread editor([&] {
        for (int round = 0; !bDone.load(); ++round) {
            try {
                library.stepItem(&selector, round % 3 == 0 ? -1 : 1, false);
                library.getCurrentPath();
                library.goInto(&browser, round % 4);
                if (round % 3 == 0)
                    library.goUp(&browser);
                library.getListenerPath(&browser);
            } catch (const std::exception&) {
                ++editorFailures;
            }
        }
    });
    for (int i = 0; i < 8; ++i) {
        library.updatePath(2, i % 2 == 0 ? b : a, i % 2 == 0 ? a : b).wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bDone = true;
    host.join();
    editor.join();
    EXPECT_EQ(editorFailures.load(), 0);
    EXPECT_FALSE(owner.bDeadlocked);
    EXPECT_EQ(library.programCount(), 14);
    EXPECT_FALSE(owner.currentName().empty());
    library.removeListener(&selector, {});
    library.removeListener(&browser, {});
}

// A patch folder widened by two levels keeps its nodes: the current patch stays current and is
// never freed, nor is the init patch loaded in its place.
TEST_F(LibraryThreadsTest, WideningByTwoLevelsKeepsTheCurrentPatch)
{
    const fs::path user = folder / "user";
    writeFile(user / "a" / "b" / "x.svp", patchText("x"));
    writeFile(user / "a" / "b" / "y.svp", patchText("y"));
    writeFile(user / "z.svp", patchText("z"));
    scan(user / "a" / "b");
    TreePathT x = library.findPathOfFile(user / "a" / "b" / "x.svp");
    ASSERT_EQ(x.size(), 3);
    LibraryNode* pNode = x.lastNode();
    library.activate(x, {1, 0, 0, 0});

    library.updatePath(3, user, user / "a" / "b").wait();
    EXPECT_EQ(library.findPathOfFile(user / "a" / "b" / "x.svp").lastNode(), pNode);
    EXPECT_EQ(library.getCurrentPath().lastNode(), pNode);
    EXPECT_EQ(owner.names.back(), "x") << "the init patch was loaded in its place";
    EXPECT_EQ(owner.pCurrent, pNode);
    EXPECT_EQ(library.programCount(), 5);
}

// The owner's lock comes before the tree mutex: a scan notification that re-derives a listener's
// path into the init entry's parts, and a step from the init entry, never ask the owner holding
// it. The probing owner finds a call made under the tree mutex.
TEST_F(LibraryThreadsTest, NotificationsAndStepsNeverCallTheOwnerUnderTheTreeMutex)
{
    const fs::path user = patchFolder("u", 2);
    scan(user);
    TreePathT initPart(library.getRoot());
    initPart.descend(0);
    initPart.descend(0);
    library.activate(initPart, {1, 0, 0, 0});
    ThreadsRecorder slot(1);
    ASSERT_EQ(library.addListener(&slot, {}).size(), 3);
    ThreadsRecorder selector(0);
    library.addListener(&selector, {});
    owner.bProbe = true;

    // New files: the rescan notifies the listeners of each folder that grows.
    patchFolder("u", 6);
    std::thread host([&] {
        for (int i = 0; i < 50; ++i)
            owner.hostCall([&] { return library.programName(i % 3); });
    });
    library.updatePath(0, user, user).wait();
    host.join();
    EXPECT_FALSE(owner.bCalledUnderTreeMutex) << "a scan notification";

    library.resetCurrentPath();
    library.stepItem(&selector, 1, false);
    library.stepItem(&selector, -1, false);
    EXPECT_FALSE(owner.bCalledUnderTreeMutex) << "a step from the init entry";
    EXPECT_FALSE(owner.bDeadlocked);
    owner.bProbe = false;
    library.removeListener(&slot, {});
    library.removeListener(&selector, {});
}

// A listener may ask for its path, and add or remove listeners, from inside a notification, on
// the worker and on the thread that edits alike.
TEST_F(LibraryThreadsTest, ListenersCallTheLibraryFromInsideANotification)
{
    class AskingListener : public ThreadsRecorder
    {
    public:
        AskingListener(Patch::Library& library, int kind) : ThreadsRecorder(kind), _library(library) {}
        void onLibraryEvent(int type, LibraryNode* pNode, const Patch::LibraryEventContext& context) override
        {
            ThreadsRecorder::onLibraryEvent(type, pNode, context);
            paths.push_back(_library.getListenerPath(this).size());
        }
        std::vector<int> paths;

    private:
        Patch::Library& _library;
    };
    const fs::path user = patchFolder("u", 1);
    scan(user);
    // Asked for on a thread of its own: a call that never returns fails the test, not the run.
    AskingListener asking(library, 2);
    std::promise<void> done;
    std::future<void> asked = done.get_future();
    std::thread([&, done = std::move(done)]() mutable {
        library.addListener(&asking, {});
        TreePathT atRoot(library.getRoot());
        library.addNewBank(atRoot);
        patchFolder("u", 3);
        library.updatePath(0, user, user).wait();
        done.set_value();
    }).detach();
    ASSERT_EQ(asked.wait_for(s_deadlockTimeout), std::future_status::ready)
        << "getListenerPath never returned";
    EXPECT_GE(asking.paths.size(), 2u);
    for (int size : asking.paths)
        EXPECT_EQ(size, 1);
    library.removeListener(&asking, {});
}

// Patch-mode listeners each keep a path: one leaving takes nothing from the other; and a listener
// left standing on a patch that was removed does not stop the next rescan.
TEST_F(LibraryThreadsTest, ListenersKeepTheirOwnPathsAndOneOnARemovedNodeStopsNoScan)
{
    const fs::path user = patchFolder("u", 3);
    scan(user);
    ThreadsRecorder first(0);
    ThreadsRecorder second(0);
    library.addListener(&first, {});
    library.addListener(&second, {});
    library.removeListener(&first, {});
    LogCapture log;
    EXPECT_EQ(library.getListenerPath(&second).size(), 2);
    EXPECT_EQ(library.goInto(&second, 0).size(), 3) << "into the init patch's part";
    EXPECT_EQ(log.text(), "");

    ThreadsRecorder browser(2);
    library.addListener(&browser, {});
    const TreePathT gone = library.findPathOfFile(user / "f1");
    ASSERT_EQ(gone.size(), 3);
    library.goInto(&browser, gone.step(0).index);
    library.goInto(&browser, gone.step(1).index);
    library.goInto(&browser, 0);
    ASSERT_EQ(library.getListenerPath(&browser).size(), 4);
    // Taken out the way the editor takes a node out; the listener stays where it stood.
    library.removeNode(gone);
    fs::remove_all(user / "f1");

    for (const char* name : {"late0", "late1"})
        writeFile(user / name / "late.svp", patchText(name));
    library.updatePath(0, user, user).wait();
    EXPECT_EQ(library.programCount(), 6) << "the rescan read both new folders";
    EXPECT_EQ(library.getListenerPath(&browser).size(), 2) << "cut back to the folder that stayed";
    library.removeListener(&second, {});
    library.removeListener(&browser, {});
}

// The current patch's folder taken out of the tree: the current path moves to the init entry at
// once and the init patch is loaded; the editor's calls with a path that left report it.
TEST_F(LibraryThreadsTest, TheCurrentPathNeverNamesANodeThatLeftTheTree)
{
    const fs::path user = patchFolder("u", 3);
    scan(user);
    const TreePathT patch = library.findPathOfFile(user / "f2" / "u2.svp");
    ASSERT_EQ(patch.size(), 4);
    library.activate(patch, {1, 0, 0, 0});
    TreePathT gone = patch;
    gone.dropLast();
    LogCapture log;
    library.removeNode(gone);
    TreePathT current;
    ASSERT_NO_THROW(current = library.getCurrentPath());
    ASSERT_EQ(current.size(), 2);
    EXPECT_EQ(current.steps().back().pNode, library.getRoot()->getChild(0));
    EXPECT_EQ(owner.names.back(), "Init");
    EXPECT_EQ(library.currentProgramIndex(), 0);

    const std::size_t loads = owner.names.size();
    EXPECT_NO_THROW(library.activateForEditor(patch));
    EXPECT_NO_THROW(library.removeNode(gone));
    EXPECT_EQ(owner.names.size(), loads);
    EXPECT_NE(log.text().find("no longer in the library"), std::string::npos) << log.text();
}

namespace {

using PatchBodyThreadsTest = LibraryTest::TempFolderTest;

// A patch file is read by its name alone; its parts are read when first asked for, which the
// editor's lists do on the GUI thread while a host thread loads the same patch. Both threads ask at
// once: the body is read by one of them, and the other sees it whole.
TEST_F(PatchBodyThreadsTest, PartsAskedForByTwoThreadsAtOnce)
{
    writeFile(folder / "three.svp", Patch::Test::patchText("abc", "Three"));
    for (int round = 0; round < 8; ++round) {
        Patch::Patch patch(folder / "three.svp", false);
        std::atomic<int> arrived{0};
        std::atomic<int> counts{0};
        const auto ask = [&] {
            ++arrived;
            while (arrived.load() < 2) {
            }
            counts += patch.getPartCount();
            EXPECT_EQ(patch.getPart(2).getName(), "c");
            EXPECT_EQ(patch.getStatusMarks(), "");
        };
        std::thread other(ask);
        ask();
        other.join();
        EXPECT_EQ(counts.load(), 6);
    }
}

}  // namespace

namespace {

// A library that says when its worker asks its first file type after being armed: a rescan's
// worker asks only once its new root is in place and the listener paths are trimmed.
class ScanWatchingLibrary : public Patch::PatchLibrary
{
public:
    using PatchLibrary::PatchLibrary;
    ~ScanWatchingLibrary() override { stopWorker(); }

    int getFileTypeCode(const fs::path& extension) const override
    {
        if (_bArmed.exchange(false))
            _scanning.set_value();
        return PatchLibrary::getFileTypeCode(extension);
    }
    std::future<void> arm()
    {
        _scanning = {};
        std::future<void> scanning = _scanning.get_future();
        _bArmed = true;
        return scanning;
    }

private:
    mutable std::atomic<bool> _bArmed{false};
    mutable std::promise<void> _scanning;
};

// Holds the listener set's mutex from inside its first event until let go.
class HoldingListener : public Patch::LibraryListener
{
public:
    int getPathKind() const override { return 2; }
    int getPartIndex() const override { return -1; }
    void onLibraryEvent(int, LibraryNode*, const Patch::LibraryEventContext&) override
    {
        if (_bHeld.exchange(true))
            return;
        entered.set_value();
        release.get_future().wait_for(s_deadlockTimeout);
    }

    std::promise<void> entered;
    std::promise<void> release;

private:
    std::atomic<bool> _bHeld{false};
};

// Follows the current patch, and says when the library first asks it for its part while making
// its path (under the tree mutex).
class PathWatchingListener : public Patch::LibraryListener
{
public:
    int getPathKind() const override { return 0; }
    int getPartIndex() const override
    {
        if (!_bAsked.exchange(true))
            asked.set_value();
        return -1;
    }
    void onLibraryEvent(int, LibraryNode*, const Patch::LibraryEventContext&) override {}

    mutable std::promise<void> asked;

private:
    mutable std::atomic<bool> _bAsked{false};
};

}  // namespace

// A listener's path is made under the tree mutex and stored under the listener set's, which a
// notification on another thread may hold meanwhile. Here one holds it while a rescan puts its
// new root in place, so the path made before always names the retired root: the listener is
// handed a path of the new one all the same.
TEST_F(LibraryThreadsTest, AListenerAddedAcrossARescanIsHandedTheNewRoot)
{
    ScanWatchingLibrary watched(owner);
    watched.rescan(root, {}).wait();
    // Once this update has run, the first root's worker has ended: no scan of it asks a file type.
    watched.updatePath(0, {}, {}).wait();

    HoldingListener holder;
    watched.addListener(&holder, {});
    std::thread notifier([&] { watched.notifyListeners(Patch::LibraryListener::Refresh, nullptr, {}); });
    ASSERT_EQ(holder.entered.get_future().wait_for(s_deadlockTimeout), std::future_status::ready);

    PathWatchingListener late;
    std::future<TreePathT> added =
        std::async(std::launch::async, [&] { return watched.addListener(&late, {}); });
    const bool bAsked = late.asked.get_future().wait_for(s_deadlockTimeout) == std::future_status::ready;
    // The rescan's root goes in only after the path above is made: both take the tree mutex.
    std::future<void> scanning = watched.arm();
    std::future<void> rescanned = watched.rescan(root, {});
    const bool bScanning = scanning.wait_for(s_deadlockTimeout) == std::future_status::ready;
    holder.release.set_value();
    notifier.join();
    const TreePathT path = added.get();
    rescanned.wait();
    ASSERT_TRUE(bAsked);
    ASSERT_TRUE(bScanning);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.step(0).pNode, watched.getRoot());
    watched.removeListener(&late, {});
    watched.removeListener(&holder, {});
}
