#pragma once

#include <windows.h>

#include <cstdint>

namespace VstHost {

// Counts the GDI objects a plug-in module makes and has not deleted yet, by taking the places of
// the GDI creation and deletion calls in the module's import table (GetGuiResources answers 0 under
// Wine, so the system cannot be asked). Only what the module calls itself is seen: objects that a
// system library makes on its behalf (GDI+, common controls) are not. Watching stays on until the
// module unloads; watch it again after a reload. Any thread.
class GdiObjectCounter
{
public:
    // Patches the module's imports from gdi32; false when it has none.
    static bool watch(HMODULE hModule);
    // Objects made through the watched imports and not deleted since.
    static std::int64_t liveObjects();
};

}  // namespace VstHost
