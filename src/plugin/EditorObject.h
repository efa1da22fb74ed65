#pragma once

#include "platform/vst/AEffEditor.h"

#include <memory>
#include <optional>

class GlobalPrefs;
class SynthPlugin;

// The editor object the plug-in owns for its whole life and hands the host: the host's editor
// interface, and the "Global Prefs" group the editor holds, whose file the plug-in names and
// reads at construction and writes when it goes. The Windows product makes the full editor
// (through the process hooks); a build without it makes a WindowlessEditor.
class EditorObject : public AEffEditor
{
public:
    using AEffEditor::AEffEditor;

    virtual GlobalPrefs& getPrefs() = 0;
    // On the editor's thread: whether its window is open and shows every change made so far
    // (VendorCalls::s_editorCaughtUp); nullopt without a window or on another thread.
    virtual std::optional<bool> hasCaughtUp() { return std::nullopt; }
};

// The full editor for an instance, made by the editor library. Only the product module links that
// library: its entry hands this to the plug-in as the process hook.
std::unique_ptr<EditorObject> makeFullEditor(SynthPlugin& plugin);
