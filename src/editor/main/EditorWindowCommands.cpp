// The main window's commands ("?", "Save...", "Reset", "Rand"), the file dialogs and message boxes
// it offers the patch state and the panels, and the patch manager and settings it opens.
#include "editor/main/EditorWindow.h"

#include "controls/drawing/Scaling.h"
#include "editor/logic/library/FileFilters.h"
#include "editor/logic/library/SaveFileName.h"
#include "patch/library/PatchLibrary.h"
#include "patch/state/PatchStateManager.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Utf8.h"
#include "plugin/SynthPlugin.h"

namespace Editor {

namespace {

constexpr const char* s_caption = "Solvane FM";

// The mouse button and Shift as they are while the command is handled: a right click on "Reset" or
// "Rand" asks for the part variant, Shift ignores the locks.
bool isDown(int key)
{
    return GetKeyState(key) < 0;
}

// The folder a chosen file lies in, where the next dialog starts.
std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.parent_path();
}

}  // namespace

bool EditorWindow::onCommand(int id)
{
    Patch::PatchStateManager& state = pPlugin->getPatchState();
    switch (id) {
    case s_helpId:
        showSettings();
        return true;
    case s_saveId:
        openSaveMenu();
        return true;
    case s_resetId:
        state.revert(isDown(VK_RBUTTON), false, isDown(VK_SHIFT));
        return true;
    case s_randomId: {
        const bool bRight = isDown(VK_RBUTTON);
        const Controls::XYPad::Position at = randomPad.getPosition();
        state.randomisePart(at.x, at.y, bRight, isDown(VK_SHIFT));
        if (bRight)
            invalidate(true);
        return true;
    }
    default:
        return false;
    }
}

// ---- Dialogs and messages ----

void EditorWindow::openFileDialog()
{
    Patch::PatchStateManager& state = pPlugin->getPatchState();
    const std::filesystem::path path = ui::DialogService::get().openFile(
        hwnd(), ui::parseFileFilters(openDialogFilter()), state.getBrowseFolder(), {});
    if (path.empty())
        return;
    state.setBrowseFolder(folderOf(path));
    const int code = state.openFile(path, true);
    if (code == 1 || code == 2)
        messageBox(Patch::openFileMessage(code), Plain);
}

std::filesystem::path EditorWindow::saveFileDialog(const std::filesystem::path& folder,
                                                   const std::string& name,
                                                   const std::filesystem::path& extension)
{
    const std::wstring ext = extension.wstring();
    const std::wstring fileName = ui::widen(suggestedFileName(name)) + ext;
    // The dialog adds the extension, without its dot, to a name typed without one.
    const std::wstring bareExtension = !ext.empty() && ext.front() == L'.' ? ext.substr(1) : ext;
    const std::filesystem::path path = ui::DialogService::get().saveFile(
        hwnd(), ui::parseFileFilters(makeFileFilter(ext) + L"|"), bareExtension, folder, fileName);
    if (!path.empty())
        pPlugin->getPatchState().setBrowseFolder(folderOf(path));
    return path;
}

int EditorWindow::messageBox(const std::string& text, int kind)
{
    if (!isGuiThread()) {
        // Asked on the patch state's thread (a chunk the host loads): a box of the window belongs
        // to its own thread, and the asking thread must not be held. A message is shown there; a
        // question cannot be asked from here and is answered no.
        if (kind == OkCancel)
            return Cancel;
        if (hwnd() != nullptr) {
            std::lock_guard<std::mutex> lock(queuedMessagesMutex);
            queuedMessages.emplace_back(text, kind);
        }
        postUnlessGuiThread(lifecycleMessages);
        return Ok;
    }
    UINT type = MB_OK;
    if (kind == Warning)
        type = MB_ICONWARNING;
    else if (kind != Plain)
        type = MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
    return ui::DialogService::get().messageBox(hwnd(), text, s_caption, type) == IDOK ? Ok : Cancel;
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
    return const_cast<GlobalPrefs&>(prefs).getThemeParam().getInt();
}

