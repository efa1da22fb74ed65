#pragma once

#include <filesystem>
#include <string>

// The files a save makes beside its target, for the plug-in and the command-line host alike, and
// what becomes of those that a save killed part way left behind. Every one carries a key of the
// target's name, so that the next save of a target finds what was left for it, and only that:
//
//   ~svfm<key>.lck            the lock one save of the target holds at a time (see SaveLock)
//   ~svfm<key>-<hex>.part     the new bytes while they are written
//   ~svfm<key>-<hex>.tmp      the new file once written whole, about to take the target's place
//   ~svfm<key>-<hex>.old      the old file kept while several files go in together
//
// A save replaces its target in one rename, so the target's name always names a whole file, the
// old or the new. Earlier versions left other names, still recognised: the plug-in's whole new
// files under the same ".tmp" names (some systems' replacement dropped the old file before the new
// one went in), the host's "~vsthost-<key>-<hex>.tmp" and ".old" (it moved the old file aside,
// then the new one in) and "NAME.partial" or "NAME.partial-N".
namespace Patch {

// Sixteen hex digits of the target's file name (its letter case ignored on Windows, where names
// that differ only in case are one file): the same in every process and every build.
std::string sideFileKeyOf(const std::filesystem::path& target);

// "~svfm<key>.lck" beside the target: short whatever the length of the target's name.
std::filesystem::path lockFilePathOf(const std::filesystem::path& target);

// "~svfm<key>-<ten hex digits>.part" beside the target, of its own for every call (the clock, the
// process and a count), so two instances saving at once never share one.
std::filesystem::path temporaryFilePathOf(const std::filesystem::path& target);

// The name a temporary file takes once its bytes are written whole and flushed: the same name
// ending in ".tmp".
std::filesystem::path wholeFilePathOf(const std::filesystem::path& temporary);

// "~svfm<key>-<ten hex digits>.old" beside the target, of its own for every call.
std::filesystem::path keptFilePathOf(const std::filesystem::path& target);

// Whether `candidate` is any of the files that a save of the target makes beside it, the lock
// file aside.
bool isTemporaryFileOf(const std::filesystem::path& candidate, const std::filesystem::path& target);

// Puts right what saves of the target killed part way left beside it; the caller holds the target's
// save lock, so no save of the target is under way. Where the target is missing, the newest whole
// file left for it takes its place (a new file written whole, else the old file kept aside) and the
// log says so. Partial new files go. Then, with the target in place, whole new files go (the target
// is the user's file; the save that made them never finished), and so does a kept old file that holds what
// the target holds; one that holds something else is kept beside it as "NAME.bak" (or the first
// free "NAME.N.bak") and logged, never deleted. Errors are ignored: what cannot be put right now is
// at the next save. Answers whether the target came back.
bool settleLeftoversOf(const std::filesystem::path& target);

// The first free name for a copy kept beside the file: "NAME.bak", else "NAME.1.bak" and on up to
// "NAME.99.bak"; empty when every one is taken.
std::filesystem::path freeCopyPathBeside(const std::filesystem::path& path);

}  // namespace Patch
