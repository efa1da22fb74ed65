#pragma once

#include "platform/vst/AEffEditor.h"

class GlobalPrefs;

// The editor object the plug-in owns for its whole life and hands the host: the host's editor
// interface, and the "Global Prefs" group the editor holds, whose file the plug-in names and
// reads at construction and writes when it goes. The Windows product makes the full editor
// (through the process hooks); a build without it makes a WindowlessEditor.
class EditorObject : public AEffEditor
{
public:
    using AEffEditor::AEffEditor;

    virtual GlobalPrefs& getPrefs() = 0;
};
