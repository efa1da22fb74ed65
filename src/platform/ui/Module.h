#pragma once

#include <windows.h>

// The module that holds this code (the plug-in DLL, or a test program) and its resources.
// Resources are always looked up with this module's handle, never GetModuleHandle(NULL), which
// would be the host's program.
namespace ui {

// Found from the address of this code.
HINSTANCE moduleInstance();

// The caption of a message box that names none.
const char* appName();

// A cursor resource of the module, or null when it has none with that id.
HCURSOR loadModuleCursor(int id);

}  // namespace ui
