#pragma once

#include "vsthost/options/HostOptions.h"
#include "vsthost/session/PluginModule.h"

#include <ostream>

namespace VstHost {

// `vsthost bank`: lists a bank file, or makes or extends one from patch files, chunks, other banks
// and the plug-in's programs, writing it whole or not at all. Throws HostError.
void runBank(const HostOptions& options, const ModuleLoader& loader, std::ostream& out);

}  // namespace VstHost
