// The editor object as a host drives it, over real plug-in objects that get it through the
// product's process hook: its rectangle before and after opening at the run's scale, the host
// asked once per size for its frame (the frame resized directly when the host cannot), keys
// forwarded to the focused control, and the GDI caches kept while any editor of the process
// lives.
#include "../GuiTestSupport.h"

#include "common/TempFolder.h"
#include "controls/drawing/GdiCaches.h"
#include "editor/logic/main/EditorLayout.h"
#include "editor/main/PluginEditor.h"
#include "platform/ui/Gdip.h"
#include "plugin/SynthPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Editor::PluginEditor;

namespace {

// The host: its answer to a frame size request, and the requests it got.
struct SizeHost
{
    bool bSizeWindow = true;
    std::vector<std::pair<int, int>> sizes;
};
SizeHost s_host;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelUser;
    case audioMasterSizeWindow:
        s_host.sizes.emplace_back(index, static_cast<int>(value));
        return s_host.bSizeWindow ? 1 : 0;
    default:
        return 0;
    }
}

std::filesystem::path freshFolder(const char* name)
{
    return testsupport::freshFolderOfProcess(std::string("plugin-editor-") + name);
}

// A plug-in instance made as the product makes it, with the full editor; closed as a host closes
// it.
class Instance
{
public:
    explicit Instance(const char* name)
    {
        SynthPlugin::setProcessHooks({nullptr, nullptr, &makeFullEditor});
        _pPlugin = new SynthPlugin(&hostCallback, freshFolder(name));
        SynthPlugin::setProcessHooks({});
    }
    ~Instance() { close(); }
    void close()
    {
        if (_pPlugin != nullptr)
            dispatch(effClose);
        _pPlugin = nullptr;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, VstInt32 index = 0,
                       float opt = 0.0f)
    {
        AEffect* pEffect = _pPlugin->getAeffect();
        return pEffect->dispatcher(pEffect, opcode, index, value, ptr, opt);
    }
    PluginEditor& editor() { return dynamic_cast<PluginEditor&>(_pPlugin->getEditorObject()); }
    // The rectangle the host is given, as width and height.
    std::pair<int, int> rect()
    {
        ERect* pRect = nullptr;
        EXPECT_EQ(dispatch(effEditGetRect, 0, &pRect), 1);
        if (pRect == nullptr)
            return {0, 0};
        EXPECT_EQ(pRect->top, 0);
        EXPECT_EQ(pRect->left, 0);
        return {pRect->right, pRect->bottom};
    }

private:
    SynthPlugin* _pPlugin = nullptr;
};

// An instance whose editor is open in a host window of its own, closed again at the end.
struct OpenEditor
{
    explicit OpenEditor(const char* name) : instance((s_host = SizeHost{}, name))
    {
        EXPECT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    }
    ~OpenEditor() { instance.dispatch(effEditClose); }
    PluginEditor& editor() { return instance.editor(); }

    Instance instance;
    guitest::HostWindow host{200, 100};
};

std::pair<int, int> clientSize(HWND hWnd)
{
    RECT r{};
    GetClientRect(hWnd, &r);
    return {r.right, r.bottom};
}

std::pair<int, int> scaledDesignSize()
{
    const RECT r = guitest::scaled(RECT{0, 0, PluginEditor::s_designWidth, PluginEditor::s_designHeight});
    return {r.right, r.bottom};
}

// A focusable child that records the keys and pastes it gets.
struct KeyRecorder
{
    static inline std::vector<std::pair<UINT, WPARAM>> s_messages;

    static LRESULT CALLBACK proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_PASTE)
            s_messages.emplace_back(msg, wParam);
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
    static HWND make(HWND parent)
    {
        static const bool s_bRegistered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "SolvaneKeyRecorder";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(s_bRegistered);
        return CreateWindowExA(0, "SolvaneKeyRecorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }
};

}  // namespace

