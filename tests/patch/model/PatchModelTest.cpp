/*
 * Exercises patches held in memory, without files: how names are shortened and shared between a
 * patch and its parts, how parts are inserted, removed and moved, and which marks show an unsaved
 * change. Names and edits take different routes: generating the text commits pending names as
 * stored ones, while edited values stay outside the text and keep their star. Parts are tagged
 * with single letters, so a string such as "AXBC" shows order and count at once.
 */
#include "patch/model/Bank.h"
#include "patch/model/Patch.h"
#include "patch/model/Utf8Prefix.h"
#include "patch/state/InitPatch.h"

#include "patch/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

using Patch::Part;
using Patch::PatchBase;
using Patch::Test::partNames;
using Patch::Test::partText;
using Patch::Test::patchWithParts;

TEST(PatchModel, NamesKeep24CharactersAndPassBetweenAOnePartPatchAndItsInitPart)
{
    // The name has 30 characters and is cut after 24, in the middle of "characters". With a single
    // part that still has its initial name, the new name goes to the part as well.
    Patch::DefaultInitPatch init(1);
    init.setName("A name of thirty characters!!!");
    EXPECT_EQ(init.getName(), "A name of thirty charact");
    EXPECT_EQ(init.getPart(0).getName(), "A name of thirty charact") << "the only part was still Init";
    EXPECT_EQ(init.getNameWithMarks(), "A name of thirty charact *");

    auto patch = patchWithParts("AB");
    // Only part 0 lends its name to the patch, which is why renaming part 1 below leaves "Lead" in
    // place.
    patch->setPartName(0, "Lead");
    EXPECT_EQ(patch->getName(), "Lead") << "part 0 names a patch without a pending name";
    patch->setPartName(1, "Pad");
    EXPECT_EQ(patch->getName(), "Lead");
    EXPECT_EQ(patch->getNameWithMarks(), "Lead *");

    // Generating the text commits the names; the edits stay, and so does their mark, since the
    // text does not hold them.
    patch->getPart(1).markEdited(3, 0.25f);
    const std::string text = patch->getText();
    EXPECT_EQ(text.rfind("Patch=Lead\n", 0), 0u);
    EXPECT_NE(text.find("Part=Pad\n"), std::string::npos);
    EXPECT_EQ(patch->getStoredName(), "Lead");
    EXPECT_EQ(patch->getPart(1).getStoredName(), "Pad");
    EXPECT_EQ(patch->getPart(1).getNameWithMarks(), "Pad *");
    EXPECT_TRUE(patch->hasUnsavedChanges());
    EXPECT_EQ(patch->getPart(1).getEdits().size(), 1u);
    EXPECT_EQ(patch->getText(), text) << "unchanged: the stored text, byte for byte";

    EXPECT_THROW(patch->getPart(2), std::out_of_range);
    try {
        // A negative index must be caught as well as one past the end, and with this exact
        // message.
        patch->setPartName(-1, "X");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

// A name too long for its line is cut between two characters of its UTF-8, never inside one; bytes
// that are no UTF-8 are cut where the limit falls.
TEST(PatchModel, NamesAreCutBetweenCharacters)
{
    const std::string x23(23, 'x');
    // Limits count bytes, not characters. In the case with limit 6, two four-byte characters make
    // 8 bytes and the limit falls inside the second, so 4 bytes remain. A result can therefore be
    // up to three bytes shorter than the limit, as with "x" at limit 4.
    const struct
    {
        std::string name;
        std::size_t limit;
        std::string kept;
    } cases[] = {
        {x23 + "\xC3\xA9", 24, x23},               // é across the limit
        {x23 + "\xC3\xA9", 25, x23 + "\xC3\xA9"},  // é just fits
        {"xx\xE2\x82\xAC", 4, "xx"},               // € cut after its second byte
        {"x\xE2\x82\xAC", 3, "x"},                 // € cut after its first byte
        {"x\xF0\x9F\x8E\xB9", 4, "x"},             // a four-byte character
        {"\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", 6, "\xF0\x9F\x8E\xB9"},
        {std::string(30, '\xE9'), 24, std::string(24, '\xE9')},  // Latin-1 bytes, no UTF-8
        {"abc\x80\x80\x80\x80\x80", 5, "abc\x80\x80"},           // continuation bytes without a lead
        {"short", 24, "short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patch::utf8Prefix(c.name, c.limit), c.kept) << c.name << " at " << c.limit;

    // Every kind of name the files hold: patch and part names of 24 bytes, bank names of 49.
    auto patch = patchWithParts("AB");
    // 23 + 2 bytes exceed 24, so é goes entirely. The part name has 22 + 3 bytes and drops to 22,
    // and the bank name has 48 + 2 against a limit of 49 and drops to 48.
    patch->setName(x23 + "\xC3\xA9");
    EXPECT_EQ(patch->getName(), x23);
    patch->setPartName(1, std::string(22, 'p') + "\xE2\x82\xAC");
    EXPECT_EQ(patch->getPart(1).getName(), std::string(22, 'p'));
    Patch::Bank bank("B");
    bank.setName(std::string(48, 'b') + "\xC3\xBC");
    EXPECT_EQ(bank.getName(), std::string(48, 'b'));
}

TEST(PatchModel, AFullPatchKeepsFourPartsAndTheLastPartCannotBeRemoved)
{
    const struct
    {
        // Index 4 and above lie behind the fourth part, so X itself is the one lost; a negative
        // index counts as 0. Elsewhere X pushes D out. The patch is marked modified even when its
        // parts end up as they were.
        int index;
        const char* result;
    } inserts[] = {{0, "XABC"}, {1, "AXBC"}, {3, "ABCX"}, {4, "ABCD"}, {9, "ABCD"}, {-3, "XABC"}};
    for (const auto& c : inserts) {
        auto patch = patchWithParts("ABCD");
        patch->insertPart(c.index, std::make_unique<Part>("X", partText("X"), 8));
        EXPECT_EQ(partNames(*patch), c.result) << c.index;
        EXPECT_TRUE(patch->isModified());
    }
    auto two = patchWithParts("AB");
    // With room left, the insert only shifts: B moves from 1 to 2 and nothing drops off the end.
    two->insertPart(1, std::make_unique<Part>("X", partText("X"), 8));
    EXPECT_EQ(partNames(*two), "AXB");

    auto single = patchWithParts("A");
    // A refused removal returns false and must leave the modified flag alone as well as the part.
    EXPECT_FALSE(single->removePart(0));
    EXPECT_EQ(single->getPartCount(), 1);
    EXPECT_FALSE(single->isModified());
    EXPECT_TRUE(two->removePart(0));
    EXPECT_EQ(partNames(*two), "XB");
}

TEST(PatchModel, MovingPartsAsABlock)
{
    // drop refers to the order before the move. A block moving down lands behind the part at drop,
    // so {0, 1} to 3 gives CDAB, and one moving up lands in front of it. In the last case A and C
    // are gathered behind B. moveParts returns true even where the order stays the same.
    const struct
    {
        const char* parts;
        int drop;
        std::set<int> indices;
        const char* result;
    } cases[] = {
        {"ABCD", 3, {0, 1}, "CDAB"}, {"ABCD", 0, {2, 3}, "CDAB"}, {"ABCD", 1, {0, 1}, "ABCD"},
        {"ABCD", 3, {2, 3}, "ABCD"}, {"ABCD", 2, {2}, "ABCD"},    {"ABCD", 0, {3}, "DABC"},
        {"ABCD", 4, {0}, "BCDA"},    {"ABC", 2, {0, 2}, "BAC"},
    };
    for (const auto& c : cases) {
        auto patch = patchWithParts(c.parts);
        EXPECT_TRUE(patch->moveParts(c.drop, c.indices));
        EXPECT_EQ(partNames(*patch), c.result) << c.parts << " to " << c.drop;
        EXPECT_FALSE(patch->isModified()) << "a reorder is no change to save";
    }
}

TEST(PatchModel, DecorationsAndMarks)
{
    auto host = patchWithParts("AB");
    EXPECT_EQ(host->getDecoration(true), "[host]++");
    // Being current changes the decoration but sets no star; that takes an edited value.
    host->setCurrent(true);
    EXPECT_EQ(host->getDisplayName(1, false), "[host][cur]++");
    EXPECT_EQ(host->getStatusMarks(), "");
    host->markEdited(2, 0.5f);
    EXPECT_EQ(host->getStatusMarks(), " *");

    Patch::DefaultInitPatch init(3);
    EXPECT_EQ(init.getPartCount(), 3);
    EXPECT_EQ(init.getDecoration(true), "Init");
    init.setCurrent(true);
    EXPECT_EQ(init.getDecoration(true), "[cur]Init");
    EXPECT_EQ(init.getIconIndex(), 0);
    EXPECT_TRUE(init.isLocked());
    EXPECT_FALSE(init.isNative());
    // An edit in one part marks both the part and the patch that holds it. The part is fetched
    // again for each check instead of being kept across the revert, which replaces the parts.
    init.getPart(2).markEdited(1, 1.0f);
    EXPECT_EQ(init.getPart(2).getStatusMarks(), " *");
    EXPECT_EQ(init.getStatusMarks(), " *");
    init.revert();
    EXPECT_EQ(init.getStatusMarks(), "") << "a revert reads the parts anew";
}
