/*
 * Holds the rules for dragging patches and parts between the manager's lists, without touching a
 * window or the library. A drag's origin travels as a block of bytes; while the pointer moves, the
 * two dragOver functions turn the origin and the target's state into an effect and a hint, and
 * decideDrop() finally names the edit to make.
 */
#include "editor/manager/logic/ManagerDrop.h"

#include <cstring>

namespace Editor {

std::array<std::uint8_t, sizeof(ManagerDragRecord)> encodeDragRecord(ManagerList list,
                                                                     std::uint64_t dragNumber)
{
    const ManagerDragRecord record{static_cast<std::int64_t>(list), dragNumber};
    std::array<std::uint8_t, sizeof(ManagerDragRecord)> block{};
    std::memcpy(block.data(), &record, sizeof record);
    return block;
}

// Gives the origin list only for a block of the exact size, a list number from 0 to 3 and the
// number of the running drag. The range is tested before the cast, so that the result is a real
// enumerator, and a record from an earlier drag is refused.
std::optional<ManagerList> readDragRecord(std::span<const std::uint8_t> block, std::uint64_t dragNumber)
{
    if (block.size() != sizeof(ManagerDragRecord))
        return std::nullopt;
    ManagerDragRecord record;
    std::memcpy(&record, block.data(), sizeof record);
    if (record.list < 0 || record.list > 3 || record.dragNumber != dragNumber)
        return std::nullopt;
    return static_cast<ManagerList>(record.list);
}

// Gives "1 Part selected" or "3 Patches selected".
std::string dragSelectionText(ManagerList list, std::size_t count)
{
    const char* noun =
        carriesParts(list) ? (count == 1 ? " Part" : " Parts") : (count == 1 ? " Patch" : " Patches");
    return std::to_string(count) + noun + " selected";
}

DropAnswer dragOverPatchList(std::optional<ManagerList> record, std::size_t count, bool bInsert,
                             const PatchListTarget& target)
{
    // Patches drop only into a bank.
    if (!target.bBankShown || !record)
        return {};
    if (*record == ManagerList::DestinationPatches)
        return {s_dropRearrange, {}};
    if (*record != ManagerList::SourcePatches)
        return {};
    if (bInsert) {
        // The block has to fit between the insert position and the end of the bank: 2 patches at
        // position 3 need a bank of at least 5.
        if (static_cast<std::size_t>(target.insertPosition) + count <=
            static_cast<std::size_t>(s_patchesPerBank))
            return {s_dropInsert, {}};
        return {s_dropNone, s_tooManyText};
    }
    // Replacing needs exactly one dragged patch over an existing row.
    if (count != 1 || target.itemRow < 0 || target.itemRow >= target.itemCount)
        return {};
    if (target.bRowIsCurrent)
        return {s_dropNone, s_activePatchText};
    if (target.bRowIsSourceSelection)
        return {};
    return {s_dropReplace, {}};
}

DropAnswer dragOverPartList(std::optional<ManagerList> record, std::size_t count, bool bInsert,
                            const PartListTarget& target)
{
    if (!target.bPatchSelected || !record)
        return {};
    if (*record == ManagerList::DestinationParts)
        return {s_dropRearrange, {}};
    if (*record != ManagerList::SourceParts)
        return {};
    if (bInsert) {
        // The new parts themselves must fit behind the insert position; parts already there may be
        // pushed out, which the next step counts.
        if (count > static_cast<std::size_t>(s_partsPerPatch - target.insertPosition))
            return {s_dropNone, s_tooManyText};
        // With two places free, inserting three parts evicts one; zero or less means there is room
        // and no hint is needed.
        const int evicted = target.partCount + static_cast<int>(count) - s_partsPerPatch;
        if (evicted <= 0)
            return {s_dropInsert, {}};
        return {s_dropInsert, (evicted == 1 ? std::string("1 part") : std::to_string(evicted) + " parts") +
                                  " will get evicted"};
    }
    if (count != 1 || target.itemRow < 0 || target.itemRow >= target.itemCount ||
        !target.bSourcePatchSelected || target.bRowIsDraggedPart)
        return {};
    return {s_dropReplace, {}};
}

// An effect without copy, move or link, a missing record or an unready target gives the default
// DropEdit.
DropEdit decideDrop(std::uint32_t effect, std::optional<ManagerList> record, bool bOnPatchList,
                    bool bTargetReady)
{
    if ((effect & (s_dropCopy | s_dropMove | s_dropLink)) == 0 || !record || !bTargetReady)
        return {};
    const bool bParts = carriesParts(*record);
    // Patches drop only on the patches list, parts only on the parts list.
    if (bParts == bOnPatchList)
        return {};
    // Without the copy flag an insertion from a source list replaces: s_dropMove with source
    // patches gives InsertPatches and true. Moves within the destination ignore it.
    const bool bReplace = (effect & s_dropCopy) == 0;
    switch (*record) {
    case ManagerList::DestinationPatches:
        return {ManagerDropEdit::MovePatches, false};
    case ManagerList::SourcePatches:
        return {ManagerDropEdit::InsertPatches, bReplace};
    case ManagerList::DestinationParts:
        return {ManagerDropEdit::MoveParts, false};
    case ManagerList::SourceParts:
        return {ManagerDropEdit::InsertParts, bReplace};
    }
    return {};
}

}  // namespace Editor
