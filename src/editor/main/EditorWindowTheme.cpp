// The colour theme of the main window: which colour of the current theme goes to which of its own
// controls, and the order a theme change takes. The panels colour themselves as theme clients;
// the labels take their colours at each WM_CTLCOLORSTATIC. GUI thread only.
#include "editor/main/EditorWindow.h"

#include "controls/colour/ColourMaths.h"
#include "editor/logic/main/EditorChromeLayout.h"

#include <algorithm>

namespace Editor {

namespace {

// RGB() leaves the top byte zero, so no colour made with it can equal this all-ones value. It
// fills the colour slots for which the theme code has nothing to give.
constexpr COLORREF keep = static_cast<COLORREF>(-1);

// An accent group's four colours.
struct Accent
{
    // Sliders take all four. Several selectors take just c0 and c3 and derive their remaining
    // shades from these two by brightening or mixing.
    COLORREF c0, c1, c2, c3;
};

// The group is passed on unchecked: it is either a row number from a loop or an index the theme
// itself stores for a section.
Accent accentOf(const ColourTheme& t, int group)
{
    return {t.accent(group, 0), t.accent(group, 1), t.accent(group, 2), t.accent(group, 3)};
}

// The template lock colour, then the lock's look refreshed without a repaint: the repaint of the
// theme change follows.
template <typename Control> void setLockLook(Control& control, COLORREF lock)
{
    // The colour goes in before showLock, so the refreshed look is worked out with the new one. A
    // control with no parameter bound still gets the colour, but has no lock state to show.
    control.setLockColour(lock);
    if (ParameterBase* p = control.getParam())
        control.showLock({UpdateContext::Type::Init, false}, p);
}

}  // namespace

const ColourTheme& EditorWindow::currentTheme() const
{
    // The stored preference may lie outside the table: -1 becomes the first theme, s_themeCount
    // the last. The const_cast is there because getThemeParam is not const; the value is merely
    // read.
    const int index =
        std::clamp(const_cast<GlobalPrefs&>(prefs).getThemeParam().getInt(), 0, s_themeCount - 1);
    return s_colourThemes[static_cast<std::size_t>(index)];
}

// Takes its colours from the theme preference through currentTheme, so the preference must hold
// the new index before this runs. It asks for no repaint of the window itself; changeTheme does
// that once at the end. A new control of the window needs an entry both in the lock pass and in
// the colour pass below.
void EditorWindow::applyTheme()
{
    const ColourTheme& t = currentTheme();
    const COLORREF face = t.colour(ThemeField::selectorFace);

    // One lock colour serves the whole theme while the accents differ by section, hence a separate
    // pass over the controls before the accents are handed out.
    const COLORREF lock = t.colour(ThemeField::lockColour);
    for (auto* sliders : {&mwAmpSliders, &ampAmountSliders})
        for (ParamCtrlSlider& s : *sliders)
            setLockLook(s, lock);
    for (auto* selectors : {&ampSrcSelectors, &voiceModeSelectors})
        for (ParamCtrlTextSel& s : *selectors)
            setLockLook(s, lock);
    for (auto* sliders : {&rateSliders, &delaySliders})
        for (ParamCtrlSlider& s : *sliders)
            setLockLook(s, lock);
    for (auto* selectors : {&rateModeSelectors, &waveSelectors})
        for (ParamCtrlTextSel& s : *selectors)
            setLockLook(s, lock);
    for (ParamCtrlIconSel& s : startPhaseSelectors)
        setLockLook(s, lock);
    // The braced list needs one pointer type for its elements, so delayTimeSlider, which is of a
    // derived type, is cast to the base explicitly.
    for (ParamCtrlSlider* s :
         {&snhSmoothingSlider,   &voicesSlider,     &portamentoModeSlider,
          &portamentoRateSlider, &pitchBendSlider,  &unisonVoicesSlider,
          &unisonDetuneSlider,   &odModeSlider,     &odDriveSlider,
          &chorusModeSlider,     &chorusRateSlider, &chorusDepthSlider,
          &chorusMixSlider,      &delayModeSlider,  static_cast<ParamCtrlSlider*>(&delayTimeSlider),
          &delayFeedbackSlider,  &delayLevelSlider, &reverbSendSlider,
          &partReverbSlider,     &reverbTimeSlider, &reverbToneSlider,
          &reverbLevelSlider,    &reverbOnSlider,   &tuneSlider,
          &transposeSlider,      &panSlider,        &oversampleSlider,
          &bitDepthSlider,       &partLevelSlider})
        setLockLook(*s, lock);
    for (ParamCtrlTextSel* s : {&portamentoTimeModeSelector, &chorusRateModeSelector, &delayTimeModeSelector,
                                &scaleSelector, &scaleKeySelector, &ctlSelectors[0], &ctlSelectors[1]})
        setLockLook(*s, lock);
    for (ParamCtrlTextSel& s : modDestSelectors)
        setLockLook(s, lock);
    for (ModSourceSelector& s : modSourceLists)
        setLockLook(s, lock);
    for (ModRowSlider& s : modAmountSliders)
        setLockLook(s, lock);
    setLockLook(ditherSwitch, lock);

    // The face is the same for each slider and is captured by value; the second slot is left at
    // keep, and the accent's four colours fill the rest in order.
    auto slider = [face](ParamCtrlSlider& s, const Accent& g) {
        s.setColours(face, keep, g.c0, g.c1, g.c2, g.c3);
    };
    // The time-mode selectors show their text in the label colour at their own place.
    auto timeMode = [&](ParamCtrlTextSel& s, const Accent& g) {
        // The label colour is looked up by the selector's own window, and the brighter shade is
        // derived from it, so both follow the label rather than the accent's c3.
        const COLORREF label = labelColour(s.hwnd());
        s.setColours(face, g.c0, label, brightenColourBy(label, 15), keep, keep);
    };

    // LFO1, LFO2 and S&H rows.
    for (std::size_t i = 0; i < rateSliders.size(); ++i) {
        // The row number is the accent group: row 0 takes group 0, row 1 group 1 and row 2 group
        // 2.
        const Accent g = accentOf(t, static_cast<int>(i));
        slider(rateSliders[i], g);
        slider(delaySliders[i], g);
        rateModeSelectors[i].setColours(face, g.c0, g.c3, brightenColourBy(g.c3, 15), keep, keep);
        waveSelectors[i].setColours(face, g.c0, g.c3, brightenColourBy(g.c3, 15), keep,
                                    mixColours(g.c0, g.c3, 0.75f));
        // There may be fewer start phase selectors than rows, so the index is checked before use.
        if (i < startPhaseSelectors.size())
            startPhaseSelectors[i].setColours(face, g.c0, g.c3, brightenColourBy(g.c3, 15));
    }
    // The smoothing slider stands outside the row arrays; group 2 gives it the colours of the
    // third row.
    slider(snhSmoothingSlider, accentOf(t, 2));

    // The four modulation sources.
    for (std::size_t k = 0; k < mwAmpSliders.size(); ++k) {
        // The sources count through the same accent groups as the rows above, so source 0 shares
        // its colours with row 0.
        const Accent g = accentOf(t, static_cast<int>(k));
        slider(mwAmpSliders[k], g);
        slider(ampAmountSliders[k], g);
        voiceModeSelectors[k].setColours(face, g.c0, g.c3, brightenColourBy(g.c3, 15), keep, keep);
        // "None" dimmed toward the face, yet readable.
        ampSrcSelectors[k].setColours(face, g.c0, g.c3, brightenColourBy(g.c3, 15),
                                      blendReadable(g.c3, g.c0, 0.5f), mixColours(g.c0, g.c3, 0.75f));
    }

    // The source lamps, LFO1, LFO2, the modulation envelope and S&H in the lamps' order.
    constexpr int s_lampGroups[] = {0, 1, 3, 2};
    // The table swaps the last two groups: lamp 2, the modulation envelope, takes group 3, and
    // lamp 3, S&H, takes group 2 like its row. It has four entries, so a fifth lamp would need one
    // more.
    for (std::size_t i = 0; i < sourceLamps.size(); ++i)
        sourceLamps[i].setColour(t.accent(s_lampGroups[i], 2));

    // The effect sections.
    auto effect = [&](int section) { return accentOf(t, t.integer(ThemeField::effectAccentIndex, section)); };
    // The theme stores an accent group for each section number, so sections may share a group. The
    // numbers 0 to 3 must stay in step with the order in which the theme lists them.
    const Accent od = effect(0), chorus = effect(1), delay = effect(2), reverb = effect(3);
    slider(odModeSlider, od);
    slider(odDriveSlider, od);
    for (ParamCtrlSlider* s : {&chorusModeSlider, &chorusRateSlider, &chorusDepthSlider, &chorusMixSlider})
        slider(*s, chorus);
    timeMode(chorusRateModeSelector, chorus);
    for (ParamCtrlSlider* s : {&delayModeSlider, static_cast<ParamCtrlSlider*>(&delayTimeSlider),
                               &delayFeedbackSlider, &delayLevelSlider})
        slider(*s, delay);
    timeMode(delayTimeModeSelector, delay);
    for (ParamCtrlSlider* s : {&reverbSendSlider, &partReverbSlider, &reverbTimeSlider, &reverbToneSlider,
                               &reverbLevelSlider, &reverbOnSlider})
        slider(*s, reverb);

    midiLed.setColours(keep, t.colour(ThemeField::voiceCellColour), t.colour(ThemeField::meterColour1), keep);

    // The modulation matrix; the row sliders colour themselves by their source.
    const COLORREF sourceFace = t.colour(ThemeField::matrixSourceFace);
    const COLORREF sourceText = t.colour(ThemeField::matrixSourceText);
    // The destination selectors set the count for the amount sliders too, so there must be at
    // least as many sliders as selectors.
    for (std::size_t k = 0; k < modDestSelectors.size(); ++k) {
        modDestSelectors[k].setColours(
            face, sourceFace, sourceText, t.colour(ThemeField::matrixSourceHighlight),
            t.colour(ThemeField::matrixSourceDim), mixColours(sourceFace, sourceText, 0.75f));
        // Just the face is given here. changeTheme has notified these sliders as theme clients
        // beforehand, and the keep slots stand for the colours they choose themselves.
        modAmountSliders[k].setColours(face, keep, keep, keep, keep, keep);
    }

    // The part's own controls.
    const Accent algorithm = accentOf(t, t.integer(ThemeField::algorithmAccentIndex));
    // Like the effect sections, the part's controls find their groups through indices in the
    // theme, so a theme can regroup them without a change here.
    const Accent pitch = accentOf(t, t.integer(ThemeField::pitchAccentIndex));
    const Accent unison = accentOf(t, t.integer(ThemeField::unisonAccentIndex));
    slider(partLevelSlider, algorithm);
    slider(voicesSlider, algorithm);
    slider(portamentoModeSlider, pitch);
    timeMode(portamentoTimeModeSelector, pitch);
    slider(portamentoRateSlider, pitch);
    slider(bitDepthSlider, algorithm);
    ditherSwitch.setColours(face, algorithm.c0, algorithm.c2, algorithm.c3);
    slider(unisonVoicesSlider, unison);
    slider(unisonDetuneSlider, unison);
    slider(panSlider, algorithm);
    for (ParamCtrlSlider* s : {&pitchBendSlider, &transposeSlider, &tuneSlider})
        slider(*s, pitch);
    // These four brighten their text colour by 25, not by the 15 used for the selectors above.
    for (ParamCtrlTextSel* s : {&scaleSelector, &scaleKeySelector, &ctlSelectors[0], &ctlSelectors[1]})
        s->setColours(face, pitch.c0, pitch.c3, brightenColourBy(pitch.c3, 25), keep,
                      mixColours(pitch.c0, pitch.c3, 0.75f));

    // The meter takes two separate marks and then five bar colours, entries 0 to 4 of
    // meterColours; the loop below must match the size of bars.
    const COLORREF clipMarks[2] = {t.colour(ThemeField::meterColour1), t.colour(ThemeField::meterColour2)};
    COLORREF bars[5];
    for (int i = 0; i < 5; ++i)
        bars[i] = t.colour(ThemeField::meterColours, i);
    outputMeter.setColours(face, clipMarks, bars);
    slider(oversampleSlider, algorithm);

    savePopup.setColours(t.colour(ThemeField::popupBackground), t.colour(ThemeField::popupShade),
                         t.colour(ThemeField::popupText), t.colour(ThemeField::popupHighlight),
                         t.colour(ThemeField::popupDetail));

    for (Controls::Button* b : {&saveButton, &resetButton, &helpButton})
        b->setColours(face, t.colour(ThemeField::buttonFace), t.colour(ThemeField::buttonText),
                      t.colour(ThemeField::buttonTextHot), keep, keep, keep);
    randomPad.setColours(face, t.colour(ThemeField::padColours, 0), t.colour(ThemeField::padColours, 1),
                         t.colour(ThemeField::padColours, 2));
}

// The clients receive themeIndex, while applyTheme reads the preference again. Both must name the
// same theme, as they do when onParamChanged passes the preference's value, or panels and controls
// would differ.
void EditorWindow::changeTheme(int themeIndex)
{
    // The next erase renders the background and the logo again in the new colours; the geometry
    // and with it the clip region stay.
    releaseBackground();
    auto notify = [themeIndex](Controls::ThemeClient& client) { client.applyTheme(themeIndex); };
    notify(algorithmDiagram);
    notify(operatorTabs);
    notify(modEnvPanel);
    notify(partListPanel);
    notify(voiceDisplay);
    // Source lists and amount sliders are walked as pairs by row, with the lists setting the
    // count.
    for (std::size_t k = 0; k < modSourceLists.size(); ++k) {
        notify(modSourceLists[k]);
        notify(modAmountSliders[k]);
    }
    notify(patchSelector);
    // Runs after the clients, so the lock colour and face it gives the matrix rows are set last.
    // The single invalidate that follows shows everything together; without a window the colours
    // are still stored, and there is nothing to repaint.
    applyTheme();
    if (hwnd() != nullptr)
        invalidate(true);
}

}  // namespace Editor
