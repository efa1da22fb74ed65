// TEMPORARY: placeholders of the main window's operations that land in their own files
// (EditorWindowLifecycle.cpp, EditorWindowCommands.cpp, EditorWindowChrome.cpp,
// EditorWindowTheme.cpp). Whoever lands one of those files deletes its group here; the file goes
// when the last group has.
#include "editor/EditorWindow.h"

#include "synth/params/PartParams.h"

namespace Editor {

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
void EditorWindow::changeTheme(int) {}

}  // namespace Editor
