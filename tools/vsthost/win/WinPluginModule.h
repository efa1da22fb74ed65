#pragma once

#include "vsthost/session/PluginModule.h"

namespace VstHost {

// Loads a plug-in DLL as a DAW does: LoadLibrary, then the entry by name.
std::unique_ptr<PluginModule> loadWinPluginModule(const std::string& path);

}  // namespace VstHost
