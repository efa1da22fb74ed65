#pragma once

#include "patch/GlobalPrefs.h"
#include "platform/vst/AEffEditor.h"

namespace Patch {
class PatchStateSettings;
}

// The editor object the plug-in hands the host while the editor window is still to come: it owns
// the "Global Prefs" group, as the full editor will, and opens no window (the host is told no
// editor opened and gets no rectangle).
class WindowlessEditor : public AEffEditor
{
public:
    WindowlessEditor(AudioEffect* pEffect, Patch::PatchStateSettings& settings)
        : AEffEditor(pEffect), _prefs(settings)
    {}

    bool getRect(ERect** ppRect) override
    {
        *ppRect = nullptr;
        return false;
    }
    bool open(void* pParentWindow) override { return false; }

    GlobalPrefs& getPrefs() { return _prefs; }

private:
    GlobalPrefs _prefs;
};
