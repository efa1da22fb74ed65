#pragma once

#include <memory>

struct ParamChangeContext;

namespace Patch {

class Patch;
class PatchBase;

// Turns any patch (native, init, System Exclusive, with its edits) into a fresh native patch: it is
// applied with its edits to a parameter set of the process's own that no engine uses, and a native
// patch is made from that set with the given patch's names, not new and without locks.
std::unique_ptr<Patch> bakePatch(PatchBase& patch);

// Applies the patch with its edits to the same detached set and throws away the result: raises
// what applying it to an engine would raise, while no live value has changed yet.
void applyToDetached(PatchBase& patch, const ParamChangeContext& context);

}  // namespace Patch
