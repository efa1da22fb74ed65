#include "patch/disk/SafeFileWrite.h"

#include "patch/disk/SaveLock.h"
#include "patch/disk/SideFileNames.h"

#include "patch/model/Patch.h"

#include "FailingWriter.h"
#include "FullDisk.h"
#include "patch/PrefsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class SafeFileWriteTest : public PrefsFolderTest
{
protected:
    fs::path writeOld(const std::string& name, const std::string& text = "old content\n")
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string contentOf(const fs::path& path) const
    {
        std::ifstream is(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    }

    std::size_t entryCount() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
    }
};

TEST_F(SafeFileWriteTest, ReplacesOrMakesTheFileAndLeavesNoTemporaryFile)
{
    const fs::path path = writeOld("a.svp");
    const std::string bytes = "new\r\ncontent\0with a zero"s + std::string(200000, 'x');
    ASSERT_TRUE(Patch::replaceFileSafely(path, bytes));
    EXPECT_EQ(contentOf(path), bytes) << "bytes as they are, no line-end translation";
    ASSERT_TRUE(Patch::replaceFileSafely(folder / "b.svp", "b"));
    EXPECT_EQ(contentOf(folder / "b.svp"), "b");
    EXPECT_EQ(entryCount(), 2u);
}

// The disk fills or the drive goes away part way: wherever the write stops, the old file stays
// whole and the partial copy goes.
TEST_F(SafeFileWriteTest, AFailedWriteKeepsTheOldFileWhole)
{
    const fs::path path = writeOld("a.svp");
    const std::string bytes(1000, 'n');
    for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{500}, std::size_t{999}}) {
        Patch::Test::FailingWriter writer(after);
        const Patch::FileWriteResult result = Patch::replaceFileSafely(path, bytes, writer);
        EXPECT_FALSE(result) << "after " << after;
        EXPECT_NE(result.failure.find("\"a.svp\" could not be saved"), std::string::npos) << result.failure;
        EXPECT_EQ(writer.bytesWritten(), after);
        EXPECT_EQ(contentOf(path), "old content\n") << "after " << after;
        EXPECT_EQ(entryCount(), 1u) << "after " << after;
    }
    // A writer that cannot even make its file: a folder the user may not write to.
    Patch::Test::FailingWriter unwritableFolder(Patch::Test::FailingWriter::s_cannotCreate);
    EXPECT_FALSE(Patch::replaceFileSafely(path, bytes, unwritableFolder));
    EXPECT_EQ(contentOf(path), "old content\n");
    EXPECT_EQ(entryCount(), 1u);
}

#ifndef _WIN32
// The system's own writer sees a full disk (a file-size limit here) and says so.
TEST_F(SafeFileWriteTest, TheSystemWriterNoticesAFullDisk)
{
    const fs::path path = writeOld("a.svp");
    Patch::Test::FullDisk fullDisk;
    ASSERT_TRUE(fullDisk.isOn());
    const Patch::FileWriteResult result = Patch::replaceFileSafely(path, std::string(4096, 'z'));
    fullDisk.end();

    EXPECT_EQ(result.failure,
              "\"a.svp\" could not be saved: not all of it could be written (the disk may be full).");
    EXPECT_EQ(contentOf(path), "old content\n");
    EXPECT_EQ(entryCount(), 1u);
}
#endif

TEST_F(SafeFileWriteTest, TargetsThatCannotBeReplacedAreRefusedUntouched)
{
    const fs::path dirTarget = folder / "dir.svp";
    fs::create_directories(dirTarget / "inner");
    EXPECT_FALSE(Patch::replaceFileSafely(dirTarget, "x"));
    EXPECT_TRUE(fs::is_directory(dirTarget / "inner"));

    const fs::path readOnly = writeOld("ro.svp");
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Patch::FileWriteResult result = Patch::replaceFileSafely(readOnly, "x");
    EXPECT_EQ(result.failure, "\"ro.svp\" could not be saved: the file is read-only.");
    EXPECT_EQ(contentOf(readOnly), "old content\n");
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_FALSE(Patch::replaceFileSafely(folder / "no such folder" / "x.svp", "x"));
    EXPECT_FALSE(Patch::replaceFileSafely(fs::path(), "x"));
    EXPECT_EQ(entryCount(), 2u);
}

