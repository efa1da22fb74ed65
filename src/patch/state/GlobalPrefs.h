#pragma once

#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterIntRange.h"
#include "Parameters/RootGroupParam.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Patch {
class PatchStateSettings;
}

// The user's settings that belong to no patch: the group "Global Prefs" with the GUI preferences,
// and the preferences file "Solvane FM.cfg" that also keeps the patch state's settings and the
// GUI scale factor. Every plug-in instance holds its own group, reads the file when it is built
// and writes it when it is destroyed, so the instance destroyed last decides what the file holds.
//
// The file is lines of key=value in this order:
//   MouseWheelDownIsPositive0, MouseWheelDownIsPositive1   1 or 0
//   OverrideInitPatch, NumInitParts, PatchDir, VoicesOffOnPatchChange   the patch state's settings
//   ScaleFactor                                          the GUI scale factor
//   Theme, MeterRefreshRate                              the group's parameters
// Numbers are read and written by the "C" rules, paths in the system's narrow encoding, or in
// UTF-8 where the user wrote them so or that encoding cannot hold them (see PrefsPathText).
class GlobalPrefs : public RootGroupParam
{
public:
    static constexpr const char* s_fileName = "Solvane FM.cfg";
    static constexpr int s_themeCount = 5;
    static const char* const s_themeNames[s_themeCount];

    // Builds the parameters and registers the group's own listener for the two wheel parameters.
    explicit GlobalPrefs(Patch::PatchStateSettings& settings);

    // The preferences file; the plug-in sets it to its own folder joined with s_fileName.
    void setFilePath(std::filesystem::path path) { _filePath = std::move(path); }
    const std::filesystem::path& getFilePath() const { return _filePath; }

    // Reads the file; a file that cannot be opened reads as empty, so every setting takes its
    // value for an absent key. Never fails.
    void read();
    // Writes the file; answers whether it was written. A failure leaves the previous file as it
    // was and is otherwise not reported.
    bool write() const;

    // The same on the file's text.
    void readFromText(std::string_view text);
    std::string writeToText() const;

    // "MouseWheelDownIsPositive0" (value controls) and "MouseWheelDownIsPositive1" (lists and
    // selectors); 1 counts a downward wheel turn as a positive step.
    Choice2Param& getWheelParam(int index) { return index == 0 ? _wheelDown0 : _wheelDown1; }
    Choice5Param& getThemeParam() { return _theme; }
    IntRangeParam& getMeterRefreshRateParam() { return _meterRefreshRate; }
    Patch::PatchStateSettings& getPatchStateSettings() { return _settings; }

private:
    // Mirrors the wheel parameters into the process-wide wheel-direction flags.
    class WheelListener : public ParamGroupListener
    {
    public:
        explicit WheelListener(GlobalPrefs& prefs) : _prefs(prefs) {}
        Kind getKind() const override { return Kind::Internal; }
        void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    private:
        GlobalPrefs& _prefs;
    };

    WheelListener _listener;
    Choice2Param _wheelDown0;
    Choice2Param _wheelDown1;
    Choice5Param _theme;
    IntRangeParam _meterRefreshRate;
    std::filesystem::path _filePath;
    Patch::PatchStateSettings& _settings;
};