// Run at every scale: the host gets the design size until the window exists, then the window's
// real size, and is asked once for a frame of that size.
TEST(PluginEditor, TheRectangleIsTheDesignSizeUntilOpenThenTheScaledClientAtEveryScale)
{
    s_host = SizeHost{};
    Instance instance("rect");
    const std::pair<int, int> design{PluginEditor::s_designWidth, PluginEditor::s_designHeight};
    EXPECT_EQ(instance.rect(), design);

    guitest::HostWindow host(200, 100);
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    guitest::pump();
    PluginEditor& editor = instance.editor();
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(GetParent(editor.hwnd()), host.hwnd());
    EXPECT_EQ(clientSize(editor.hwnd()), scaledDesignSize());
    EXPECT_EQ(instance.rect(), scaledDesignSize());
    ASSERT_EQ(s_host.sizes.size(), 1u);
    EXPECT_EQ(s_host.sizes[0], scaledDesignSize());

    // The same size again asks the host nothing.
    const auto [w, h] = scaledDesignSize();
    editor.relayout(w, h);
    EXPECT_EQ(s_host.sizes.size(), 1u);

    instance.dispatch(effEditClose);
    guitest::pump();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(GetWindow(host.hwnd(), GW_CHILD), nullptr);
    EXPECT_EQ(instance.rect(), design);

    // A new window asks for its frame again: the host made a new one.
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    guitest::pump();
    EXPECT_EQ(s_host.sizes.size(), 2u);
    instance.dispatch(effEditClose);
}

TEST(PluginEditor, AHostThatCannotResizeGetsItsFrameResizedByTheEditor)
{
    s_host = SizeHost{};
    s_host.bSizeWindow = false;
    Instance instance("no_size_window");
    guitest::HostWindow host(200, 100);
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    guitest::pump();
    EXPECT_EQ(s_host.sizes.size(), 1u);
    EXPECT_EQ(clientSize(host.hwnd()), scaledDesignSize());
    instance.dispatch(effEditClose);
}

// A host that destroys its frame without closing the editor finds it closed, and can open it
// again; a plug-in closed with its editor open leaves no window behind.
TEST(PluginEditor, TheHostDestroyingItsFrameClosesTheEditor)
{
    s_host = SizeHost{};
    Instance instance("frame_gone");
    {
        guitest::HostWindow host(200, 100);
        ASSERT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    }
    EXPECT_FALSE(instance.editor().isOpen());
    EXPECT_EQ(instance.editor().hwnd(), nullptr);
    EXPECT_EQ(instance.dispatch(effEditClose), 0);

    guitest::HostWindow host(200, 100);
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, host.hwnd()), 1);
    instance.close();
    guitest::pump();
    EXPECT_EQ(GetWindow(host.hwnd(), GW_CHILD), nullptr);
}

TEST(PluginEditor, ForwardedKeysReachTheFocusedChildAndCtrlVPastes)
{
    OpenEditor open("keys");
    Instance& instance = open.instance;
    PluginEditor& editor = open.editor();
    const HWND recorder = KeyRecorder::make(editor.hwnd());
    auto& got = KeyRecorder::s_messages;
    got.clear();

    // As the host sends them: the character as index, the key as value, the modifiers as opt.
    auto key = [&](VstInt32 opcode, VstInt32 character, VstIntPtr virt, int modifier = 0) {
        return instance.dispatch(opcode, virt, nullptr, character, static_cast<float>(modifier)) == 1;
    };
    auto keyDown = [&](VstInt32 character, VstIntPtr virt, int modifier = 0) {
        return key(effEditKeyDown, character, virt, modifier);
    };
    SetFocus(recorder);
    EXPECT_TRUE(keyDown(0, VKEY_RETURN));
    EXPECT_TRUE(key(effEditKeyUp, 0, VKEY_ESCAPE));
    EXPECT_FALSE(keyDown(0, VKEY_LEFT));  // left to the host, nothing sent
    EXPECT_FALSE(keyDown('V', 0, MODIFIER_CONTROL));
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_ESCAPE}, {WM_PASTE, 0}};
    EXPECT_EQ(got, expected);

    // The shared in-place edit keeps its spaces to itself; other keys reach it.
    Controls::InPlaceEdit& edit = *editor.getInPlaceEdit();
    ASSERT_TRUE(edit.create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 20}, editor.hwnd(), 0));
    SetFocus(edit.hwnd());
    EXPECT_FALSE(keyDown(' ', VKEY_SPACE));
    EXPECT_TRUE(keyDown(0, VKEY_HOME));
    SetFocus(recorder);
    got.clear();
    EXPECT_TRUE(keyDown(' ', VKEY_SPACE));
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_SPACE}}));

    // Focus outside the editor: the host keeps the key.
    SetFocus(open.host.hwnd());
    EXPECT_FALSE(keyDown(0, VKEY_RETURN));
}

