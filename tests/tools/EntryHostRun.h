#pragma once

#include "vsthost/commands/HostApp.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The whole host run in-process on a plug-in entry of a test's own, whatever DLL the arguments name.
struct EntryHostRun
{
    int status;
    std::string out;
    std::string err;
};

inline EntryHostRun runHostOn(VstPluginEntry entry, const std::vector<std::string>& args)
{
    class Module : public VstHost::PluginModule
    {
    public:
        explicit Module(VstPluginEntry entry) : _entry(entry) {}
        VstPluginEntry getEntry() const override { return _entry; }

    private:
        VstPluginEntry _entry;
    };
    std::ostringstream out, err;
    const int status = VstHost::runHost(
        args, [entry](const std::string&) { return std::make_unique<Module>(entry); }, out, err);
    return {status, out.str(), err.str()};
}
