#pragma once

#include <windows.h>

namespace ui {

// Loads RichEdit 2.0 ("riched20.dll") from the system folder, so that the window class
// "RichEdit20A" exists for a dialog template that names it. Never by bare name: a DLL of that name
// in the host's current folder or beside the host would be loaded in its place. The library stays
// loaded for the life of the process. Answers the module, or null when it cannot be loaded.
HMODULE loadRichEdit20();

}  // namespace ui
