#pragma once

#include "vsthost/session/PluginModule.h"

#include <ostream>
#include <string>
#include <vector>

namespace VstHost {

// `vsthost edit`: opens the plug-in's editor in a top-level window as a DAW does (effEditGetRect,
// the window, effEditOpen with its handle, effEditIdle about 30 times a second, audioMasterSizeWindow
// honoured, keys forwarded through effEditKeyDown and effEditKeyUp, effEditClose at the end) while
// an audio thread renders in real time and a third thread sets parameters at their times; plays a
// scripted input into the editor, takes screenshots, and prints what the editor asked of the host.
// args start with "edit". Answers the exit status.
int runEdit(const std::vector<std::string>& args, const ModuleLoader& loader, std::ostream& out,
            std::ostream& err);

}  // namespace VstHost
