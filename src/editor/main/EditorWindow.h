#pragma once

#include "ParameterControls/ModSourceSelector.h"
#include "ParameterControls/ParamCtrlIconSel.h"
#include "ParameterControls/ParamCtrlLedToggle.h"
#include "ParameterControls/ParamCtrlSlider.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "ParameterControls/ParamMessages.h"
#include "Parameters/ParamGroupListener.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/Button.h"
#include "controls/buttons/IconSelector.h"
#include "controls/buttons/LedToggle.h"
#include "controls/lists/PopupList.h"
#include "controls/meters/PeakMeter.h"
#include "controls/values/InPlaceEdit.h"
#include "controls/values/XYPad.h"
#include "editor/ControlSpec.h"
#include "editor/EditorCommands.h"
#include "editor/PatchSelector.h"
#include "editor/RowSliders.h"
#include "editor/envelope/EnvelopePanel.h"
#include "editor/logic/library/SaveMenuModel.h"
#include "editor/logic/main/EditorBindings.h"
#include "editor/logic/main/EditorChromeLayout.h"
#include "editor/logic/main/EditorLayout.h"
#include "editor/logic/main/PatchChangeWaits.h"
#include "editor/main/EditorLiveFeed.h"
#include "editor/main/LogoLayer.h"
#include "editor/main/ModSourceLamp.h"
#include "editor/manager/PatchManagerWindow.h"
#include "editor/manager/SettingsDialog.h"
#include "editor/operator/AlgorithmDiagram.h"
#include "editor/operator/OperatorGrid.h"
#include "editor/partlist/PartListPanel.h"
#include "editor/partlist/VoiceDisplay.h"
#include "pacing/PendingBits.h"
#include "pacing/win/ChangeTick.h"
#include "patch/state/GlobalPrefs.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"
#include "synth/PatchChangeListener.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SynthPlugin;

namespace editortest {
class TestEditor;
}

namespace Synth {
class PartParams;
}

