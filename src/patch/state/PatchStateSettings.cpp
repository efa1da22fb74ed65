/*
 * Starts with one init part, the voices-off switch at 0 and empty paths.
 */
#include "patch/state/PatchStateSettings.h"

namespace Patch {

PatchStateSettings::PatchStateSettings()
    : _initParts(nullptr, "# of Init Parts", {.init = 1, .min = 1, .max = 4}),
      _voicesOff(nullptr, "Voices Off on Patch Change", {.init = 0})
{}

}  // namespace Patch
