// Every text of the editor, its operator windows, its part list, its settings window and its
// "Save..." menu, checked on what is painted at the run's scale: each whole and uncovered in its
// rectangle and apart from its neighbours, and standing out from what lies behind it in every
// theme. One survey finds every fault at once; each run at another scale and DPI repeats it.
#include "../GuiTestSupport.h"
#include "../RecordingDialogs.h"
#include "../TextSurvey.h"
#include "EditorWindowFixture.h"

#include "controls/colour/ColourThemes.h"
#include "editor/logic/operator/OperatorGridLayout.h"
#include "editor/manager/InfoDialog.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
    bool bThemed;    // false: drawn in the first theme's colours whatever the theme
};
// The layout is the same in every theme: the fit is checked in the first, the contrast in each
// theme a scene is drawn in.
constexpr Scene s_scenes[] = {
    {"editor, three operator columns", "TextFitEditorThreeColumns", 0, Shown::editor, true},
    {"editor, two operator columns", "TextFitEditorTwoColumns", 1, Shown::editor, true},
    {"settings", "TextFitSettings", 0, Shown::settings, false},
    {"save menu", "TextFitSaveMenu", 0, Shown::saveMenu, true},
};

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
    // Surveys every scene in the themes asked for.
    void surveyScenes(guitest::TextSurvey& survey, guitest::TextSurvey::Checks checks, bool bEveryTheme)
    {
        Editor::InfoDialog info;
        for (const Scene& scene : s_scenes) {
            setGridLayout(scene.gridLayout);
            for (int theme = 0; theme < (bEveryTheme && scene.bThemed ? s_themeCount : 1); ++theme) {
                setTheme(theme);
                const std::string name = std::string(scene.name) + ", theme " + std::to_string(theme);
                // The first theme's shot shows the fit; each theme's its colours.
                const std::string shot = theme == 0 && !bEveryTheme ? scene.shot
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
        }
        setTheme(0);
    }
    guitest::RecordingDialogs dialogs;
};

}  // namespace

TEST_F(TextFitTest, EveryTextIsWholeAtEveryScale)
{
    ASSERT_TRUE(open());
    guitest::TextSurvey survey;
    surveyScenes(survey, {.bFit = true, .bContrast = false}, false);
    EXPECT_GT(survey.textsSeen, 500);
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
