#pragma once

#include <set>
#include <vector>

namespace Patch {

class PartBase;
class PatchBase;

// The patch manager's edits of a patch's part list, on the patch model alone; the patch state adds
// the re-apply of a current patch and the library's events.

// Puts clones of `parts`, in order, into the patch from `index` on. Insert mode inserts each one
// (a patch keeps at most four parts: see PatchBase::insertPart); replace mode replaces the parts
// from `index` on, one each. An index at or beyond the end appends, and so does every clone once
// the end is reached, in either mode.
void insertPartClones(PatchBase& patch, const std::vector<const PartBase*>& parts, int index, bool bReplace);

// What became of a deletion of parts.
enum class PartDeletion : int
{
    Nothing = 0,      // nothing removed
    SomeRefused = 1,  // some removed; the rest refused, since a patch keeps one part
    All = 2,
};

// Removes the parts at `indices` (indices outside the patch are passed over), from the largest
// down, keeping the last one.
PartDeletion deleteParts(PatchBase& patch, const std::set<int>& indices);

}  // namespace Patch
