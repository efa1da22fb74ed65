// Every text of the editor, its operator windows, its part list, its settings window and its
// "Save..." menu, checked on what is painted at the run's scale: each whole and uncovered in its
// rectangle and apart from its neighbours, and standing out from what lies behind it in every
// theme. One survey finds every fault at once; each run at another scale and DPI repeats it, and
// the fit's survey sweeps the scales SOLVANE_SURVEY_SCALES names (`./dev survey` every step of the
// wheel, at 96 and 120 DPI).
#include "../GuiTestSupport.h"
#include "../RecordingDialogs.h"
#include "../TextSurvey.h"
#include "EditorWindowFixture.h"

#include "ParameterControls/ModSourceSelector.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/ScaleMaths.h"
#include "editor/logic/operator/OperatorGridLayout.h"
#include "editor/manager/InfoDialog.h"
#include "synth/params/PartParams.h"
#include "synth/params/groups/OperatorParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a scene shows over the editor.
enum class Shown
{
    editor,
    settings,  // the settings window with its info panel
    saveMenu,  // the "Save..." menu
};
struct Scene
{
    const char* name;
    const char* shot;
    int gridLayout;  // of the operator windows
    Shown shown;
    bool bThemed;             // false: drawn in the first theme's colours whatever the theme
    bool bNoSources = false;  // every operator's selectable rows without a source ("Mod Src" None)
};
// The layout is the same in every theme: the fit is checked in the first, the contrast in each
// theme a scene is drawn in. Rows without a source change colours only, not the layout.
constexpr Scene s_scenes[] = {
    {"editor, three operator columns", "TextFitEditorThreeColumns", 0, Shown::editor, true},
    {"editor, two operator columns", "TextFitEditorTwoColumns", 1, Shown::editor, true},
    {"editor, rows without a source", "TextFitEditorNoSources", 0, Shown::editor, true, true},
    {"settings", "TextFitSettings", 0, Shown::settings, false},
    {"save menu", "TextFitSaveMenu", 0, Shown::saveMenu, true},
};

// The user's scale factors the fit's survey sweeps: those SOLVANE_SURVEY_SCALES lists ("0.5,1.05"),
// every step of the wheel from 0.5 to 2.0 for "steps", or else the run's own.
std::vector<float> surveyScales()
{
    const char* listed = std::getenv("SOLVANE_SURVEY_SCALES");
    if (listed == nullptr || *listed == '\0')
        return {Controls::getScaleFactor()};
    std::vector<float> scales;
    if (std::string(listed) == "steps") {
        for (int k = Controls::s_scaleStepsPerUnit / 2; k <= 2 * Controls::s_scaleStepsPerUnit; ++k)
            scales.push_back(static_cast<float>(k) / static_cast<float>(Controls::s_scaleStepsPerUnit));
        return scales;
    }
    std::istringstream in(listed);
    for (std::string item; std::getline(in, item, ',');)
        scales.push_back(std::strtof(item.c_str(), nullptr));
    return scales;
}

