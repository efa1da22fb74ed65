/*
 * Checks the patch manager's fixed texts and the two path checks behind its settings. The path
 * tests create real files and folders in a temporary folder, then run a table of paths through the
 * check. An empty path passes both checks, since it means that nothing is set.
 */
#include "editor/manager/logic/ManagerTexts.h"

#include "../patch/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;
using Editor::PatchFolderCheck;

TEST(ManagerTexts, ScanAndInstructionTextsAreWordForWord)
{
    EXPECT_EQ(Editor::scannedText(12), "Scanned 12 patches");
    EXPECT_EQ(Editor::scanDoneText(0), "Done.  Scanned 0 patches.");
    EXPECT_EQ(std::strlen(Editor::s_managerInstructions), 622u);
}

// A suite of its own, because GoogleTest doesn't let plain tests and fixture tests share a suite
// name.
class ManagerPathTest : public LibraryTest::TempFolderTest
{
};

TEST_F(ManagerPathTest, TheInitPatchIsNoneOrAnExistingPatchFileWithTheExactExtension)
{
    LibraryTest::writeFile(folder / "a.svp", "x");
    LibraryTest::writeFile(folder / "b.SVP", "x");
    LibraryTest::writeFile(folder / "c.svpb", "x");
    // A folder with the right extension, so the name alone can't make a path valid.
    fs::create_directories(folder / "d.svp");
    const struct
    {
        fs::path path;
        bool bValid;
    } cases[] = {
        {{}, true},
        {folder / "a.svp", true},
        {folder / "b.SVP", false},
        {folder / "c.svpb", false},
        {folder / "d.svp", false},
        {folder / "missing.svp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::isValidInitPatchPath(c.path, ".svp"), c.bValid) << c.path;
}

TEST_F(ManagerPathTest, ThePatchFolderMustBeAFolderAndNamesNeedNotBeAscii)
{
    // The u8 literal is decoded as UTF-8 whatever the system's code page is.
    const fs::path wide = folder / fs::path(u8"Klänge 音色");
    fs::create_directories(wide);
    LibraryTest::writeFile(folder / "file.svp", "x");
    const struct
    {
        fs::path path;
        PatchFolderCheck check;
    } cases[] = {
        {{}, PatchFolderCheck::Accepted},
        {wide, PatchFolderCheck::Accepted},
        {folder / "nowhere", PatchFolderCheck::Missing},
        {folder / "file.svp", PatchFolderCheck::NotAFolder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::checkPatchFolder(c.path), c.check) << c.path;
    EXPECT_STREQ(Editor::patchFolderText(PatchFolderCheck::Missing), "That directory doesn't exist");
    // An accepted folder gives an empty string, not null, which this comparison tells apart.
    EXPECT_STREQ(Editor::patchFolderText(PatchFolderCheck::Accepted), "");
}
