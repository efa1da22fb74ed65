#pragma once

#include "vsthost/files/HostFiles.h"

#include <span>

namespace VstHost {

// Puts every written output file in its place, or none: a run that writes a WAV file and a chunk
// must not leave a new WAV file beside the old chunk because the chunk's file was held by another
// program. Each file is finished first (a failed write fails them all before anything moves); one
// file alone then goes in by one rename over its old file. Of several, every old file is first kept
// under a second name, then every new one renamed over its target; when any of these fails, the
// old files that were replaced go back, each by one rename, and every target is as it was. At no
// moment is a target's name without a whole file, the old or the new; what a run killed on the
// way leaves is put right at the next run or save of that file (see Patch::settleLeftoversOf).
// Throws HostError (outputError) naming the file that could not be put in place and why; a null
// entry is skipped.
void commitTogether(std::span<OutputFile* const> files);

}  // namespace VstHost
