/*
 * Builds the main window and ties its controls to the current part. The constructor turns the
 * child table into specs that point at member controls; WM_CREATE then binds parameters, creates
 * the child windows, sizes the window, sets up the controls and starts the live feeds, in that
 * order. Table entries name a control by member and index, and memberWindow resolves them for
 * creation, captions and binding alike. When the current part changes, rebindControls moves the
 * controls to its parameters, or unbindControls clears them if there is none.
 */
#include "editor/main/EditorWindow.h"

#include "controls/drawing/Scaling.h"
#include "editor/GatheredRefresh.h"
#include "patch/library/PatchLibrary.h"
#include "patch/state/PatchStateManager.h"
#include "plugin/SynthPlugin.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <atomic>

namespace Editor {

namespace {

// Each window object takes the next number: the key of its icon set in the process's icon table.
std::atomic<std::int32_t> s_instanceCounter{0};

// For the window's sizing of itself: position and stacking order stay, nothing is redrawn, and
// WM_WINDOWPOSCHANGING is not sent. With SWP_NOMOVE the 0, 0 passed as position has no effect.
constexpr UINT s_ownSizeFlags = SWP_NOSENDCHANGING | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE;

// Address of an array's element, or null for an index outside it, so a wrong table index yields no
// control and not a stray pointer. The negative test comes first because the cast would turn -1
// into a huge number.
template <typename T, std::size_t N> T* at(std::array<T, N>& a, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? &a[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace

// The plugin must not be null: the initialisers already read its patch state and part slots. Only
// the control objects are built here; their windows follow at WM_CREATE.
EditorWindow::EditorWindow(SynthPlugin* plugin)
    : Controls::CustomWnd(CS_DBLCLKS | CS_OWNDC, nullptr, 0),
      instanceIndex(s_instanceCounter.fetch_add(1, std::memory_order_relaxed)), pPlugin(plugin),
      prefs(plugin->getPatchState().getSettings()), operatorTabs(this),
      saveButton(Controls::Button::push, 0, true), resetButton(Controls::Button::push, 0, true),
      helpButton(Controls::Button::push, 0, true),
      settingsDialog(prefs), sourceLamps{ModSourceLamp(this), ModSourceLamp(this), ModSourceLamp(this),
                                         ModSourceLamp(this)},
      voiceDisplay(this), outputMeter(0, 0, false, 0),
      // No background provider: the name is drawn on the field colour its text colour is made for.
      patchSelector(PatchSelector::patchMode, &plugin->getPatchState().getLibrary(), this, nullptr),
      partListPanel(plugin->getPartSlots(), &plugin->getPatchState().getLibrary(), this),
      patchManager(plugin->getPatchState())
{
    // Addresses are stored, not values, so a device context or origin set later is seen without
    // assigning these again.
    owner = this;
    memDc = &backgroundDC;
    offset = &backgroundOrigin;
    modEnvPanel.setParentBackground(this);
    buildSpecs();
    // Each registration has its removal in the destructor; add and remove them in pairs, or the
    // settings keep a pointer to a dead window.
    prefs.getThemeParam().addListener(this);
    prefs.getMeterRefreshRateParam().addListener(this);
}

// Listeners go first, so a settings change cannot call into a window being torn down. The window
// is destroyed here in the body, while the member controls and this class's WM_DESTROY handling
// still exist.
EditorWindow::~EditorWindow()
{
    prefs.getThemeParam().removeListener(this);
    prefs.getMeterRefreshRateParam().removeListener(this);
    destroyWindow();
    releaseStartPhaseIcons();
}

// The single map from a table's member name to the control object. The index counts only for
// members that are arrays; for the others it is ignored. The result is null for an index out of
// range, so callers have to allow for that.
ui::Wnd* EditorWindow::memberWindow(EditorMember member, int index)
{
    using M = EditorMember;
    switch (member) {
    case M::OperatorTabs:
        return &operatorTabs;
    case M::PartListPanel:
        return &partListPanel;
    case M::ModEnvPanel:
        return &modEnvPanel;
    case M::Label:
        return at(labels, index);
    case M::VoiceModeSelector:
        return at(voiceModeSelectors, index);
    case M::MwAmpSlider:
        return at(mwAmpSliders, index);
    case M::AmpSrcSelector:
        return at(ampSrcSelectors, index);
    case M::AmpAmountSlider:
        return at(ampAmountSliders, index);
    case M::SourceLamp:
        return at(sourceLamps, index);
    case M::RateSlider:
        return at(rateSliders, index);
    case M::RateModeSelector:
        return at(rateModeSelectors, index);
    case M::DelaySlider:
        return at(delaySliders, index);
    case M::StartPhaseSelector:
        return at(startPhaseSelectors, index);
    case M::WaveSelector:
        return at(waveSelectors, index);
    case M::SnhSmoothingSlider:
        return &snhSmoothingSlider;
    case M::AlgorithmDiagram:
        return &algorithmDiagram;
    case M::VoicesSlider:
        return &voicesSlider;
    case M::UnisonVoicesSlider:
        return &unisonVoicesSlider;
    case M::UnisonDetuneSlider:
        return &unisonDetuneSlider;
    case M::PortamentoModeSlider:
        return &portamentoModeSlider;
    case M::PortamentoTimeModeSelector:
        return &portamentoTimeModeSelector;
    case M::PortamentoRateSlider:
        return &portamentoRateSlider;
    case M::OdModeSlider:
        return &odModeSlider;
    case M::OdDriveSlider:
        return &odDriveSlider;
    case M::ChorusModeSlider:
        return &chorusModeSlider;
    case M::ChorusRateModeSelector:
        return &chorusRateModeSelector;
    case M::ChorusRateSlider:
        return &chorusRateSlider;
    case M::ChorusDepthSlider:
        return &chorusDepthSlider;
    case M::ChorusMixSlider:
        return &chorusMixSlider;
    case M::DelayModeSlider:
        return &delayModeSlider;
    case M::DelayTimeModeSelector:
        return &delayTimeModeSelector;
    case M::DelayTimeSlider:
        return &delayTimeSlider;
    case M::DelayFeedbackSlider:
        return &delayFeedbackSlider;
    case M::DelayLevelSlider:
        return &delayLevelSlider;
    case M::PartReverbSlider:
        return &partReverbSlider;
    case M::ReverbSendSlider:
        return &reverbSendSlider;
    case M::ReverbOnSlider:
        return &reverbOnSlider;
    case M::ReverbTimeSlider:
        return &reverbTimeSlider;
    case M::ReverbToneSlider:
        return &reverbToneSlider;
    case M::ReverbLevelSlider:
        return &reverbLevelSlider;
    case M::ModDestSelector:
        return at(modDestSelectors, index);
    case M::ModSourceList:
        return at(modSourceLists, index);
    case M::ModAmountSlider:
        return at(modAmountSliders, index);
    case M::PitchBendSlider:
        return &pitchBendSlider;
    case M::TransposeSlider:
        return &transposeSlider;
    case M::TuneSlider:
        return &tuneSlider;
    case M::ScaleSelector:
        return &scaleSelector;
    case M::ScaleKeySelector:
        return &scaleKeySelector;
    case M::CtlSelector:
        return at(ctlSelectors, index);
    case M::PanSlider:
        return &panSlider;
    case M::OversampleSlider:
        return &oversampleSlider;
    case M::BitDepthSlider:
        return &bitDepthSlider;
    case M::DitherSwitch:
        return &ditherSwitch;
    case M::VoiceDisplay:
        return &voiceDisplay;
    case M::MidiLed:
        return &midiLed;
    case M::PartLevelSlider:
        return &partLevelSlider;
    case M::OutputMeter:
        return &outputMeter;
    case M::PatchSelector:
        return &patchSelector;
    case M::SaveButton:
        return &saveButton;
    case M::ResetButton:
        return &resetButton;
    case M::HelpButton:
        return &helpButton;
    case M::RandomPad:
        return &randomPad;
    case M::Count_:
        break;
    }
    // Reached by Count_ and by a value that is no enumerator. The switch has no default, which
    // lets a compiler warn when a new member lacks its case.
    return nullptr;
}

// Runs once, from the constructor. The specs hold pointers to member controls, so they stay valid
// for the life of this object at its address. Rectangles are copied unscaled; createControls
// supplies the scale separately.
void EditorWindow::buildSpecs()
{
    specs.reserve(s_editorChildCount);
    for (const EditorChildPlace& p : editorChildren()) {
        specs.push_back({p.id, RECT{p.rect.left, p.rect.top, p.rect.right, p.rect.bottom},
                         static_cast<DWORD>(p.style), p.text, p.bStatic ? "STATIC" : nullptr,
                         memberWindow(p.member, p.index)});
    }
}

int EditorWindow::createControls()
{
    // The base class handles WM_CREATE first. Returning -1 from that message makes Windows abandon
    // the creation, so its failure is passed straight on.
    if (CustomWnd::windowProc(WM_CREATE, 0, _createParam) == -1)
        return -1;
    // Binds before the child windows exist; true leaves out the refresh and the repaint, which
    // have nothing to act on yet.
    rebindControls(true);
    labelFontSize = 0;
    titleFontSize = 0;
    bCornerDrag = false;
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    Editor::createControls(specs, hwnd(), scale);
    // Labels go to the bottom of the stacking order, so a control that overlaps one stays in
    // front.
    for (Controls::Label& label : labels)
        label.placeUnderSiblings();
    // Resizing sends WM_SIZE before the call returns, so the flag is up exactly while that message
    // is handled and marks the change as the window's own.
    bOwnResize = true;
    setWindowPos(nullptr, 0, 0, Controls::roundHalfAway(s_editorDesignWidth * scale.x()),
                 Controls::roundHalfAway(s_editorDesignHeight * scale.y()), s_ownSizeFlags);
    bOwnResize = false;
    // Made once the size is final and before setupControls, which hands this window to controls as
    // their background source.
    buildBackgroundGeometry();
    setupControls();
    // Last, so the feeds start on controls that are already set up.
    startLiveFeeds();
    return 0;
}

void EditorWindow::setupControls()
{
    // Without composition, controls take their background from this window, with mode 1. In a
    // composited window they get no provider and mode 0.
    const Controls::BackgroundSource standard{isComposited() ? nullptr : this,
                                              static_cast<std::uint8_t>(isComposited() ? 0 : 1)};
    const Controls::BackgroundSource zero{};

    struct SliderSetup
    {
        int textWidth;
        int placement;
        int alignment;
    };
    // Shared layout of the sliders; calls differ only in text width, placement and alignment. So
    // {40, 2, 2} means a text 40 wide with placement 2 and alignment 2.
    auto lying = [&](ParamCtrlSlider& s, SliderSetup setup) {
        s.setLayout(0, 8, -1, setup.textWidth, 0, setup.placement, setup.alignment, standard, true);
    };
    for (int i = 0; i < s_rateSourceCount; ++i) {
        lying(rateSliders[static_cast<std::size_t>(i)], {40, 2, 2});
        lying(delaySliders[static_cast<std::size_t>(i)], {26, 2, 2});
        lying(mwAmpSliders[static_cast<std::size_t>(i)], {20, 2, 2});
        lying(ampAmountSliders[static_cast<std::size_t>(i)], {20, 4, 2});
    }
    // Entry 3 has a layout of its own. It is set after the loop, so these values are the ones that
    // hold.
    lying(mwAmpSliders[3], {22, 3, 0});
    lying(ampAmountSliders[3], {22, 3, 0});
    for (ModRowSlider& s : modAmountSliders)
        lying(s, {22, 3, 0});
    for (ParamCtrlSlider* s : {&snhSmoothingSlider, &unisonVoicesSlider, &unisonDetuneSlider})
        lying(*s, {20, 3, 0});
    // The cast gives the list one element type: delayTimeSlider is of another class, and a braced
    // list of mixed pointer types would not compile here.
    for (ParamCtrlSlider* s :
         {&odModeSlider, &odDriveSlider, &chorusModeSlider, &chorusRateSlider, &chorusDepthSlider,
          &chorusMixSlider, &delayModeSlider, static_cast<ParamCtrlSlider*>(&delayTimeSlider),
          &delayFeedbackSlider, &delayLevelSlider, &reverbSendSlider, &partReverbSlider, &reverbTimeSlider,
          &reverbToneSlider, &reverbLevelSlider, &reverbOnSlider})
        lying(*s, {36, 3, 0});
    lying(voicesSlider, {45, 3, 0});
    lying(portamentoModeSlider, {35, 3, 0});
    lying(portamentoRateSlider, {29, 3, 0});
    for (ParamCtrlSlider* s : {&pitchBendSlider, &transposeSlider, &tuneSlider, &panSlider})
        lying(*s, {30, 3, 0});
    for (ParamCtrlSlider* s : {&bitDepthSlider, &oversampleSlider})
        lying(*s, {17, 3, 0});
    // Does not go through the shared helper, since its first argument is 1 and the helper fixes
    // that at 0.
    partLevelSlider.setLayout(1, 8, -1, 30, 0, 5, 1, standard, true);
    for (const EditorSliderCaption& c : s_sliderCaptions)
        if (auto* s = dynamic_cast<Controls::SliderAndText*>(memberWindow(c.member, c.index)))
            s->setCaption(c.text);

    for (ParamCtrlTextSel& s : rateModeSelectors)
        s.setup(0, 1, -1, zero);
    auto popupSelector = [&](ParamCtrlTextSel& s) { s.setup(1, 1, 9, zero); };
    for (ParamCtrlTextSel& s : waveSelectors)
        popupSelector(s);
    for (ParamCtrlTextSel& s : ampSrcSelectors)
        popupSelector(s);
    for (ParamCtrlTextSel& s : modDestSelectors)
        popupSelector(s);
    for (ParamCtrlTextSel& s : ctlSelectors)
        popupSelector(s);
    // Like the popup selectors in its other arguments, but with 0 as the first, so it cannot use
    // their helper.
    for (ParamCtrlTextSel& s : voiceModeSelectors)
        s.setup(0, 1, 9, zero);
    scaleSelector.setup(1, 1, -1, zero);
    scaleKeySelector.setup(1, 1, -1, zero);
    // These three take their face colour from the background under them, composited or not.
    for (ParamCtrlTextSel* s : {&chorusRateModeSelector, &delayTimeModeSelector, &portamentoTimeModeSelector})
        s->setup(0, 1, -1, Controls::BackgroundSource{this, 2});

    for (ParamCtrlIconSel& s : startPhaseSelectors) {
        s.setup(0, 1, zero);
        s.setModel(0, this);
    }
    algorithmDiagram.setBackgroundProvider(isComposited() ? nullptr : this);
    // Labels follow the same rule as the sliders: this window as provider, or none when
    // composited.
    for (Controls::Label& label : labels)
        label.pProvider = standard.provider;
    ditherSwitch.setup(false, 1, true, zero);

    applyTheme();

    for (Controls::Button* b : {&saveButton, &resetButton, &helpButton})
        b->setup(Controls::Button::push, 0, false, true, zero);
    helpButton.setLabel("Settings");
    randomPad.setup({27, 27}, "n", "%", standard);

    // Names this window as its source even when composited, unlike the controls that use the
    // standard source.
    midiLed.setup(true, 2, true, Controls::BackgroundSource{this, 0x1C});
    outputMeter.configure(pPlugin->getChannelCount(), 0, false, 1);
}

// Moves the controls from one part's parameters to another's. bInitial is for window creation and
// skips the refresh; bGathered posts the refresh instead of running it at once.
void EditorWindow::rebindControls(bool bInitial, bool bGathered)
{
    Synth::PartEngine* pPart = pPlugin->getCurrentPart();
    Synth::PartParams* p = pPart != nullptr ? &pPart->getParams() : nullptr;
    // The same part again costs nothing, and neither does no part after no part. Since only the
    // address is compared, unbindControls has to clear pBoundPart, or a later bind to the same
    // part would stop here.
    if (p == pBoundPart)
        return;
    pBoundPart = p;
    if (p == nullptr) {
        unbindControls();
        return;
    }
    operatorTabs.setPart(p, bGathered);
    algorithmDiagram.bindPart(p);
    modEnvPanel.setEnvelope(&p->modEnv);

    // The reverb belongs to the plugin, not to a part, so the lookup is given both the part's
    // parameters and the reverb's group.
    GroupParamT& engineReverb = pPlugin->getReverb().params();
    bool bPopupPrepared = false;
    for (const EditorBinding& b : editorBindings()) {
        ParameterBase* param = findBoundParam(b, *p, engineReverb, false);
        if (b.home == ParamHome::MatrixRow && !bPopupPrepared) {
            // The source selectors share one popup, prepared before the first row binds.
            modSourceLists[0].attachPopup();
            bPopupPrepared = true;
        }
        // A source selector takes two parameters: the lookup runs once with false and once with
        // true for the same binding. Other controls take one.
        if (b.member == EditorMember::ModSourceList)
            modSourceLists[b.index].attachParams(param, findBoundParam(b, *p, engineReverb, true));
        else if (ParamUIListener* control = boundControl(b.member, b.index))
            control->attach(param);
    }

    // The voice cells and lamps read the part's engine directly, not through parameters, so they
    // must be pointed at the new part as well.
    voiceDisplay.setSource(pPart->getActivityRecords(), Synth::PartEngine::s_maxVoices);
    for (int i = 0; i < s_sourceCount; ++i)
        sourceLamps[static_cast<std::size_t>(i)].setSource(pPart->getModSourceOutput(i));

    if (!bInitial) {
        if (bGathered)
            postRefresh(*p);
        else
            p->refreshUI({UpdateContext::Type::Refresh, true});
        // The handle is checked because InvalidateRect with a null window repaints every window on
        // the screen.
        if (hwnd() != nullptr)
            InvalidateRect(hwnd(), nullptr, TRUE);
    }
}

// The counterpart of rebindControls: it walks the same binding table and releases what was
// attached there. A control added to one of the two needs its line in the other, or it keeps a
// pointer into a part that may be gone.
void EditorWindow::unbindControls()
{
    pBoundPart = nullptr;
    operatorTabs.setPart(nullptr);
    algorithmDiagram.bindPart(nullptr);
    modEnvPanel.setEnvelope(nullptr);
    for (const EditorBinding& b : editorBindings()) {
        if (b.member == EditorMember::ModSourceList)
            modSourceLists[b.index].attachParams(nullptr, nullptr);
        else if (ParamUIListener* control = boundControl(b.member, b.index))
            control->detach();
    }
    // The count goes to 0 along with the pointer, so there are no records left to read.
    voiceDisplay.setSource(nullptr, 0);
    for (ModSourceLamp& lamp : sourceLamps)
        lamp.setSource(nullptr);
}

// A cross-cast between two bases of a control, which needs the run-time check. It gives null for a
// missing control as well as for one that listens to no parameter; both callers then skip the
// binding.
ParamUIListener* EditorWindow::boundControl(EditorMember member, int index)
{
    return dynamic_cast<ParamUIListener*>(memberWindow(member, index));
}

// A handler that takes a message ends it here; one that declines breaks out of the switch, and the
// base class gets the message.
LRESULT EditorWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The change tick sees each message first, and what it consumes goes no further, not even to
    // the cases below.
    if (_changeTick.onMessage(msg, wParam, lParam))
        return 0;
    switch (msg) {
    case WM_CREATE:
        // Kept because createControls calls the base class's WM_CREATE itself and needs the
        // original parameter for it.
        _createParam = lParam;
        // Before the children: each joins the tick as its window is created.
        _changeTick.setHost(hwnd());
        return createControls();
    case WM_DESTROY:
        // Windows sends WM_DESTROY to a parent before its children, so the child windows still
        // exist during this call.
        onDestroy();
        return 0;
    case WM_SIZE:
        // The low word is the new client width, the high word the height.
        relayout(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_TIMER:
        // A timer that onTimer does not know is left to the base class.
        if (onTimer(wParam))
            return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
    case WM_CAPTURECHANGED:
        if (onMouse(msg, wParam, lParam))
            return 0;
        break;
    case WM_SETCURSOR:
        // Over the window itself, not over a child: the diagram's hover highlight goes.
        if (reinterpret_cast<HWND>(wParam) == hwnd())
            algorithmDiagram.setHighlightedOperator(-1);
        // Goes on to the base class, as the cursor itself is still to be set.
        break;
    case WM_CTLCOLORSTATIC:
        // Without a brush of its own, the static control gets the base class's default.
        if (HBRUSH brush = onCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_CTLCOLORMSGBOX:
        return reinterpret_cast<LRESULT>(onCtlColorMsgBox(reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND:
        // The low word is the command identifier; the notification code in the high word is not
        // passed on.
        if (onCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_USER:
        // DM_GETDEFID: Enter during dialog navigation gives command 0, which nothing handles.
        return MAKELRESULT(0, DC_HASDEFID);
    case WM_PATCH_CHANGED:
        return onPatchChangedMessage(wParam, lParam);
    case WM_EDITOR_LIFECYCLE:
        return onLifecycleMessage(wParam);
    default:
        break;
    }
    return CustomWnd::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
