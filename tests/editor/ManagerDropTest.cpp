// The patch manager's drop rules as tables: what the destination lists answer under the pointer,
// the message line's texts, what a drop edits, and which dragged blocks count as the drag's own.
#include "editor/manager/logic/ManagerDrop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Editor::DropAnswer;
using Editor::ManagerList;
using Editor::PartListTarget;
using Editor::PatchListTarget;

// Where the two tables of drag answers below expect an insertion or a replacement, the drag comes
// from one of these source lists. A drag that starts in a destination list appears there only as a
// rearrangement.
constexpr auto s_source = ManagerList::SourcePatches;
constexpr auto s_sourceParts = ManagerList::SourceParts;

TEST(ManagerDropTest, PatchesOverTheDestinationBank)
{
    // The base target is a shown bank with ten patches, so its rows run from 0 to 9 and row 10 is
    // the first one past the items. Both row flags start false, which lets a case switch on just
    // the one it tests.
    PatchListTarget bank{true, 0, 0, 10, false, false};
    // Works on a copy, so each case changes the position and row without touching the shared base.
    // Row -1 stands for a pointer that is over no item.
    const auto at = [&](int position, int row) {
        PatchListTarget t = bank;
        t.insertPosition = position;
        t.itemRow = row;
        return t;
    };
    // This target and the next use row 3, the row on which the plain replacement succeeds, so the
    // flag alone turns the answer into a refusal. Only the patch that plays now also brings a
    // message; a patch dropped onto itself is refused silently.
    PatchListTarget current = at(0, 3);
    current.bRowIsCurrent = true;
    PatchListTarget itself = at(0, 3);
    itself.bRowIsSourceSelection = true;
    PatchListTarget noBank = bank;
    noBank.bBankShown = false;
    struct Case
    {
        const char* name;
        // Empty when the dragged data carries no record of the drag in progress. The answer is
        // then no effect and no message, even where the same drop would otherwise fit.
        std::optional<ManagerList> record;
        std::size_t count;
        bool bInsert;
        PatchListTarget target;
        std::uint32_t effect;
        const char* message;
    };
    // The limit comes from the insert position plus the dragged count, with 64 as the highest sum:
    // 61 + 3 = 64 is accepted, 62 + 3 = 65 is refused with a message. The bank's own ten patches
    // play no part in it. Replacing ignores the position and instead needs one dragged patch and a
    // row that holds an item.
    const std::vector<Case> cases = {
        {"three at 61 fit", s_source, 3, true, at(61, -1), Editor::s_dropInsert, ""},
        {"three at 62 do not, whatever the bank's size", s_source, 3, true, at(62, -1), 0,
         Editor::s_tooManyText},
        {"no bank shown", s_source, 1, true, noBank, 0, ""},
        {"no record of this drag", std::nullopt, 1, true, bank, 0, ""},
        {"rearranging inside the bank", ManagerList::DestinationPatches, 2, false, bank,
         Editor::s_dropRearrange, ""},
        {"parts onto the patches list", s_sourceParts, 1, true, bank, 0, ""},
        {"replacing one patch", s_source, 1, false, at(0, 3), Editor::s_dropReplace, ""},
        {"replacing needs exactly one", s_source, 2, false, at(0, 3), 0, ""},
        {"replacing off the rows", s_source, 1, false, at(0, -1), 0, ""},
        {"replacing past the items", s_source, 1, false, at(0, 10), 0, ""},
        {"the patch that plays now", s_source, 1, false, current, 0, Editor::s_activePatchText},
        {"a patch onto itself", s_source, 1, false, itself, 0, ""},
    };
    for (const Case& c : cases) {
        const DropAnswer answer = Editor::dragOverPatchList(c.record, c.count, c.bInsert, c.target);
        EXPECT_EQ(answer.effect, c.effect) << c.name;
        EXPECT_EQ(answer.message, c.message) << c.name;
    }
}

TEST(ManagerDropTest, PartsOverTheDestinationPatch)
{
    // The one `parts` value fills two neighbouring fields, so no case here has them differ. The
    // row defaults to -1 because insertions go by position; the replacement cases pass a row of
    // their own.
    const auto patchOf = [](int parts, int position, int row = -1) {
        return PartListTarget{true, position, row, parts, parts, true, false};
    };
    PartListTarget noPatch = patchOf(2, 0);
    noPatch.bPatchSelected = false;
    // Row 1 of a two-part patch is the target that accepts a replacement further down, so here and
    // in the next target the single changed flag causes the refusal.
    PartListTarget noSource = patchOf(2, 0, 1);
    noSource.bSourcePatchSelected = false;
    PartListTarget same = patchOf(2, 0, 1);
    same.bRowIsDraggedPart = true;
    struct Case
    {
        const char* name;
        std::optional<ManagerList> record;
        std::size_t count;
        bool bInsert;
        PartListTarget target;
        std::uint32_t effect;
        const char* message;
    };
    // A patch has four part slots. Two parts dropped into a patch of three make five, so one is
    // evicted; into a patch of four, two are. Eviction doesn't help when the dropped parts
    // themselves run past the last slot: two at position 3 would need 3 + 2 = 5 slots, so that
    // drop is refused although the patch holds just one part.
    const std::vector<Case> cases = {
        {"two into a patch of two", s_sourceParts, 2, true, patchOf(2, 1), Editor::s_dropInsert, ""},
        {"two into three evicts one", s_sourceParts, 2, true, patchOf(3, 1), Editor::s_dropInsert,
         "1 part will get evicted"},
        {"two into four evicts two", s_sourceParts, 2, true, patchOf(4, 1), Editor::s_dropInsert,
         "2 parts will get evicted"},
        {"more than the slots below the position", s_sourceParts, 2, true, patchOf(1, 3), 0,
         Editor::s_tooManyText},
        {"no selected patch", s_sourceParts, 1, true, noPatch, 0, ""},
        {"rearranging inside the patch", ManagerList::DestinationParts, 1, true, patchOf(3, 0),
         Editor::s_dropRearrange, ""},
        {"patches onto the parts list", s_source, 1, true, patchOf(1, 0), 0, ""},
        {"no record of this drag", std::nullopt, 1, true, patchOf(1, 0), 0, ""},
        {"replacing one part", s_sourceParts, 1, false, patchOf(2, 0, 1), Editor::s_dropReplace, ""},
        {"replacing needs exactly one", s_sourceParts, 2, false, patchOf(2, 0, 1), 0, ""},
        {"replacing off the rows", s_sourceParts, 1, false, patchOf(2, 0, 2), 0, ""},
        {"replacing without a source patch", s_sourceParts, 1, false, noSource, 0, ""},
        {"a part onto itself", s_sourceParts, 1, false, same, 0, ""},
    };
    for (const Case& c : cases) {
        const DropAnswer answer = Editor::dragOverPartList(c.record, c.count, c.bInsert, c.target);
        EXPECT_EQ(answer.effect, c.effect) << c.name;
        EXPECT_EQ(answer.message, c.message) << c.name;
    }
}

