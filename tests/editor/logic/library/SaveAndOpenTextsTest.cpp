// The texts of the editor's file dialogs and its "Save..." menu: the filters of the three file
// types, the file name suggested for a patch name, and the menu's rows with their enabled rules.

#include "editor/logic/library/FileFilters.h"
#include "editor/logic/library/SaveFileName.h"
#include "editor/logic/library/SaveMenuModel.h"

#include <gtest/gtest.h>

using Editor::makeFileFilter;
using Editor::SaveMenuModel;
using Editor::suggestedFileName;

// A known extension yields one description and pattern pair, each part closed by a bar. Anything
// else yields an empty string, so a missing dot, a longer extension or other letter case falls
// back to no filter at all.
TEST(FileFiltersTest, EachTypeByItsExactExtension)
{
    const struct
    {
        const wchar_t* extension;
        const wchar_t* filter;
    } cases[] = {
        {L".svp", L"Solvane FM Patches|*.svp|"},
        {L".svpb", L"Solvane FM Patch banks|*.svpb|"},
        {L".syx", L"System Exclusive files|*.syx|"},
        {L".SVP", L""},  // the comparison is exact
        {L"svp", L""},
        {L".svpbx", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeFileFilter(c.extension), c.filter) << std::wstring(c.extension).size();
}

// The first entry joins the three patterns with semicolons, then the three single filters follow
// and a second bar ends the list. A new file type therefore has to appear twice, in the joined
// pattern and as its own entry.
TEST(FileFiltersTest, TheOpenDialogOffersEveryTypeTogetherThenEachAlone)
{
    EXPECT_EQ(Editor::openDialogFilter(), L"Any|*.svp;*.svpb;*.syx|Solvane FM Patches|*.svp|"
                                          L"Solvane FM Patch banks|*.svpb|System Exclusive files|*.syx||");
}

// Each forbidden character, a control character such as tab included, becomes one underscore, so
// path separators cannot lead out of the folder. Trailing dots are dropped, and a name with
// nothing left becomes "Untitled". A reserved device name gets its underscore before the
// extension, as in "NUL_.backup"; the whole stem has to match, so "Console" stays.
TEST(SaveFileNameTest, APatchNameBecomesAFileNameInTheChosenFolder)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Bright Bells", "Bright Bells"},
        {"..\\..\\Windows\\evil", ".._.._Windows_evil"},
        {"..", "Untitled"},
        {"Pad/Strings", "Pad_Strings"},
        {"C:\\Temp", "C__Temp"},
        {"What? <Lead> \"A|B\" *", "What_ _Lead_ _A_B_ _"},
        {"Tab\there", "Tab_here"},
        {"Ends with dots...", "Ends with dots"},
        {"  ", "Untitled"},
        {"", "Untitled"},
        {"con", "con_"},
        {"NUL.backup", "NUL_.backup"},
        {"COM1", "COM1_"},
        {"LPT9", "LPT9_"},
        {"COM0", "COM0"},
        {"Console", "Console"},
        {"Kl\xC3\xA4nge", "Kl\xC3\xA4nge"},  // UTF-8 letters are kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestedFileName(c.name), c.file) << c.name;
}

TEST(SaveMenuModelTest, RowsAreEnabledByTheirQuestionsAskedAtEachLook)
{
    constexpr std::uint64_t key = 0x1234;
    bool bBank = false;
    bool bPatch = true;
    // The questions capture the two flags by reference, so flipping a flag below changes the next
    // answer without building a new model.
    SaveMenuModel model(
        key, [&] { return bBank; }, [&] { return bPatch; });

    ASSERT_EQ(model.itemCount(key, true), 3);
    // Checks what the three rows share (no number, no indent, no colour) and returns what differs
    // between them.
    const auto row = [&](int i) {
        Controls::ListItem* pItem = model.item(key, i);
        EXPECT_EQ(pItem->number(), -1);
        EXPECT_EQ(pItem->indentLevel(), 0);
        EXPECT_EQ(pItem->colour(), Controls::noColour);
        return std::make_pair(pItem->text(0), pItem->isEnabled());
    };
    EXPECT_EQ(row(0), std::make_pair(std::string("Save bank"), false));
    EXPECT_EQ(row(1), std::make_pair(std::string("Save patch"), true));
    EXPECT_EQ(row(2), std::make_pair(std::string("Copy to new patch"), true));

    bBank = true;
    bPatch = false;
    EXPECT_TRUE(model.item(key, 0)->isEnabled());
    EXPECT_FALSE(model.item(key, 1)->isEnabled());
    // Row 3 is one past the last row and gives null, not an empty item.
    EXPECT_EQ(model.item(key, 3), nullptr);
    EXPECT_EQ(model.extraRows(key).leading, 0);
    EXPECT_EQ(model.columnMode(key), 1);
    EXPECT_FALSE(model.showNumbers(key));

    // Another list's key sees nothing.
    EXPECT_EQ(model.itemCount(key + 1, true), 0);
    EXPECT_EQ(model.item(key + 1, 0), nullptr);
}
