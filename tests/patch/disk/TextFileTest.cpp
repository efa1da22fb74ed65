#include "patch/PrefsTestSupport.h"
#include "patch/disk/FullDisk.h"

#include "patch/disk/TextFile.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class TextFileTest : public PrefsFolderTest
{
protected:
    void writeOld(const fs::path& path)
    {
        std::ofstream os(path, std::ios::binary);
        os << "old content\n";
    }

    std::size_t entryCount() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
    }
};

TEST_F(TextFileTest, ReplacesTheContentAndLeavesNoTemporaryFile)
{
    const fs::path path = folder / "a.cfg";
    writeOld(path);
    ASSERT_TRUE(Patch::replaceTextFile(path, "A=1\nB=2\n"));
    EXPECT_EQ(Patch::readTextFile(path), "A=1\nB=2\n");
    EXPECT_EQ(entryCount(), 1u);

    // A new file is made as well.
    ASSERT_TRUE(Patch::replaceTextFile(folder / "b.cfg", "C=3\n"));
    EXPECT_EQ(Patch::readTextFile(folder / "b.cfg"), "C=3\n");
}

TEST_F(TextFileTest, ReadStripsOnlyCarriageReturnsBeforeNewlines)
{
    const fs::path path = folder / "crlf.cfg";
    {
        std::ofstream os(path, std::ios::binary);
        os << "A=1\r\nB=\r2\r\n\r\nC=3\r";
    }
    EXPECT_EQ(Patch::readTextFile(path), "A=1\nB=\r2\n\nC=3\r");
    EXPECT_EQ(Patch::readTextFile(folder / "missing.cfg"), "");
}

TEST_F(TextFileTest, UnwritableTargetsLeaveTheOldFileIntact)
{
    // A target that is a folder cannot be written in any way.
    const fs::path dirTarget = folder / "dir.cfg";
    fs::create_directory(dirTarget);
    fs::create_directory(dirTarget / "inner");
    EXPECT_FALSE(Patch::replaceTextFile(dirTarget, "X=1\n"));
    EXPECT_TRUE(fs::is_directory(dirTarget / "inner"));

    // A read-only file is the user's to keep.
    const fs::path readOnly = folder / "ro.cfg";
    writeOld(readOnly);
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(Patch::replaceTextFile(readOnly, "X=1\n"));
    EXPECT_EQ(Patch::readTextFile(readOnly), "old content\n");
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_EQ(entryCount(), 2u);
    EXPECT_FALSE(Patch::replaceTextFile(folder / "no such folder" / "x.cfg", "X=1\n"));
    EXPECT_FALSE(Patch::replaceTextFile(fs::path(), "X=1\n"));
}

// Without a temporary file the old file stays as it was: written in place, a kill part way would
// leave neither the old content nor the new.
TEST_F(TextFileTest, NeverWritesInPlaceWhenNoTemporaryFileCanBeMade)
{
    const fs::path path = folder / "a.cfg";
    writeOld(path);
    EXPECT_FALSE(Patch::replaceTextFileVia(path, "A=1\n", folder / "no such folder" / "a.tmp"));
    EXPECT_EQ(Patch::readTextFile(path), "old content\n");
}

#ifndef _WIN32
// The disk fills up while the new content is written: the old content survives whole.
TEST_F(TextFileTest, FailureWhileWritingKeepsTheOldContent)
{
    const fs::path path = folder / "a.cfg";
    writeOld(path);
    const std::string big(4096, 'z');

    Patch::Test::FullDisk fullDisk;
    ASSERT_TRUE(fullDisk.isOn());
    const bool bWritten = Patch::replaceTextFile(path, big);
    fullDisk.end();

    EXPECT_FALSE(bWritten);
    EXPECT_EQ(Patch::readTextFile(path), "old content\n");
    EXPECT_EQ(entryCount(), 1u);
}
#endif

}  // namespace
