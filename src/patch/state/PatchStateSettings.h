#pragma once

#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterIntRange.h"

#include <filesystem>

namespace Patch {

// The patch state's user settings: how the init patch is made, where the user's patches live and
// whether a patch change silences the sounding voices. The patch state manager owns them; the
// preferences read and write them and the settings dialog binds the two parameters.
//
// The two parameters belong to no group (nothing numbers them for the host or saves them with a
// patch). The paths are read and written on the GUI thread only.
class PatchStateSettings
{
public:
    PatchStateSettings();
    PatchStateSettings(const PatchStateSettings&) = delete;
    PatchStateSettings& operator=(const PatchStateSettings&) = delete;

    // "# of Init Parts": the parts of the default init patch, 1..4.
    IntRangeParam& getInitPartsParam() { return _initParts; }
    const IntRangeParam& getInitPartsParam() const { return _initParts; }
    int getInitPartCount() const { return _initParts.getValue(); }

    // "Voices Off on Patch Change".
    SwitchParam& getVoicesOffParam() { return _voicesOff; }
    const SwitchParam& getVoicesOffParam() const { return _voicesOff; }
    bool isVoicesOffOnPatchChange() const { return _voicesOff.isOn(); }

    // The patch file the init patch is read from; empty for the default init patch.
    const std::filesystem::path& getOverrideInitPatchPath() const { return _overrideInitPatch; }
    void setOverrideInitPatchPath(std::filesystem::path path) { _overrideInitPatch = std::move(path); }

    // The user's patch folder, mounted into the library beside the plug-in's own folder.
    const std::filesystem::path& getPatchFolder() const { return _patchFolder; }
    void setPatchFolder(std::filesystem::path path) { _patchFolder = std::move(path); }

    // The patch folder the library's last scan used; a change of the patch folder is worked out
    // against it.
    const std::filesystem::path& getScannedPatchFolder() const { return _scannedPatchFolder; }
    void setScannedPatchFolder(std::filesystem::path path) { _scannedPatchFolder = std::move(path); }

private:
    IntRangeParam _initParts;
    std::filesystem::path _overrideInitPatch;
    std::filesystem::path _patchFolder;
    std::filesystem::path _scannedPatchFolder;
    SwitchParam _voicesOff;
};

}  // namespace Patch
