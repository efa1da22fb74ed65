#pragma once

#include "vsthost/session/PluginModule.h"
#include "vsthost/validate/Validator.h"

#include <ostream>
#include <string>
#include <vector>

namespace VstHost {

// The whole command-line host behind main: parses `args` (without the program name), loads the
// plug-in with `loader`, runs info or render, writes the report to `out` and failures to `err`,
// and returns the exit status (ExitCode; validate answers 1 when a check fails). `probe` tells the
// validator of the process's memory and standard streams.
int runHost(const std::vector<std::string>& args, const ModuleLoader& loader, std::ostream& out,
            std::ostream& err, const ProcessProbe& probe = {});

}  // namespace VstHost
