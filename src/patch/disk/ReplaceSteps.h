#pragma once

#include <filesystem>
#include <functional>

// The steps by which a save puts a new file in its target's place (the plug-in's saves and the
// command-line host's outputs alike). Each step leaves the disk in a state a process killed just
// after it leaves for good; a test stands a hook here to look at every one of them and to run the
// next save of the file from there.
namespace Patch {

enum class ReplaceStep
{
    // The new bytes are written and flushed under the temporary file's first name.
    NewFileWritten,
    // The new file took the name of a whole one.
    NewFileWhole,
    // The old file is kept under a name of its own (only where several files go in together).
    OldFileKept,
    // The new file is in the target's place.
    NewFileInPlace,
    // A kept old file went back into the target's place (several files that could not all go in).
    OldFileBack,
    // The kept old file is gone: the save is done.
    KeptFileDropped
};

// Called after every step, on the saving thread, with the target; empty for none. Tests only: set
// before the saves it watches begin, and cleared after they end.
void setReplaceStepHook(std::function<void(ReplaceStep, const std::filesystem::path&)> hook);

// Tells the hook, if any, that `step` of a save of `target` is done.
void passReplaceStep(ReplaceStep step, const std::filesystem::path& target);

}  // namespace Patch
