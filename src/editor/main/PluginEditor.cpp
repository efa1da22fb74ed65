#include "editor/main/PluginEditor.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "editor/logic/main/HostKeys.h"
#include "plugin/SynthPlugin.h"

namespace Editor {

std::atomic<int> PluginEditor::s_editorCount{0};

PluginEditor::PluginEditor(SynthPlugin* plugin)
    : EditorWindow(plugin), EditorObject(static_cast<AudioEffectX*>(plugin)), _pPlugin(plugin)
{
    s_editorCount.fetch_add(1, std::memory_order_relaxed);
}

PluginEditor::~PluginEditor()
{
    // A host that deletes the plug-in with the editor open still gets its frame back empty.
    if (hwnd() != nullptr)
        destroyWindow();
    s_editorCount.fetch_sub(1, std::memory_order_relaxed);
}

bool PluginEditor::getRect(ERect** ppRect)
{
    _rect = {0, 0, s_designHeight, s_designWidth};
    if (hwnd() != nullptr) {
        const RECT client = getClientRect();
        _rect.bottom = static_cast<VstInt16>(client.bottom);
        _rect.right = static_cast<VstInt16>(client.right);
    }
    *ppRect = &_rect;
    return true;
}

bool PluginEditor::open(void* pParentWindow)
{
    // Hosts are to close before they open again; one that does not gets a fresh window.
    if (hwnd() != nullptr)
        destroyWindow();
    _pSystemWindow = pParentWindow;
    return createEditorWindow(static_cast<HWND>(pParentWindow));
}

void PluginEditor::close()
{
    _pSystemWindow = nullptr;
    destroyWindow();
}

bool PluginEditor::createEditorWindow(HWND hostWindow)
{
    // Wine draws composited windows wrongly, so they are for Windows only.
    const DWORD exStyle = WS_EX_CONTROLPARENT | (Controls::isNotWine() ? WS_EX_COMPOSITED : 0);
    // The real size comes with WM_CREATE, at the user's scale.
    return createEx(exStyle, className(), "Solvane FM", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, hostWindow,
                    0);
}

std::optional<bool> PluginEditor::hasCaughtUp()
{
    // Asked on any thread: the tick's host is the one field of the window that other threads may
    // read, and its lists belong to the window's thread.
    const HWND window = changeTick().host();
    if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return std::nullopt;
    return changeTick().isQuiet();
}

bool PluginEditor::onKeyDown(VstKeyCode& keyCode)
{
    return forwardKey(keyCode, true);
}

bool PluginEditor::onKeyUp(VstKeyCode& keyCode)
{
    return forwardKey(keyCode, false);
}

bool PluginEditor::forwardKey(const VstKeyCode& keyCode, bool bKeyDown)
{
    // A closed editor has nothing to hand a key to, not even the host's own focused window.
    const HWND focus = GetFocus();
    if (hwnd() == nullptr || focus == nullptr)
        return false;
    const HostKeyRoute route = routeHostKey(keyCode, bKeyDown);
    switch (route.action) {
    case HostKeyRoute::Action::leaveToHost:
        return false;
    case HostKeyRoute::Action::pasteToFocus:
        SendMessageA(focus, WM_PASTE, 0, 0);
        return false;
    case HostKeyRoute::Action::sendToFocus:
        break;
    }
    const bool bChild = IsChild(hwnd(), focus) != FALSE;
    const bool bSharedEdit = focus == getInPlaceEdit()->hwnd();
    if (!focusTakesKey(route.windowsKey, bChild, bSharedEdit))
        return false;
    SendMessageA(focus, bKeyDown ? WM_KEYDOWN : WM_KEYUP, route.windowsKey, 0);
    return true;
}

int PluginEditor::createControls()
{
    // The controls draw with GDI+ from their first paint; the lease stops it again with the last
    // editor of the process.
    startGdiplus();
    return EditorWindow::createControls();
}

void PluginEditor::relayout(int cx, int cy)
{
    EditorWindow::relayout(cx, cy);
    if (cx == _lastClientRect.right - _lastClientRect.left &&
        cy == _lastClientRect.bottom - _lastClientRect.top)
        return;
    if (!_pPlugin->sizeWindow(cx, cy)) {
        // A host without audioMasterSizeWindow: its frame is resized here.
        if (const HWND parent = GetParent(hwnd()))
            SetWindowPos(parent, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE);
    }
    _lastClientRect = getClientRect();
}

void PluginEditor::showSettings()
{
    EditorWindow::showSettings();
    // The first time for this settings window the info panel joins it below its content; later
    // the settings window carries it along.
    getSettingsDialog().attachInfo(_infoDialog);
}

LRESULT PluginEditor::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        // A host may destroy its frame, and this window with it, without closing the editor first.
        _pSystemWindow = nullptr;
        // The next window is opened in a frame the host makes anew, at the size it was given
        // before the window existed: that window asks for its size again.
        _lastClientRect = RECT{};
    }
    return EditorWindow::windowProc(msg, wParam, lParam);
}

}  // namespace Editor

std::unique_ptr<EditorObject> makeFullEditor(SynthPlugin& plugin)
{
    return std::make_unique<Editor::PluginEditor>(&plugin);
}
