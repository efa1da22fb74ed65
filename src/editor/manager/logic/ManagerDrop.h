#pragma once

#include "editor/logic/DropEffects.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The decisions of the patch manager's drag and drop: patches dragged into the destination's bank,
// parts into the destination's selected patch, and both rearranged inside the destination. A plain
// drop inserts, one with Ctrl held replaces one item. Everything the window knows of its lists at
// the pointer goes in as plain values, so the rules are tested natively; the window shows the
// message an answer carries on its message line.
namespace Editor {

// The list a drag started in, as its record carries it.
enum class ManagerList : std::int8_t
{
    SourcePatches = 0,
    SourceParts = 1,
    DestinationPatches = 2,
    DestinationParts = 3,
};

constexpr bool carriesParts(ManagerList list)
{
    return list == ManagerList::SourceParts || list == ManagerList::DestinationParts;
}

constexpr std::uint32_t s_dropInsert = s_dropCopy | s_dropLink;   // 5
constexpr std::uint32_t s_dropReplace = s_dropMove | s_dropLink;  // 6
constexpr std::uint32_t s_dropRearrange = s_dropLink;             // 4
constexpr int s_patchesPerBank = 64;
constexpr int s_partsPerPatch = 4;

// The drag's record in the private clipboard format: the list it started in and the number of the
// drag in progress. The rows stay with the window that started the drag (a record names no
// address): a drop takes them from that window's drag in progress only when the number matches.
struct ManagerDragRecord
{
    std::int64_t list = 0;
    std::uint64_t dragNumber = 0;
};
static_assert(sizeof(ManagerDragRecord) == 16);

std::array<std::uint8_t, sizeof(ManagerDragRecord)> encodeDragRecord(ManagerList list,
                                                                     std::uint64_t dragNumber);
// The list of a dropped block when it is the record of the drag in progress: exactly the record's
// size, a list 0..3 and the drag's number; otherwise nothing (another source's data under the same
// format, the editor's own envelope drags among them, or a stale drag).
std::optional<ManagerList> readDragRecord(std::span<const std::uint8_t> block, std::uint64_t dragNumber);

// The effect the window answers and the message its line shows ("" shows nothing new).
struct DropAnswer
{
    std::uint32_t effect = s_dropNone;
    std::string message;
};

// The message line at the start of a drag of count rows: "3 Patches selected", "1 Part selected".
std::string dragSelectionText(ManagerList list, std::size_t count);
// The refusal of a drag from a banks/patches list whose selection holds rows other than patches.
inline constexpr const char* s_onlyPatchesText = "Can only select and copy patches!";
inline constexpr const char* s_tooManyText = "Can't insert that many parts here";
inline constexpr const char* s_activePatchText = "Can't replace the currently active patch";

// What lies under the pointer over the destination's banks/patches list.
struct PatchListTarget
{
    bool bBankShown = false;  // the destination side shows a bank
    int insertPosition = 0;   // 0 .. item count
    int itemRow = -1;         // -1 off the item rows
    int itemCount = 0;
    bool bRowIsCurrent = false;          // the bank's patch at itemRow plays now
    bool bRowIsSourceSelection = false;  // ... is the source side's selected patch itself
};

// What lies under the pointer over the destination's parts list.
struct PartListTarget
{
    bool bPatchSelected = false;  // the destination side has a selected patch
    int insertPosition = 0;       // 0 .. 3
    int itemRow = -1;
    int itemCount = 0;
    int partCount = 0;  // parts of the selected patch
    bool bSourcePatchSelected = false;
    bool bRowIsDraggedPart = false;  // the patch's part at itemRow is the dragged part itself
};

// The answers while the pointer moves over the destination lists: record is the dragged list (no
// value without a record of the drag in progress), count the number of rows dragged, bInsert
// whether Ctrl is up.
DropAnswer dragOverPatchList(std::optional<ManagerList> record, std::size_t count, bool bInsert,
                             const PatchListTarget& target);
DropAnswer dragOverPartList(std::optional<ManagerList> record, std::size_t count, bool bInsert,
                            const PartListTarget& target);

// The edit a drop asks of the patch state.
enum class ManagerDropEdit : std::uint8_t
{
    None,
    MovePatches,    // rearrange inside the destination bank
    InsertPatches,  // clones of the source's patches, inserted or replacing one
    MoveParts,
    InsertParts,
};

// What a drop of effect onto the destination's patches list (bOnPatchList) or parts list does with
// the dragged list; bReplace tells a replacing insert from a plain one.
struct DropEdit
{
    ManagerDropEdit edit = ManagerDropEdit::None;
    bool bReplace = false;
};
DropEdit decideDrop(std::uint32_t effect, std::optional<ManagerList> record, bool bOnPatchList,
                    bool bTargetReady);

}  // namespace Editor