// An edit comes out only when the effect, the drag's record and the list under the pointer agree
// and the target is ready. Replacing shares the insert edit and differs by its flag alone.
TEST(ManagerDropTest, WhatADropEdits)
{
    using Editor::ManagerDropEdit;
    struct Case
    {
        std::uint32_t effect;
        std::optional<ManagerList> record;
        bool bOnPatchList;
        bool bReady;
        ManagerDropEdit edit;
        bool bReplace;
    };
    // The last five rows each break one condition of a working drop: the wrong kind of list (both
    // ways round), not ready, no record, and a scroll effect that carries no edit.
    const std::vector<Case> cases = {
        {Editor::s_dropInsert, s_source, true, true, ManagerDropEdit::InsertPatches, false},
        {Editor::s_dropReplace, s_source, true, true, ManagerDropEdit::InsertPatches, true},
        {Editor::s_dropRearrange, ManagerList::DestinationPatches, true, true, ManagerDropEdit::MovePatches,
         false},
        {Editor::s_dropInsert, s_sourceParts, false, true, ManagerDropEdit::InsertParts, false},
        {Editor::s_dropReplace, s_sourceParts, false, true, ManagerDropEdit::InsertParts, true},
        {Editor::s_dropRearrange, ManagerList::DestinationParts, false, true, ManagerDropEdit::MoveParts,
         false},
        {Editor::s_dropInsert, s_source, false, true, ManagerDropEdit::None, false},
        {Editor::s_dropInsert, s_sourceParts, true, true, ManagerDropEdit::None, false},
        {Editor::s_dropInsert, s_source, true, false, ManagerDropEdit::None, false},
        {Editor::s_dropInsert, std::nullopt, true, true, ManagerDropEdit::None, false},
        {Editor::s_dropScroll, s_source, true, true, ManagerDropEdit::None, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Editor::DropEdit edit = Editor::decideDrop(c.effect, c.record, c.bOnPatchList, c.bReady);
        // The cases have no names, so the index tells which row failed.
        EXPECT_EQ(edit.edit, c.edit) << i;
        EXPECT_EQ(edit.bReplace, c.bReplace) << i;
    }
}

TEST(ManagerDropTest, OnlyTheDragInProgressRecordIsTaken)
{
    // The 7 identifies the drag: reading gives the list back only when asked with the same number.
    const auto block = Editor::encodeDragRecord(ManagerList::DestinationParts, 7);
    EXPECT_EQ(Editor::readDragRecord(block, 7), ManagerList::DestinationParts);
    // A stale drag, a block of another size (the envelope drags' four bytes among them), a list
    // outside 0..3.
    EXPECT_EQ(Editor::readDragRecord(block, 8), std::nullopt);
    // The size must match exactly, so a block cut short is refused, and so is the longer one below
    // with a single zero byte added.
    EXPECT_EQ(Editor::readDragRecord(std::span(block).first(4), 7), std::nullopt);
    std::vector<std::uint8_t> longer(block.begin(), block.end());
    longer.push_back(0);
    EXPECT_EQ(Editor::readDragRecord(longer, 7), std::nullopt);
    auto bad = Editor::encodeDragRecord(ManagerList::SourcePatches, 7);
    // The first byte holds the list, and 4 is the first value past the last list.
    bad[0] = 4;
    EXPECT_EQ(Editor::readDragRecord(bad, 7), std::nullopt);
    // Read as a signed byte this would be -1 and pass a check against the upper bound alone, so
    // the top of the byte's range is tried too.
    bad[0] = 0xFF;
    EXPECT_EQ(Editor::readDragRecord(bad, 7), std::nullopt);
}

// The noun follows what the list holds, whether it is a source or a destination, and is singular
// only for a count of one.
TEST(ManagerDropTest, SelectionTexts)
{
    EXPECT_EQ(Editor::dragSelectionText(ManagerList::SourcePatches, 3), "3 Patches selected");
    EXPECT_EQ(Editor::dragSelectionText(ManagerList::DestinationPatches, 1), "1 Patch selected");
    EXPECT_EQ(Editor::dragSelectionText(ManagerList::SourceParts, 1), "1 Part selected");
    EXPECT_EQ(Editor::dragSelectionText(ManagerList::DestinationParts, 2), "2 Parts selected");
}

}  // namespace