Controls::InPlaceEdit* EditorWindow::getInPlaceEdit()
{
    return &sharedEdit;
}

void EditorWindow::showQueuedMessages()
{
    std::vector<std::pair<std::string, int>> messages;
    {
        std::lock_guard<std::mutex> lock(queuedMessagesMutex);
        messages.swap(queuedMessages);
    }
    for (const auto& [text, kind] : messages)
        messageBox(text, kind);
}

// ---- The patch manager and the settings ----

void EditorWindow::openPatchManager()
{
    if (hwnd() == nullptr)
        return;
    RECT r{};
    Controls::scaleRectForWindow(r, hwnd(), RECT{0, 0, 650, 650});
    const RECT client = getClientRect();
    POINT origin{0, 0};
    ClientToScreen(hwnd(), &origin);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int left = origin.x + (client.right - width) / 2;
    const int top = origin.y + (client.bottom - height) / 2;
    const RECT placed{left, top, left + width, top + height};
    if (patchManager.hwnd() != nullptr)
        patchManager.setWindowPos(nullptr, placed.left, placed.top, width, height, 0);
    else if (!patchManager.create(hwnd(), placed))
        return;
    patchManager.showWindow(SW_SHOWNORMAL);
    patchManager.setFocus();
}

void EditorWindow::showSettings()
{
    if (hwnd() == nullptr)
        return;
    if (settingsDialog.hwnd() == nullptr) {
        const RECT client = getClientRect();
        POINT origin{0, 0};
        ClientToScreen(hwnd(), &origin);
        if (!settingsDialog.create(hwnd()))
            return;
        RECT dialog{};
        GetWindowRect(settingsDialog.hwnd(), &dialog);
        settingsDialog.setWindowPos(nullptr, origin.x + (client.right - (dialog.right - dialog.left)) / 2,
                                    origin.y + 90, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    }
    settingsDialog.setWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

// ---- The "Save..." menu ----

bool EditorWindow::bankNeedsSave()
{
    return pPlugin->getPatchState().currentBankNeedsSave();
}

bool EditorWindow::patchNeedsSave()
{
    return pPlugin->getPatchState().currentPatchNeedsSave();
}

void EditorWindow::openSaveMenu()
{
    POINT anchor{0, 0};
    MapWindowPoints(saveButton.hwnd(), nullptr, &anchor, 1);
    constexpr int fontSize = 83;
    // The rows' font follows the display and the user's scale, so their width must too: at 100
    // pixels whatever the scale, "Copy to new patch" was cut at 120 DPI and beyond.
    const int rowWidth = Controls::roundHalfAway(100.0f * Controls::getUIScale(hwnd()).x());
    savePopup.openWithFontSize(saveMenuKey(), this, anchor,
                               SIZE{rowWidth, Controls::pointsToPixels(hwnd(), fontSize)}, RECT{2, 5, 2, 5}, -1,
                               0, fontSize, 0, false);
}

Controls::ListModel* EditorWindow::getModel(std::uint64_t key)
{
    return key == saveMenuKey() ? &saveMenu : nullptr;
}

Controls::PopupChoice EditorWindow::onItemChosen(std::uint64_t key, int itemRow)
{
    if (key == saveMenuKey()) {
        Patch::PatchStateManager& state = pPlugin->getPatchState();
        switch (itemRow) {
        case SaveMenuModel::saveBank:
            state.saveCurrentBank();
            break;
        case SaveMenuModel::savePatch:
            state.saveCurrentPatch();
            break;
        case SaveMenuModel::copyToNewPatch:
            state.copyToNewPatch();
            break;
        default:
            break;
        }
    }
    return {Controls::PopupChoice::close, -1, -1};
}

void EditorWindow::onPopupClosed() {}

}  // namespace Editor
