#pragma once

#include <filesystem>
#include <string>

// The names of the files a save makes beside its target: the lock file that one save of the
// target holds at a time, and the temporary files the new bytes go to before they take the
// target's place. Both carry a key of the target's name, so that the next save of a target finds
// what a save killed part way left behind, and only that.
namespace Patch {

// Sixteen hex digits of the target's file name (its letter case ignored on Windows, where names
// that differ only in case are one file): the same in every process and every build.
std::string sideFileKeyOf(const std::filesystem::path& target);

// "~svfm<key>.lck" beside the target: short whatever the length of the target's name.
std::filesystem::path lockFilePathOf(const std::filesystem::path& target);

// "~svfm<key>-<ten hex digits>.tmp" beside the target, of its own for every call (the clock, the
// process and a count), so two instances saving at once never share one.
std::filesystem::path temporaryFilePathOf(const std::filesystem::path& target);

// Whether `candidate` (a name or a path) is one of the target's temporary files.
bool isTemporaryFileOf(const std::filesystem::path& candidate, const std::filesystem::path& target);

// Removes the temporary files of the target that saves killed part way left beside it; the caller
// holds the target's save lock, so no save of the target is writing one. Errors are ignored: a
// leftover that cannot go now goes at a later save.
void removeLeftoverTemporaryFiles(const std::filesystem::path& target);

}  // namespace Patch