// A save keeps what the user set on the file: its hidden, system and archive attributes on Windows,
// its permissions elsewhere.
TEST_F(SafeFileWriteTest, TheNewFileKeepsTheOldOnesAttributes)
{
    const fs::path path = writeOld("a.svp");
#ifdef _WIN32
    const DWORD set = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_NE(SetFileAttributesW(path.c_str(), set), 0u);
    ASSERT_TRUE(Patch::replaceFileSafely(path, "new"));
    const DWORD kept = GetFileAttributesW(path.c_str());
    ASSERT_NE(kept, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(kept & (set | FILE_ATTRIBUTE_READONLY), set);
#else
    // Wider than a new file gets under the usual mask, and narrower.
    for (const fs::perms perms :
         {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
              fs::perms::others_read | fs::perms::others_write,
          fs::perms::owner_read | fs::perms::owner_write}) {
        fs::permissions(path, perms, fs::perm_options::replace);
        ASSERT_TRUE(Patch::replaceFileSafely(path, "new"));
        EXPECT_EQ(fs::status(path).permissions(), perms);
    }
#endif
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(entryCount(), 1u);
}

// A file whose name is as long as the system allows is saved all the same, since the temporary
// file's name is short; a save that fails names the system's reason.
TEST_F(SafeFileWriteTest, AFileWithTheLongestNameIsSavedAndAFailureSaysWhy)
{
    const fs::path longest = folder / (std::string(251, 'n') + ".svp");
    ASSERT_TRUE(Patch::replaceFileSafely(longest, "first"));
    ASSERT_TRUE(Patch::replaceFileSafely(longest, "second"));
    EXPECT_EQ(contentOf(longest), "second");
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_LE(Patch::temporaryPathBeside(longest).filename().native().size(), 40u);

    const Patch::FileWriteResult tooLong =
        Patch::replaceFileSafely(folder / (std::string(300, 'n') + ".svp"), "x");
    EXPECT_NE(tooLong.failure.find(" could not be saved: the old file could not be replaced ("),
              std::string::npos)
        << tooLong.failure;
    const Patch::FileWriteResult noFolder =
        Patch::replaceFileSafely(folder / "no such folder" / "x.svp", "x");
    EXPECT_EQ(noFolder.failure.rfind("\"x.svp\" could not be saved: no file can be made in its folder (", 0),
              0u)
        << noFolder.failure;
    EXPECT_EQ(entryCount(), 1u);
}

// Lets threads go at once, when all have come, or one that waits no longer than it may. Not
// std::latch: the Windows build's library waits on an atomic through a condition variable without
// holding its mutex when it looks, so a wake-up that comes between the look and the wait is lost
// and the waiter sleeps for ever.
class StartLine
{
public:
    explicit StartLine(int count) : _left(count) {}

    void arriveAndWait() { arriveAndWaitAtMost(std::chrono::milliseconds::max()); }

    void arriveAndWaitAtMost(std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (--_left <= 0)
            _cv.notify_all();
        else if (patience == std::chrono::milliseconds::max())
            _cv.wait(lock, [this] { return _left <= 0; });
        else
            _cv.wait_for(lock, patience, [this] { return _left <= 0; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    int _left;
};

// The system's writer, once both savers have come to it, or after a wait: two saves that both
// passed the check before either wrote meet here, as two that overlap by a hair would.
class MeetingWriter final : public Patch::FileWriter
{
public:
    Patch::FileWriteResult writeNewFile(const fs::path& path, std::string_view bytes) override
    {
        // Bounded: where saves take turns the other one never comes while this one writes.
        _both.arriveAndWaitAtMost(std::chrono::milliseconds(150));
        return Patch::FileWriter::system().writeNewFile(path, bytes);
    }

private:
    StartLine _both{2};
};

// Two saves of one file, each by an editor that read it before either saved: whatever their
// timing, exactly one is written and the other is refused as changed on disk, so no edit is lost
// unseen. Threads stand in for processes: the lock is the system's, between open files. Free
// rounds race as they come; met rounds hold both writes until both savers are past the check.
TEST_F(SafeFileWriteTest, OfTwoSavesOfTheSameFileOneWinsAndTheOtherIsRefused)
{
    const fs::path path = writeOld("race.svpb");
    // Large enough that a write and its sync outlast the two threads' start.
    const std::array<std::string, 2> bytes{std::string(1 << 18, 'a'), std::string(1 << 18, 'b')};
    for (int round = 0; round < 16; ++round) {
        const bool bMet = round % 4 == 3;
        MeetingWriter meeting;
        Patch::FileWriter& writer = bMet ? meeting : Patch::FileWriter::system();
        const Patch::FileStamp read = Patch::stampOf(path);
        std::array<Patch::FileWriteResult, 2> results;
        StartLine start(2);
        std::array<std::thread, 2> savers;
        for (std::size_t i = 0; i < 2; ++i)
            savers[i] = std::thread([&, i] {
                Patch::FileStamp stamp = read;
                start.arriveAndWait();
                results[i] = Patch::replaceFileSafely(path, bytes[i], writer, &stamp);
            });
        for (std::thread& saver : savers)
            saver.join();

        ASSERT_NE(results[0].isWritten(), results[1].isWritten())
            << "round " << round << (bMet ? " (met)" : "") << ": " << results[0].failure << " / "
            << results[1].failure;
        const std::size_t winner = results[0] ? 0 : 1;
        const Patch::FileWriteResult& loser = results[1 - winner];
        EXPECT_TRUE(loser.bChangedOnDisk) << loser.failure;
        EXPECT_EQ(loser.failure.rfind("\"race.svpb\" could not be saved: it was changed on disk", 0), 0u)
            << loser.failure;
        ASSERT_EQ(contentOf(path), bytes[winner]) << "round " << round;
        ASSERT_EQ(entryCount(), 1u) << "no lock or temporary file is left";
    }
}

// A process that ends while it saves leaves its lock file behind, but the system lets go of the
// lock with the process: the next save takes the file over and removes it.
TEST_F(SafeFileWriteTest, ALockFileLeftByAnEndedProcessDoesNotStopTheNextSave)
{
    const fs::path path = writeOld("Bank.svpb");
    const fs::path lockFile = Patch::SaveLock::lockPathOf(path);
    EXPECT_EQ(lockFile.parent_path(), folder);
    EXPECT_LE(lockFile.filename().native().size(), 25u);
    EXPECT_NE(lockFile, Patch::SaveLock::lockPathOf(folder / "Other.svpb"));
    std::ofstream(lockFile) << "left behind";

    ASSERT_TRUE(Patch::replaceFileSafely(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_FALSE(fs::exists(lockFile));
}

// While one save holds the lock, another save of the file waits for it and then goes on.
TEST_F(SafeFileWriteTest, ASaveWaitsForTheLockOfAnotherSave)
{
    const fs::path path = writeOld("Bank.svpb");
    std::atomic<bool> bSaved{false};
    Patch::FileWriteResult result;
    std::thread saver;
    {
        const Patch::SaveLock held(path);
        ASSERT_TRUE(held.isHeld());
        saver = std::thread([&] {
            result = Patch::replaceFileSafely(path, "new");
            bSaved = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(bSaved) << "saved while another save held the lock";
        EXPECT_EQ(contentOf(path), "old content\n");
    }
    saver.join();
    EXPECT_TRUE(result) << result.failure;
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(entryCount(), 1u);
}

// A save killed part way leaves its temporary file; the next save of that file takes it away,
// and nothing of another file's or of the user's.
TEST_F(SafeFileWriteTest, TheNextSaveRemovesAKilledSavesTemporaryFilesOfItsFileOnly)
{
    const fs::path path = writeOld("Bank.svpb");
    const fs::path other = writeOld("Other.svpb");
    const fs::path killed = Patch::temporaryPathBeside(path);
    const fs::path killedToo = Patch::temporaryPathBeside(path);
    const fs::path othersTemp = Patch::temporaryPathBeside(other);
    for (const fs::path& left : {killed, killedToo, othersTemp})
        std::ofstream(left, std::ios::binary) << "half a bank";
    const std::string killedName = killed.filename().string();
    // Names near a temporary file's but not one of this file's.
    const std::vector<std::string> kept{killedName.substr(0, killedName.size() - 4) + ".svp",
                                        killedName.substr(0, 22) + "~" + killedName.substr(23),
                                        "~svfm" + Patch::sideFileKeyOf(path) + ".tmp", "user's.tmp"};
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "keep";
    EXPECT_TRUE(Patch::isTemporaryFileOf(killed, path));
    EXPECT_FALSE(Patch::isTemporaryFileOf(othersTemp, path));

    ASSERT_TRUE(Patch::replaceFileSafely(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedToo));
    EXPECT_TRUE(fs::exists(othersTemp));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(entryCount(), 3u + kept.size());
}

// A name the system's narrow code page cannot hold is shown in the save's message as the user
// wrote it, in UTF-8.
TEST_F(SafeFileWriteTest, AFailedSavesMessageNamesTheFileAsTheUserWroteIt)
{
    const std::u8string name = u8"Банк ü 音.svpb";
    const fs::path path = folder / fs::path(name);
    std::ofstream(path, std::ios::binary) << "old";
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Patch::FileWriteResult result = Patch::replaceFileSafely(path, "new");
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.failure,
              "\"" + std::string(name.begin(), name.end()) + "\" could not be saved: the file is read-only.");
}

#ifdef _WIN32
// Another program holds the file open: the save is refused with the system's reason, and the
// folder stays as it was.
TEST_F(SafeFileWriteTest, AFileHeldOpenByAnotherProgramIsRefusedAndTheFolderStaysAsItWas)
{
    const fs::path path = writeOld("Bank.svpb");
    for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const Patch::FileWriteResult result = Patch::replaceFileSafely(path, "new");
        CloseHandle(held);
        EXPECT_EQ(
            result.failure.rfind("\"Bank.svpb\" could not be saved: the old file could not be replaced (", 0),
            0u)
            << result.failure;
        EXPECT_EQ(contentOf(path), "old content\n");
        std::string names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names += entry.path().filename().string() + " ";
        EXPECT_EQ(names, "Bank.svpb ") << "share " << share;
    }
}
#else
// The lock file's identity: a save that let go removes its lock file, so one that opened that
// file just before and locks it afterwards holds a lock on a file no longer there, while a third
// save locks the new file of that name. Many threads hand the lock round as fast as they can: no
// two may ever hold it at once. The moment is a matter of microseconds: the threads go on until
// two hold it or every one has held it a thousand times (a few seconds).
TEST_F(SafeFileWriteTest, NoTwoHoldTheLockAtOnceWhileItIsHandedRoundAndItsFileRemade)
{
    const fs::path path = folder / "Bank.svpb";
    std::atomic<int> holders{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> notHeld{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 1000 && mostAtOnce.load() < 2; ++round) {
                const Patch::SaveLock lock(path);
                if (!lock.isHeld()) {
                    ++notHeld;
                    continue;
                }
                const int now = ++holders;
                int most = mostAtOnce.load();
                while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                }
                // Long enough for another save to lock the file of that name meanwhile.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --holders;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(notHeld.load(), 0);
    EXPECT_EQ(entryCount(), 0u);
}
#endif

// A thread that holds the lock of a file and takes it again (a save under a lock its caller took)
// shares it at once; the file goes with the outer lock.
TEST_F(SafeFileWriteTest, ASaveUnderALockItsThreadHoldsGoesOnAtOnce)
{
    const fs::path path = writeOld("Bank.svpb");
    {
        const Patch::SaveLock outer(path);
        ASSERT_TRUE(outer.isHeld());
        EXPECT_TRUE(Patch::SaveLock::isTakenOnThisThread(path));
        std::atomic<bool> bOtherThreadSees{true};
        std::thread([&] { bOtherThreadSees = Patch::SaveLock::isTakenOnThisThread(path); }).join();
        EXPECT_FALSE(bOtherThreadSees);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Patch::replaceFileSafely(path, "new"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(fs::exists(Patch::SaveLock::lockPathOf(path))) << "still held by the outer lock";
    }
    EXPECT_FALSE(Patch::SaveLock::isTakenOnThisThread(path));
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(entryCount(), 1u);
}

std::string partRecord(const std::string& name)
{
    const std::string text = "*** Part ***\nChannel=0\n";
    return "Part=" + name + "\nType=0\nVer=8\nSize=" + std::to_string(text.size()) + "\n" + text;
}

// A failed save of a renamed, edited patch keeps the file, the names and every mark; the next save
// that works writes what reads back the same and clears the marks of what it wrote, the names, but
// not those of the edits, which a patch text does not hold.
TEST_F(SafeFileWriteTest, APatchWhoseSaveFailsKeepsItsMarks)
{
    const std::string text =
        "Patch=Lead\nVer=8\nParts=2\n*** Synth ***\n" + partRecord("A") + partRecord("B");
    const fs::path path = writeOld("Lead.svp", text);
    Patch::Patch patch(path, true);
    patch.setName("Renamed lead");
    patch.getPart(1).setName("Bass");
    patch.markEdited(0, 0.25f);
    patch.getPart(0).markEdited(3, 0.5f);

    Patch::Test::FailingWriter full(10);
    EXPECT_FALSE(patch.save(full));
    EXPECT_EQ(contentOf(path), text);
    EXPECT_TRUE(patch.hasUnsavedChanges());
    EXPECT_EQ(patch.getStoredName(), "Lead");
    EXPECT_EQ(patch.getNameWithMarks(), "Renamed lead *");
    EXPECT_EQ(patch.getPart(1).getNameWithMarks(), "Bass *");

    ASSERT_TRUE(patch.save());
    EXPECT_EQ(patch.getStoredName(), "Renamed lead");
    EXPECT_EQ(patch.getPart(1).getNameWithMarks(), "Bass");
    EXPECT_EQ(patch.getPart(0).getNameWithMarks(), "A *") << "its edit is not in the file";
    EXPECT_TRUE(patch.hasUnsavedChanges()) << "the patch's edit is not in the file";
    EXPECT_EQ(patch.getNameWithMarks(), "Renamed lead *");
    EXPECT_EQ(contentOf(path), patch.getText());
    Patch::Patch reread(path, true);
    EXPECT_EQ(reread.getName(), "Renamed lead");
    ASSERT_EQ(reread.getPartCount(), 2);
    EXPECT_EQ(reread.getPart(1).getName(), "Bass");

    // Without edits, a save leaves nothing unsaved.
    reread.getPart(0).setName("Lead part");
    ASSERT_TRUE(reread.save());
    EXPECT_FALSE(reread.hasUnsavedChanges());
    EXPECT_EQ(reread.getNameWithMarks(), "Renamed lead");
}

TEST_F(SafeFileWriteTest, TemporaryNamesAreOfTheirOwn)
{
    const fs::path path = folder / "a.svp";
    EXPECT_NE(Patch::temporaryPathBeside(path), Patch::temporaryPathBeside(path));
    EXPECT_EQ(Patch::temporaryPathBeside(path).parent_path(), folder);
}

}  // namespace
