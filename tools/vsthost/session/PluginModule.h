#pragma once

#include "platform/vst/VstAbi.h"

#include <functional>
#include <memory>
#include <string>

namespace VstHost {

// A loaded plug-in module; unloading it is the destructor's.
class PluginModule
{
public:
    virtual ~PluginModule() = default;
    // The exported "VSTPluginMain", else "main".
    virtual VstPluginEntry getEntry() const = 0;
};

// Loads the module at a path; throws HostError (missing DLL, unloadable DLL, missing entry).
using ModuleLoader = std::function<std::unique_ptr<PluginModule>(const std::string& path)>;

}  // namespace VstHost
