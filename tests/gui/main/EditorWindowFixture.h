#pragma once

// The main editor window over a real plug-in object inside a plain host window, with its members
// in reach of the tests.

#include "../GuiTestSupport.h"

#include "common/TempFolder.h"
#include "editor/main/EditorWindow.h"
#include "platform/ui/Gdip.h"
#include "plugin/SynthPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace editortest {

// The host's automation calls so far.
inline std::atomic<int> s_automations{0};
// The edit calls the host heard on the tests' (GUI) thread, in order: opcode and parameter index.
inline const DWORD s_guiThread = GetCurrentThreadId();
inline std::vector<std::pair<VstInt32, VstInt32>> s_editCalls;

inline VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if ((opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit || opcode == audioMasterAutomate) &&
        GetCurrentThreadId() == s_guiThread)
        s_editCalls.emplace_back(opcode, index);
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelUser;
    case audioMasterAutomate:
        ++s_automations;
        return 0;
    default:
        return 0;
    }
}

// A child's rectangle in its parent's client coordinates.
inline RECT rectIn(HWND child, HWND parent)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// An empty folder of this run's own, gone with the process; `name` tells runs of several fixtures
// apart.
inline std::filesystem::path freshFolder(const std::string& name)
{
    return testsupport::freshFolderOfProcess("editor-" + name);
}

class TestEditor : public Editor::EditorWindow
{
public:
    using EditorWindow::algorithmDiagram;
    using EditorWindow::ditherSwitch;
    using EditorWindow::EditorWindow;
    using EditorWindow::labels;
    using EditorWindow::logoRect;
    using EditorWindow::midiLed;
    using EditorWindow::modAmountSliders;
    using EditorWindow::operatorTabs;
    using EditorWindow::partListPanel;
    using EditorWindow::patchChangeWaits;
    using EditorWindow::patchManager;
    using EditorWindow::patchSelector;
    using EditorWindow::randomPad;
    using EditorWindow::rateModeSelectors;
    using EditorWindow::rateSliders;
    using EditorWindow::resetButton;
    using EditorWindow::reverbLevelSlider;
    using EditorWindow::reverbSendSlider;
    using EditorWindow::reverbTimeSlider;
    using EditorWindow::savePopup;
    using EditorWindow::settingsDialog;
    using EditorWindow::sourceLamps;
    using EditorWindow::timerId;
};

class EditorWindowFixture : public ::testing::Test
{
protected:
    // prepare, when given, puts files in the run's folder before the plug-in object reads it (a
    // bank of programs, say).
    explicit EditorWindowFixture(const std::string& name = "editor-window",
                                 void (*prepare)(const std::filesystem::path& folder) = nullptr)
        : folder(preparedFolder(name, prepare)), plugin(makePlugin()),
          pEditor(std::make_unique<TestEditor>(plugin)), editor(*pEditor)
    {}
    ~EditorWindowFixture() override
    {
        // The editor object goes before the plug-in it reads from, as the editor object's owner
        // sees to.
        pEditor.reset();
        plugin->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    }
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }

    static std::filesystem::path preparedFolder(const std::string& name,
                                                void (*prepare)(const std::filesystem::path&))
    {
        std::filesystem::path folder = freshFolder(name);
        if (prepare != nullptr)
            prepare(folder);
        return folder;
    }

    // Another plug-in object in the run's folder; the host closes it with effClose.
    SynthPlugin* makePlugin() { return new SynthPlugin(&hostCallback, folder); }
    // Opens the editor inside the host window, as the editor object does.
    bool open(TestEditor& window)
    {
        const bool bMade = window.createEx(0, nullptr, "Solvane FM", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0},
                                           host.hwnd(), 0);
        guitest::pump();
        return bMade;
    }
    bool open() { return open(editor); }

    guitest::HostWindow host{1180, 680};
    std::filesystem::path folder;
    SynthPlugin* plugin;
    std::unique_ptr<TestEditor> pEditor;
    TestEditor& editor;
};

}  // namespace editortest
