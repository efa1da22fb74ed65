/*
 * Runs the preference sliders in a modeless window and checks on opening that their file can be
 * written. The constructor ties the sliders to their parameters before any window exists; create()
 * then makes the window, and the dialog hooks pair the sliders with its controls and colour them.
 * attachInfo() has to come after create(), because it enlarges the existing window to hold the
 * panel.
 */
#include "editor/manager/SettingsDialog.h"

#include "ResourceIds.h"
#include "controls/colour/ColourThemes.h"
#include "editor/manager/DialogFace.h"
#include "editor/manager/InfoDialog.h"
#include "patch/state/GlobalPrefs.h"
#include "patch/state/PatchStateSettings.h"
#include "platform/ui/DialogService.h"

#include <algorithm>

namespace Editor {

namespace {

// The template's value controls, in the order of the sliders.
constexpr std::array<int, SettingsDialog::s_sliderCount> s_controlIds = {
    IDC_WHEEL_VALUES, IDC_WHEEL_LISTS, IDC_THEME, IDC_METER_RATE, IDC_VOICES_OFF};

}  // namespace

// The order must match s_controlIds, since doDataExchange() pairs the two by position: slider 2
// gets the theme parameter here and IDC_THEME there.
SettingsDialog::SettingsDialog(GlobalPrefs& prefs) : _prefs(prefs)
{
    _sliders[0].attach(&prefs.getWheelParam(0));
    _sliders[1].attach(&prefs.getWheelParam(1));
    _sliders[2].attach(&prefs.getThemeParam());
    _sliders[3].attach(&prefs.getMeterRefreshRateParam());
    _sliders[4].attach(&prefs.getPatchStateSettings().getVoicesOffParam());
}

bool SettingsDialog::create(HWND parent)
{
    return ui::Dialog::create(IDD_SETTINGS, parent);
}

bool SettingsDialog::attachInfo(InfoDialog& info)
{
    if (hwnd() == nullptr)
        return false;
    if (info.hwnd() != nullptr)
        return true;
    if (!info.create(hwnd()))
        return false;
    RECT frame{};
    RECT client{};
    RECT panel{};
    GetWindowRect(hwnd(), &frame);
    GetClientRect(hwnd(), &client);
    GetClientRect(info.hwnd(), &panel);
    // Turns the panel's two corners into this window's client coordinates, so that panel.right and
    // panel.bottom can be used for the new frame size.
    MapWindowPoints(info.hwnd(), hwnd(), reinterpret_cast<POINT*>(&panel), 2);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // width - client.right is the width of the borders. With a frame of 316, a client area of 300
    // and a panel reaching to 400, the frame becomes 416 wide; a narrower panel leaves the width
    // alone.
    SetWindowPos(hwnd(), nullptr, 0, 0, std::max<int>(width, panel.right + width - client.right),
                 height + panel.bottom + 5, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    // client.bottom was read before the frame grew, so the panel starts where the settings ended.
    SetWindowPos(info.hwnd(), nullptr, 0, client.bottom, 0, 0, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOSIZE);
    return true;
}

void SettingsDialog::doDataExchange()
{
    for (int i = 0; i < s_sliderCount; ++i)
        ddxControl(s_controlIds[static_cast<std::size_t>(i)], slider(i));
}

BOOL SettingsDialog::onInitDialog()
{
    ui::Dialog::onInitDialog();
    const ColourTheme& theme = dialogTheme();
    const int accent = theme.integer(ThemeField::algorithmAccentIndex);
    for (ParamCtrlSlider& s : _sliders) {
        if (s.hwnd() == nullptr)
            continue;
        s.setColours(theme.colour(ThemeField::selectorFace), theme.colour(ThemeField::dialogBackground),
                     theme.accent(accent, 0), theme.accent(accent, 1), theme.accent(accent, 2),
                     theme.colour(ThemeField::dialogText))
            .setLayout(0, 8, 25, -1, 0, 3, 0, Controls::BackgroundSource{}, false);
        s.update({UpdateContext::Type::Init, false});
    }
    if (!ensureWritable(_prefs.getFilePath()))
        ui::DialogService::get().messageBox(
            hwnd(),
            "The settings cannot be saved: the host must be allowed to write to the plug-in's folder, where "
            "they are kept in \"" +
                std::string(GlobalPrefs::s_fileName) + "\".",
            "Solvane FM", MB_OK | MB_ICONWARNING);
    return TRUE;
}

// OPEN_EXISTING leaves the contents of an existing file untouched. CREATE_NEW fails when the file
// exists, so a file that could not be opened for writing is never replaced. A file held open
// elsewhere also counts as not writable, because no sharing is asked for.
bool SettingsDialog::ensureWritable(const std::filesystem::path& path)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

LRESULT SettingsDialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        return dialogStaticColours(reinterpret_cast<HDC>(wParam), false);
    case WM_ERASEBKGND:
        return eraseDialogFace(hwnd(), reinterpret_cast<HDC>(wParam));
    case DM_GETDEFID:
        // No default push button: Enter does nothing here.
        return MAKELRESULT(0, DC_HASDEFID);
    default:
        break;
    }
    return ui::Dialog::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
