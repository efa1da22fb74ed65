#include "patch/model/Bank.h"
#include "patch/model/Patch.h"

#include "patch/LibraryTestSupport.h"
#include "patch/PatchTestSupport.h"
#include "patch/disk/FailingWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Patch::Bank;
using Patch::Test::partNames;
using Patch::Test::patchText;

namespace {

namespace fs = std::filesystem;

class SavingTest : public LibraryTest::TempFolderTest
{
};

// What a bank holds, patch by patch: name, part names and text.
std::vector<std::string> contentOf(Bank& bank)
{
    std::vector<std::string> content;
    for (int i = 0; i < bank.getChildCount(); ++i) {
        Patch::PatchBase& patch = bank.getPatch(i);
        patch.ensureLoaded();
        content.push_back(patch.getName() + "|" + partNames(patch) + "|" + patch.getText());
    }
    return content;
}

// A bank file of one-part patches with whole texts.
std::string bankFileOf(const std::string& name, const std::vector<std::string>& patches)
{
    std::string head = name + "\n0\n" + std::to_string(patches.size()) + "\n";
    std::string texts;
    for (const std::string& patch : patches) {
        const std::string text = patchText("a", patch);
        head += patch + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    return head + texts;
}

}  // namespace

// Whatever a bank holds, the file saved reads back as the same patches.
TEST_F(SavingTest, EverySavedBankReadsBackTheSame)
{
    const std::string longName(24, 'N');
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> patches;  // name, part names
    } cases[] = {
        {"one part", {{"A", "a"}}},
        {"every part count", {{"One", "a"}, {"Two", "ab"}, {"Three", "abc"}, {"Four", "abcd"}}},
        {"long names", {{longName, "a"}, {std::string(43, 'x'), "ab"}}},
        {"a big bank", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto patches = c.patches;
        if (patches.empty())
            for (int i = 0; i < 130; ++i)
                patches.emplace_back("P" + std::to_string(i), std::string(1 + i % 4, 'p'));
        Bank bank(std::string(c.what) + " " + std::string(60, 'b'));
        for (const auto& [name, parts] : patches)
            bank.addChild(std::make_unique<Patch::Patch>(name, patchText(parts, name), false));
        bank.getPatch(0).setName(longName + "and more");
        bank.setPath(folder / (std::string(c.what) + ".svpb"));
        ASSERT_TRUE(bank.save());
        EXPECT_FALSE(bank.hasUnsavedChanges());

        Bank reread(bank.getPath(), true);
        EXPECT_EQ(reread.getName(), bank.getName());
        EXPECT_EQ(contentOf(reread), contentOf(bank));
        EXPECT_FALSE(reread.hasUnsavedChanges());
    }

    // A bank of no patches is a file its reader refuses: it is not written.
    Bank empty("Empty");
    empty.setPath(folder / "empty.svpb");
    EXPECT_FALSE(empty.save());
    EXPECT_FALSE(fs::exists(folder / "empty.svpb"));
}

// A failed save of a renamed bank with a renamed and an edited patch keeps the file, the patch
// objects and every mark; the next save that works bakes the edit and clears them.
TEST_F(SavingTest, ABankWhoseSaveFailsKeepsItsFileAndMarks)
{
    const std::string bytes = bankFileOf("Pads", {"A", "B"});
    const fs::path path = folder / "Pads.svpb";
    LibraryTest::writeFile(path, bytes);
    Bank bank(path, false);
    bank.setName("Strings");
    bank.getPatch(0).setName("Renamed");
    Patch::PatchBase* pEdited = &bank.getPatch(1);
    pEdited->markEdited(0, 0.25f);

    for (std::size_t after : {std::size_t{0}, std::size_t{20}}) {
        Patch::Test::FailingWriter full(after);
        EXPECT_FALSE(bank.save(full));
        EXPECT_EQ(LibraryTest::readFile(path), bytes);
        EXPECT_EQ(bank.getStatusMarks(), " *");
        EXPECT_EQ(bank.getName(), "Strings");
        EXPECT_EQ(bank.getPatch(0).getNameWithMarks(), "Renamed *");
        EXPECT_EQ(&bank.getPatch(1), pEdited) << "the edited patch is still the same object";
        EXPECT_EQ(pEdited->getEdits().size(), 1u);
    }

    ASSERT_TRUE(bank.save());
    EXPECT_EQ(bank.getStatusMarks(), "");
    EXPECT_EQ(bank.getPatch(0).getNameWithMarks(), "Renamed");
    EXPECT_TRUE(bank.getPatch(1).getEdits().empty()) << "baked into its text";
    Bank reread(path, false);
    EXPECT_EQ(reread.getName(), "Strings");
    EXPECT_EQ(contentOf(reread), contentOf(bank));
}
