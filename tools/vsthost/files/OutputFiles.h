#pragma once

#include "vsthost/files/HostFiles.h"

#include <span>

namespace VstHost {

// Puts every written output file in its place, or none: a run that writes a WAV file and a chunk
// must not leave a new WAV file beside the old chunk because the chunk's file was held by another
// program. Each file is finished first (a failed write fails them all before anything moves), then
// every old file is moved aside, then every new one moved in; when any move fails, the moves done
// so far are undone and every target is as it was. Throws HostError (outputError) naming the file
// that could not be put in place and why; a null entry is skipped.
void commitTogether(std::span<OutputFile* const> files);

}  // namespace VstHost
