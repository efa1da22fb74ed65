#pragma once

#include "vsthost/validate/EditorPlatform.h"

#include <functional>
#include <string>
#include <vector>

namespace VstHost {

class HostSession;
struct ProcessProbe;

// One check of a plug-in's editor, run on a fresh instance (opened, configured and resumed) of the
// module being validated: its problem, or empty text when it passes.
struct EditorCheck
{
    std::string name;
    std::function<std::string(HostSession& session, EditorPlatform& platform, const ProcessProbe& probe,
                              const std::string& dllPath)>
        body;
    // When this check fails, the editor does not open at all and the later checks are skipped.
    bool bGate = false;
};

// The editor checks in their order: the rectangle before open; one open and close (when it fails,
// the validator skips the rest); close, idle and keys without open;
// a second open; open and close cycles with memory and GDI objects flat; the editor open while
// audio renders on a second thread and parameters change from a third. `cycles` open/close rounds.
std::vector<EditorCheck> editorChecks(int cycles);

}  // namespace VstHost
