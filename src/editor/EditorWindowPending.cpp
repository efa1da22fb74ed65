// TEMPORARY: placeholders of the main window's operations that land in their own files
// (EditorWindowLifecycle.cpp, EditorWindowCommands.cpp, EditorWindowChrome.cpp,
// EditorWindowTheme.cpp). Whoever lands one of those files deletes its group here; the file goes
// when the last group has.
#include "editor/EditorWindow.h"

#include "synth/params/PartParams.h"

namespace Editor {

// ---- Lifecycle, timer and notifications: replaced by EditorWindowLifecycle.cpp ----
void EditorWindow::processingStarted() {}
void EditorWindow::processingStopped() {}
void EditorWindow::blockOutput(int, int, float* const*) {}
void EditorWindow::partStepOutput() {}
void EditorWindow::midiActivity() {}
void EditorWindow::voicesChanged() {}
Synth::OperatorEnvelopeFeed* EditorWindow::getOperatorFeed(int)
{
    return nullptr;
}
void EditorWindow::onPatchChanged(int, const ParamChangeContext* pContext)
{
    if (pContext == nullptr || !pContext->bAsync)
        rebindControls(false);
}
void EditorWindow::onParamChanged(ParameterBase*, const ParamChangeContext*) {}
void EditorWindow::startLiveFeeds() {}
void EditorWindow::onDestroy()
{
    CustomWnd::windowProc(WM_DESTROY, 0, 0);
}
bool EditorWindow::onTimer(UINT_PTR)
{
    return false;
}
LRESULT EditorWindow::onPatchChangedMessage(WPARAM, LPARAM)
{
    rebindControls(false);
    return 1;
}

// ---- Commands, file dialogs and messages: replaced by EditorWindowCommands.cpp ----
void EditorWindow::openFileDialog() {}
std::filesystem::path EditorWindow::saveFileDialog(const std::filesystem::path&, const std::string&,
                                                   const std::filesystem::path&)
{
    return {};
}
int EditorWindow::messageBox(const std::string&, int)
{
    return Cancel;
}
void EditorWindow::setHighlightedOperator(std::int8_t operatorIndex)
{
    algorithmDiagram.setHighlightedOperator(operatorIndex);
}
void EditorWindow::repaintAlgorithm()
{
    algorithmDiagram.invalidateBoxes();
}
int EditorWindow::getThemeIndex() const
{
    return 0;
}
Controls::InPlaceEdit* EditorWindow::getInPlaceEdit()
{
    return &sharedEdit;
}
void EditorWindow::openPatchManager() {}
Controls::ListModel* EditorWindow::getModel(std::uint64_t)
{
    return nullptr;
}
Controls::PopupChoice EditorWindow::onItemChosen(std::uint64_t, int)
{
    return {};
}
void EditorWindow::onPopupClosed() {}
void EditorWindow::showSettings() {}
bool EditorWindow::onCommand(int)
{
    return false;
}

// ---- Background, logo, gestures, label colours: replaced by EditorWindowChrome.cpp ----
int EditorWindow::itemCount(std::uint64_t)
{
    return 0;
}
bool EditorWindow::isItemEnabled(std::uint64_t, int)
{
    return true;
}
HBITMAP EditorWindow::item(std::uint64_t, int)
{
    return nullptr;
}
void EditorWindow::relayout(int, int) {}
void EditorWindow::buildBackgroundGeometry() {}
void EditorWindow::eraseBackground(ui::Dc*) {}
HBRUSH EditorWindow::onCtlColor(HDC, HWND)
{
    return nullptr;
}
bool EditorWindow::onMouse(UINT, WPARAM, LPARAM)
{
    return false;
}

// ---- Colour theme: replaced by EditorWindowTheme.cpp ----
void EditorWindow::applyTheme() {}

}  // namespace Editor