namespace Editor {

// A patch change posted from another thread, one at a time: wParam the part index of the first
// change since the last; the rebind serves every sender waiting when it starts.
constexpr UINT WM_PATCH_CHANGED = WM_APP + 4;
// What the engine's and the patch state's threads ask of the window's own thread: wParam one of
// EditorLifecycle.
constexpr UINT WM_EDITOR_LIFECYCLE = WM_APP + 9;
enum EditorLifecycle : WPARAM
{
    lifecycleStopped = 0,
    lifecycleStarted = 1,
    lifecycleMessages = 2,
};

// The main editor window: one custom window of 1169 x 668 design pixels holding every panel and
// control of the editor as a member. The object is built once with the plug-in and lives as long
// as it; its window, and with it every child window, exists only between the host's open and close.
// The controls keep their colours while the window is closed, but no binding: a part may go
// while the editor is closed.
//
// Its jobs live in files of their own: the members, the layout and the binding here (and in
// logic/main/EditorLayout); what the audio thread shows in EditorLiveFeed; the lifecycle, the meter
// timer and the cross-thread notifications in EditorWindowLifecycle.cpp; the commands and dialogs
// in EditorWindowCommands.cpp; the background, logo, scaling gestures and label colours in
// EditorWindowChrome.cpp; the colour theme in EditorWindowTheme.cpp.
//
// Threads: the GUI thread owns the window and every member. The audio thread reaches only the
// live feed (its own thread rules there); the patch side's onPatchChanged may come from any thread.
class EditorWindow : public Controls::CustomWnd,
                     public EditorCommands,
                     public ParamGroupListener,
                     public Controls::BitmapBackgroundProvider,
                     public Synth::PatchChangeListener,
                     public Controls::PopupClient,
                     public Controls::IconChoiceModel,
                     public ChangeTickHost
{
public:
    // The edits tick, while the window lives: edits made in it reach the patch state's current
    // patch (and the library's lists their mark) without waiting for the host to ask for a name.
    static constexpr UINT_PTR s_editsTimerId = 0xED17;
    static constexpr UINT s_editsTickMs = 50;

    explicit EditorWindow(SynthPlugin* plugin);
    ~EditorWindow() override;
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // WM_CREATE: creates every child at the user's scale and sets the controls up; -1 when the
    // window base refuses the window.
    virtual int createControls();
    // WM_SIZE while the window sizes itself.
    virtual void relayout(int cx, int cy);
    // The "?" command.
    virtual void showSettings();

    static SIZE getDesignSize() { return {s_editorDesignWidth, s_editorDesignHeight}; }
    // The editor windows the process's wheel hook serves now (0 when it is not installed).
    static int wheelHookUsers();
    // Binds every control to the current part, unless it is already bound; a later binding
    // (bInitial false) also refreshes every control and repaints. The window's destruction drops
    // every binding, so each new window binds anew. bGathered: the refresh comes with the editor's
    // tick, a round's budget of controls at a time, as a host's changes do: the binding is done on
    // return (the part shown before may go then), and the hundreds of controls that re-read their
    // new parameters do not hold the host's thread in one message.
    void rebindControls(bool bInitial, bool bGathered = false);
    // Drops every binding of the controls, the lamps and the voice display: the next binding is
    // whole, whichever part is current then.
    void unbindControls();

    // The member object of a layout row (null for an index out of range).
    ui::Wnd* memberWindow(EditorMember member, int index);
    const std::vector<ControlSpec>& getSpecs() const { return specs; }
    Synth::PartParams* getBoundPart() const { return pBoundPart; }
    GlobalPrefs& getPrefs() { return prefs; }

    // ---- Lifecycle, timer and notifications (EditorWindowLifecycle.cpp) ----
    // What the engine's audio side reaches of the window.
    EditorLiveFeed& liveFeed() { return _liveFeed; }
    // The id of the meter timer's WM_TIMER.
    UINT_PTR meterTimerId() const { return reinterpret_cast<UINT_PTR>(&timerId); }
    bool isMeterTimerRunning() const { return timerId != 0; }
    OperatorGrid& operatorGrid() { return operatorTabs; }
    PartListPanel& partList() { return partListPanel; }
    // The one tick that delivers what the windows inside gathered from the host and other threads.
    ChangeTick& changeTick() override { return _changeTick; }
    void onPatchChanged(int partIndex, const ParamChangeContext* pContext) override;
    // The preferences listener ("Theme", "MeterRefreshRate").
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    // ---- Commands, file dialogs and messages (EditorWindowCommands.cpp) ----
    void openFileDialog() override;
    std::filesystem::path saveFileDialog(const std::filesystem::path& folder, const std::string& name,
                                         const std::filesystem::path& extension) override;
    int messageBox(const std::string& text, int kind) override;
    void setHighlightedOperator(std::int8_t operatorIndex) override;
    void repaintAlgorithm() override;
    int getThemeIndex() const override;
    Controls::InPlaceEdit* getInPlaceEdit() override;
    void openPatchManager() override;
    // The "Save..." menu.
    ui::Wnd* ownerWindow() override { return this; }
    Controls::ListModel* getModel(std::uint64_t key) override;
    Controls::PopupChoice onItemChosen(std::uint64_t key, int itemRow) override;
    void onPopupClosed() override;

    // ---- Background, logo, scaling gestures and label colours (EditorWindowChrome.cpp) ----
    // The start-phase icons of the two LFOs.
    int itemCount(std::uint64_t key) override;
    bool isItemEnabled(std::uint64_t key, int index) override;
    HBITMAP item(std::uint64_t key, int index) override;
    // A label's text colour, by its bottom edge.
    COLORREF labelColour(HWND label) const;

    // ---- Colour theme (EditorWindowTheme.cpp) ----
    void applyTheme();
    // A change of the "Theme" preference: the background and logo released, the theme clients
    // told, applyTheme, and the whole window repainted.
    void changeTheme(int themeIndex);
    // The theme of the "Theme" preference.
    const ColourTheme& currentTheme() const;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    SettingsDialog& getSettingsDialog() { return settingsDialog; }

private:
    // The tests' subclass drives and reads the members.
    friend class editortest::TestEditor;

    // ---- Lifecycle (EditorWindowLifecycle.cpp) ----
    // After the controls exist: the events, the engine's notifier and the patch listener, the
    // wheel hook and the meter timer when the engine runs.
    void startLiveFeeds();
    // WM_DESTROY.
    void onDestroy();
    // The host resumed (true) or suspended processing, on any thread.
    void onRunning(bool bRunning);
    // WM_TIMER; false for a timer that is neither the meter's nor the edits tick.
    bool onTimer(UINT_PTR id);
    // WM_PATCH_CHANGED.
    LRESULT onPatchChangedMessage(WPARAM partIndex, LPARAM);
    // WM_EDITOR_LIFECYCLE.
    LRESULT onLifecycleMessage(WPARAM what);
    bool isGuiThread() const;
    // On another thread: posts `what` to the window (when there is one) and answers true, the
    // caller's part being done; on the window's thread false.
    bool postUnlessGuiThread(EditorLifecycle what);
    void startMeterTimer();
    void stopMeterTimer();
    // Rebinds to the current part and points the voice display at it (bGathered: rebindControls).
    void showCurrentPart(bool bGathered = false);

    // ---- Commands (EditorWindowCommands.cpp) ----
    // WM_COMMAND of the command controls; false for any other identifier.
    bool onCommand(int id);
    std::uint64_t saveMenuKey() const { return reinterpret_cast<std::uintptr_t>(&savePopup); }
    void openSaveMenu();
    bool bankNeedsSave();
    bool patchNeedsSave();
    // Message boxes asked for on other threads, shown by the GUI thread.
    void showQueuedMessages();

    // ---- Chrome (EditorWindowChrome.cpp) ----
    // The background rectangles, the clip region and the icon set, after the children exist.
    void buildBackgroundGeometry();
    void eraseBackground(ui::Dc* dc) override;
    // WM_CTLCOLORSTATIC of the labels.
    HBRUSH onCtlColor(HDC dc, HWND child);
    // The mouse messages of the scaling gestures; false when not handled.
    bool onMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    HBRUSH onCtlColorMsgBox(HDC dc);
    // Renders the background (and the logo layer) unless it is rendered; false when it cannot be.
    bool ensureBackground(HDC compatibleWith);
    void releaseBackground();
    // Sizes the window itself (bOwnResize set around the call) and repaints it whole.
    void resizeTo(const PixelSize& size);
    void rebuildStartPhaseIcons();
    void releaseStartPhaseIcons();

    // ---- Members, in construction order ----
    std::int32_t instanceIndex;
    SynthPlugin* pPlugin;
    // Before every window that waits on it: it outlives them all.
    ChangeTick _changeTick{WM_CHANGES_WAITING};
    Synth::PartParams* pBoundPart = nullptr;
    GlobalPrefs prefs;
    OperatorGrid operatorTabs;
    ModEnvPanel modEnvPanel;
    std::array<ParamCtrlSlider, s_sourceCount> mwAmpSliders;
    std::array<ParamCtrlTextSel, s_sourceCount> ampSrcSelectors;
    std::array<ParamCtrlSlider, s_sourceCount> ampAmountSliders;
    std::array<ParamCtrlTextSel, s_sourceCount> voiceModeSelectors;
    std::array<ParamCtrlSlider, s_rateSourceCount> rateSliders;
    std::array<ParamCtrlSlider, s_rateSourceCount> delaySliders;
    std::array<ParamCtrlTextSel, s_rateSourceCount> rateModeSelectors;
    std::array<ParamCtrlTextSel, s_rateSourceCount> waveSelectors;
    std::array<ParamCtrlIconSel, 2> startPhaseSelectors;
    ParamCtrlSlider snhSmoothingSlider;
    AlgorithmDiagram algorithmDiagram;
    ParamCtrlSlider voicesSlider;
    ParamCtrlSlider portamentoModeSlider;
    ParamCtrlTextSel portamentoTimeModeSelector;
    ParamCtrlSlider portamentoRateSlider;
    ParamCtrlSlider pitchBendSlider;
    ParamCtrlSlider unisonVoicesSlider;
    ParamCtrlSlider unisonDetuneSlider;
    ParamCtrlSlider odModeSlider;
    ParamCtrlSlider odDriveSlider;
    ParamCtrlSlider chorusModeSlider;
    ParamCtrlTextSel chorusRateModeSelector;
    ParamCtrlSlider chorusRateSlider;
    ParamCtrlSlider chorusDepthSlider;
    ParamCtrlSlider chorusMixSlider;
    ParamCtrlSlider delayModeSlider;
    ParamCtrlTextSel delayTimeModeSelector;
    HoverTextParamSlider delayTimeSlider;
    ParamCtrlSlider delayFeedbackSlider;
    ParamCtrlSlider delayLevelSlider;
    ParamCtrlSlider reverbSendSlider;
    ParamCtrlSlider partReverbSlider;
    ParamCtrlSlider reverbTimeSlider;
    ParamCtrlSlider reverbToneSlider;
    ParamCtrlSlider reverbLevelSlider;
    ParamCtrlSlider reverbOnSlider;
    std::array<ParamCtrlTextSel, s_matrixRowCount> modDestSelectors;
    std::array<ModSourceSelector, s_matrixRowCount> modSourceLists;
    std::array<ModRowSlider, s_matrixRowCount> modAmountSliders;
    ParamCtrlSlider tuneSlider;
    ParamCtrlSlider transposeSlider;
    ParamCtrlTextSel scaleSelector;
    ParamCtrlTextSel scaleKeySelector;
    std::array<ParamCtrlTextSel, 2> ctlSelectors;
    ParamCtrlSlider panSlider;
    ParamCtrlSlider oversampleSlider;
    ParamCtrlSlider bitDepthSlider;
    ParamCtrlLedToggle ditherSwitch;
    ParamCtrlSlider partLevelSlider;
    Controls::Button saveButton;
    Controls::Button resetButton;
    Controls::XYPad randomPad;
    Controls::Button helpButton;
    SettingsDialog settingsDialog;
    std::array<ModSourceLamp, s_sourceCount> sourceLamps;
    Controls::LedToggle midiLed;
    VoiceDisplay voiceDisplay;
    Controls::PeakMeter outputMeter;
    PatchSelector patchSelector;
    PartListPanel partListPanel;
    Controls::PopupList savePopup;
    Controls::InPlaceEdit sharedEdit;
    PatchManagerWindow patchManager;
    std::array<Controls::Label, s_labelCount> labels;
    int labelFontSize = 0;
    int titleFontSize = 0;
    UINT_PTR timerId = 0;
    EditorLiveFeed _liveFeed{{outputMeter, sourceLamps, midiLed, voiceDisplay, operatorTabs, partListPanel},
                             [this](bool bRunning) { onRunning(bRunning); }};
    // The senders of patch changes from other threads waiting for the rebind; shared with a
    // sender's deferred wait, which may outlast the window.
    std::shared_ptr<PatchChangeWaits> patchChangeWaits = std::make_shared<PatchChangeWaits>();
    // A WM_PATCH_CHANGED is on its way.
    PendingBits rebindPending;
    SaveMenuModel saveMenu{saveMenuKey(), [this] { return bankNeedsSave(); },
                           [this] { return patchNeedsSave(); }};
    std::mutex queuedMessagesMutex;
    std::vector<std::pair<std::string, int>> queuedMessages;
    ui::Rgn clipRegion;
    RECT tabRect{};
    RECT upperBackgroundRect{};
    RECT backgroundRect{};
    RECT logoRect{};
    POINT dragOffset{};
    ui::BitmapDc backgroundDC;
    std::vector<ControlSpec> specs;
    LogoLayer logoLayer;  // the tinted logo
    bool bCornerDrag = false;
    bool bOwnResize = false;
    // The provider's origin: the top-left corner of backgroundRect.
    POINT backgroundOrigin{};

    void buildSpecs();
    void setupControls();
    // The control of a binding row.
    ParamUIListener* boundControl(EditorMember member, int index);

    LPARAM _createParam = 0;
};

}  // namespace Editor
