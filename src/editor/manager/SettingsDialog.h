#pragma once

#include "ParameterControls/ParamCtrlSlider.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <filesystem>

class GlobalPrefs;

namespace Editor {

class InfoDialog;

// The small modeless "Settings" window of the editor's "?" command: five sliders bound to the
// user's preferences (the two wheel directions, the theme, the meter refresh rate) and to the
// patch state's "Voices Off on Patch Change", so a change takes effect at once; the file is
// written when the plug-in instance goes. On opening it checks that the preferences file can be
// written and warns once per opening when it cannot. Its colours are always those of the first
// theme, whichever theme the editor shows. The object lives with the editor; Escape and the close
// box destroy only its window. GUI thread only.
class SettingsDialog : public ui::Dialog
{
public:
    static constexpr int s_sliderCount = 5;

    explicit SettingsDialog(GlobalPrefs& prefs);

    // Makes the window from its template as a top-level window owned by parent.
    bool create(HWND parent);

    // Places the info panel below the settings inside this frame, making its window the first time
    // (the frame grows by its height and 5 pixels, once); later calls leave both as they are,
    // since the panel is carried with the settings window. False when either cannot be made.
    bool attachInfo(InfoDialog& info);

    ParamCtrlSlider& slider(int index) { return _sliders[static_cast<std::size_t>(index)]; }

    // Whether the preferences file at path can be written, making it empty when it does not
    // exist yet.
    static bool ensureWritable(const std::filesystem::path& path);

protected:
    BOOL onInitDialog() override;
    void doDataExchange() override;
    void onOK() override {}
    void onCancel() override { destroyWindow(); }
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    GlobalPrefs& _prefs;
    std::array<ParamCtrlSlider, s_sliderCount> _sliders;
};

}  // namespace Editor