// The boxes of a window and of everything in it: the selectors that show one of their parameter's
// choice texts, each parameter once.
std::vector<ParameterBase*> choiceBoxes(HWND root)
{
    std::vector<ParameterBase*> found;
    EnumChildWindows(
        root,
        [](HWND wnd, LPARAM lParam) -> BOOL {
            ui::Wnd* w = ui::Wnd::fromHandle(wnd);
            auto* listener = dynamic_cast<ParamUIListener*>(w);
            if (listener == nullptr || IsWindowVisible(wnd) == FALSE ||
                (dynamic_cast<ParamCtrlTextSel*>(w) == nullptr &&
                 dynamic_cast<ModSourceSelector*>(w) == nullptr))
                return TRUE;
            auto& boxes = *reinterpret_cast<std::vector<ParameterBase*>*>(lParam);
            ParameterBase* p = listener->getParam();
            if (p != nullptr && p->getNumChoices() > 1 &&
                std::find(boxes.begin(), boxes.end(), p) == boxes.end())
                boxes.push_back(p);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class TextFitTest : public editortest::EditorWindowFixture
{
protected:
    TextFitTest() : EditorWindowFixture("text-fit") { ui::DialogService::install(&dialogs); }
    ~TextFitTest() override { ui::DialogService::install(nullptr); }

    void setTheme(int index)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        editor.getPrefs().getThemeParam().setInt(index, &context);
        guitest::pump();
    }
    void setGridLayout(int layout)
    {
        for (int alg = 0; alg < 39; ++alg)
            if (Editor::operatorGridRow(alg).layout == layout) {
                const ParamChangeContext context = ParamChangeContext::host(false);
                plugin->getCurrentPart()->getParams().algorithm.setInt(alg, &context);
                break;
            }
        guitest::pump();
    }
    // Takes every selectable modulation row of every operator off its source, or puts each back on
    // the source it had.
    void setNoSources(bool bNone)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        int i = 0;
        for (Synth::OperatorParams* op : plugin->getCurrentPart()->getParams().getOperators())
            for (int slot = 2; slot <= 4; ++slot, ++i) {
                auto& source = op->getModSource(slot);
                if (bNone) {
                    _sources[static_cast<std::size_t>(i)] = source.getInt();
                    source.setInt(0, &context);
                } else {
                    source.setInt(_sources[static_cast<std::size_t>(i)], &context);
                }
            }
        guitest::pump();
    }
    // Surveys every scene in the themes asked for; a scene that shows colours alone only where
    // contrast is checked. A sweep of scales names the scale in each note and keeps no shots.
    void surveyScenes(guitest::TextSurvey& survey, guitest::TextSurvey::Checks checks, bool bEveryTheme,
                      const std::string& sweptScale = {})
    {
        Editor::InfoDialog info;
        for (const Scene& scene : s_scenes) {
            if (scene.bNoSources && !checks.bContrast)
                continue;
            if (scene.bNoSources)
                setNoSources(true);
            setGridLayout(scene.gridLayout);
            for (int theme = 0; theme < (bEveryTheme && scene.bThemed ? s_themeCount : 1); ++theme) {
                setTheme(theme);
                const std::string name = (sweptScale.empty() ? "" : "scale " + sweptScale + ", ") +
                                         scene.name + ", theme " + std::to_string(theme);
                // The first theme's shot shows the fit; each theme's its colours.
                const std::string shot = !sweptScale.empty()          ? ""
                                         : theme == 0 && !bEveryTheme ? scene.shot
                                         : bEveryTheme && (theme == 0 || scene.bThemed)
                                             ? std::string(scene.shot) + "Theme" + std::to_string(theme)
                                             : "";
                switch (scene.shown) {
                case Shown::settings:
                    editor.showSettings();
                    ASSERT_NE(editor.settingsDialog.hwnd(), nullptr);
                    editor.settingsDialog.attachInfo(info);
                    guitest::pump();
                    survey.survey(editor.settingsDialog.hwnd(), nullptr, name, checks, shot);
                    editor.settingsDialog.destroyWindow();
                    guitest::pump();
                    break;
                case Shown::saveMenu:
                    editor.sendMessage(WM_COMMAND, MAKEWPARAM(Editor::s_saveId, BN_CLICKED), 0);
                    ASSERT_TRUE(editor.savePopup.isOpen());
                    guitest::pump();
                    survey.survey(editor.savePopup.hwnd(), nullptr, name, checks, shot);
                    SendMessageA(editor.savePopup.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
                    guitest::pump();
                    ASSERT_FALSE(editor.savePopup.isOpen());
                    break;
                case Shown::editor:
                    survey.survey(editor.hwnd(), host.hwnd(), name, checks, shot);
                    break;
                }
            }
            if (scene.bNoSources)
                setNoSources(false);
        }
        setTheme(0);
    }
    guitest::RecordingDialogs dialogs;
    std::array<int, 18> _sources{};
};

}  // namespace

TEST_F(TextFitTest, EveryTextIsWholeAtEveryScale)
{
    const std::vector<float> scales = surveyScales();
    const float runScale = Controls::getScaleFactor();
    guitest::TextSurvey survey;
    for (const float scale : scales) {
        // The editor opens afresh at each scale, as after a restart with the settings file's.
        Controls::setScaleFactor(scale);
        if (editor.hwnd() != nullptr) {
            editor.destroyWindow();
            guitest::pump();
        }
        ASSERT_TRUE(open());
        char label[16];
        std::snprintf(label, sizeof label, "%.2f", static_cast<double>(scale));
        const bool bSweep = std::getenv("SOLVANE_SURVEY_SCALES") != nullptr;
        surveyScenes(survey, {.bFit = true, .bContrast = false}, false, bSweep ? label : "");
    }
    Controls::setScaleFactor(runScale);
    EXPECT_GT(survey.textsSeen, 500 * static_cast<int>(scales.size()));
    EXPECT_TRUE(survey.clipped.empty()) << survey.clipped.size() << " texts not whole:\n"
                                        << guitest::lines(survey.clipped);
}

TEST_F(TextFitTest, EveryTextStandsOutInEveryThemeAtEveryScale)
{
    ASSERT_TRUE(open());
    guitest::TextSurvey survey;
    surveyScenes(survey, {.bFit = false, .bContrast = true}, true);
    EXPECT_TRUE(survey.faint.empty()) << survey.faint.size() << " texts too faint:\n"
                                      << guitest::lines(survey.faint);
}

// The first-paint survey opens the editor afresh for every round, minutes in all: its rounds are
// dealt to slices, each a test of its own, so that runs in several lanes share them.
constexpr int s_firstPaintSlices = 4;

class TextFitFirstPaintTest : public TextFitTest, public ::testing::WithParamInterface<int>
{};

TEST_P(TextFitFirstPaintTest, EveryChoiceTextIsWholeFromTheFirstPaintAtEveryScale)
{
    // Each round shows the next choice in every box (boxes side by side a choice apart, so that the
    // three "Mod Src" boxes of an operator never ask for one source) in an editor opened afresh,
    // and surveys its first paint: a box's text is whole there, and nothing paints over it after.
    // This slice takes every s_firstPaintSlices-th round.
    ASSERT_TRUE(open());
    const std::vector<ParameterBase*> boxes = choiceBoxes(editor.hwnd());
    ASSERT_GT(boxes.size(), 40u);
    int rounds = 0;
    for (ParameterBase* p : boxes)
        rounds = std::max(rounds, p->getNumChoices());
    std::set<std::pair<ParameterBase*, int>> asked, shown;
    guitest::TextSurvey survey;
    for (int round = GetParam(); round < rounds; round += s_firstPaintSlices) {
        const ParamChangeContext context = ParamChangeContext::host(false);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const int choice = static_cast<int>((static_cast<std::size_t>(round) + i) %
                                                static_cast<std::size_t>(boxes[i]->getNumChoices()));
            boxes[i]->setInt(choice, &context);
            asked.emplace(boxes[i], choice);
        }
        for (ParameterBase* p : boxes)
            if (asked.count({p, p->getInt()}) != 0)
                shown.emplace(p, p->getInt());
        editor.destroyWindow();
        guitest::pump();
        survey.forgetPaints();
        ASSERT_TRUE(open());
        survey.surveyPainted(editor.hwnd(), "first paint, round " + std::to_string(round));
    }
    std::printf("%zu boxes, %zu of the %zu choices asked for shown, %d texts surveyed\n", boxes.size(),
                shown.size(), asked.size(), survey.textsSeen);
    // A choice a box refuses where it stands (a source another box of the operator holds) may stay
    // unseen; nearly all are seen.
    EXPECT_GT(shown.size() * 10, asked.size() * 9);
    EXPECT_TRUE(survey.clipped.empty()) << survey.clipped.size() << " texts not whole:\n"
                                        << guitest::lines(survey.clipped);
}

INSTANTIATE_TEST_SUITE_P(Slices, TextFitFirstPaintTest, ::testing::Range(0, s_firstPaintSlices));
