#pragma once

#include "controls/drawing/GdiCaches.h"
#include "editor/main/EditorWindow.h"
#include "editor/manager/InfoDialog.h"
#include "plugin/EditorObject.h"

#include <windows.h>

#include <atomic>

class SynthPlugin;

namespace Editor {

// The editor the plug-in hands the host: the main editor window joined with the host's editor
// interface. The host asks it for its size, opens it inside a window of its own, closes it and
// forwards keys to it. The object lives as long as its plug-in instance; its window, only from
// the host's open to its close (or to the host destroying its frame), as often as the host likes.
// It replaces three of the window's steps: control creation starts GDI+ first, a new size asks
// the host for a frame of that size, and "?" shows the info panel with the settings.
//
// The lease on the shared GDI caches is the first base, so it is let go after the window and its
// controls are gone: the last editor of the process releases the caches and GDI+.
//
// Threads: made, used and deleted on the host's GUI thread.
class alignas(32) PluginEditor : private GdiCacheLease, public EditorWindow, public EditorObject
{
public:
    // The window's size at scale 1, whatever the DPI and the user's scale factor.
    static constexpr int s_designWidth = 1169;
    static constexpr int s_designHeight = 668;

    explicit PluginEditor(SynthPlugin* plugin);
    ~PluginEditor() override;

    // Editor objects alive in the process.
    static int liveCount() { return s_editorCount.load(std::memory_order_relaxed); }

    // AEffEditor.
    // Before the window exists the design size at scale 1, after it the window's client size.
    bool getRect(ERect** ppRect) override;
    bool open(void* pParentWindow) override;
    void close() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;

    // EditorObject.
    GlobalPrefs& getPrefs() override { return EditorWindow::getPrefs(); }
    std::optional<bool> hasCaughtUp() override;

    // EditorWindow.
    int createControls() override;
    void relayout(int cx, int cy) override;
    void showSettings() override;

    InfoDialog& getInfoDialog() { return _infoDialog; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool createEditorWindow(HWND hostWindow);
    bool forwardKey(const VstKeyCode& keyCode, bool bKeyDown);

    static std::atomic<int> s_editorCount;

    SynthPlugin* _pPlugin;
    ERect _rect{};
    // The client rectangle when the host was last asked for a frame.
    RECT _lastClientRect{};
    InfoDialog _infoDialog;
};

}  // namespace Editor