// The shared GDI caches and GDI+ stay while any editor of the process lives: closing one of two
// plug-in instances keeps them, closing the last releases them.
TEST(PluginEditor, TheLastEditorOfTheProcessReleasesTheGdiCaches)
{
    s_host = SizeHost{};
    const int holdersBefore = GdiCacheLease::holders();
    const int editorsBefore = PluginEditor::liveCount();
    auto first = std::make_unique<Instance>("caches_first");
    auto second = std::make_unique<Instance>("caches_second");
    EXPECT_EQ(PluginEditor::liveCount(), editorsBefore + 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&first->editor()) % 32, 0u);
    {
        guitest::HostWindow host(200, 100);
        ASSERT_EQ(first->dispatch(effEditOpen, 0, host.hwnd()), 1);
        guitest::pump();
        EXPECT_TRUE(ui::gdip::isRunning());
        first->dispatch(effEditClose);
    }
    first.reset();
    EXPECT_EQ(PluginEditor::liveCount(), editorsBefore + 1);
    EXPECT_TRUE(ui::gdip::isRunning());
    second.reset();
    EXPECT_EQ(PluginEditor::liveCount(), editorsBefore);
    if (holdersBefore == 0) {
        EXPECT_FALSE(ui::gdip::isRunning());
    }
}

// "?" shows the settings with the info panel below them in one frame: the first time for a
// settings window the frame grows by the panel's height and 5 pixels; later it stays as it is, and
// a new settings window gets the panel again.
TEST(PluginEditor, TheHelpCommandShowsTheInfoPanelBelowTheSettings)
{
    OpenEditor open("help");
    PluginEditor& editor = open.editor();
    auto help = [&] {
        SendMessageA(editor.hwnd(), WM_COMMAND, MAKEWPARAM(Editor::s_helpId, BN_CLICKED), 0);
        guitest::pump();
    };
    auto windowRect = [](HWND hWnd) {
        RECT r{};
        GetWindowRect(hWnd, &r);
        return std::pair<int, int>{r.right - r.left, r.bottom - r.top};
    };
    help();
    const HWND info = editor.getInfoDialog().hwnd();
    ASSERT_NE(info, nullptr);
    const HWND settings = GetParent(info);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(IsWindowVisible(settings));
    EXPECT_TRUE(IsWindowVisible(info));
    RECT panel{};
    GetClientRect(info, &panel);
    MapWindowPoints(info, settings, reinterpret_cast<POINT*>(&panel), 2);
    const auto [clientWidth, clientHeight] = clientSize(settings);
    EXPECT_EQ(panel.left, 0);
    EXPECT_GT(panel.top, 0) << "below the settings";
    EXPECT_EQ(clientHeight, panel.bottom + 5);
    EXPECT_GE(clientWidth, panel.right);

    const std::pair<int, int> frame = windowRect(settings);
    help();
    EXPECT_EQ(editor.getInfoDialog().hwnd(), info);
    EXPECT_EQ(windowRect(settings), frame);

    DestroyWindow(settings);
    EXPECT_EQ(editor.getInfoDialog().hwnd(), nullptr);
    help();
    ASSERT_NE(editor.getInfoDialog().hwnd(), nullptr);
    EXPECT_EQ(windowRect(GetParent(editor.getInfoDialog().hwnd())), frame);
}
