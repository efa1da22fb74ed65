#pragma once

#include "vsthost/session/PluginModule.h"
#include "vsthost/validate/EditorPlatform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace VstHost {

// What only the platform can tell of the host's own process: its private memory in bytes (0 when
// unknown) and a description of its standard input, output and error that changes when anything
// reopens or replaces them. With a windowing platform the plug-in's editor is checked too.
struct ProcessProbe
{
    std::function<std::uint64_t()> memoryBytes;
    std::function<std::string()> standardStreams;
    std::shared_ptr<EditorPlatform> pEditorPlatform;
};

struct ValidateOptions
{
    std::string dllPath;
    std::string logPath;  // the plug-in's log file; empty: "SolvaneFMLog.txt" beside the DLL
    bool bFull = false;   // the full sweep; the quick one takes about a minute
    std::uint32_t seed = 1;
    int editorCycles = 0;  // editor open and close rounds; 0: the profile's, 10 quick and 200 full
};

// The checks of the strictest plug-in validators, translated to VST 2.4: each prints one line
// ("ok", "FAIL" with what went wrong, or "skip" with why it could not be made) and the run closes
// with "N passed, M failed" (and ", K not made"). Answers the number of failed checks. A check
// the plug-in crashes or aborts in is reported as failed before the process ends.
int runValidation(const ValidateOptions& options, const ModuleLoader& loader, const ProcessProbe& probe,
                  std::ostream& out);

}  // namespace VstHost
