#pragma once

#include "patch/state/GlobalPrefs.h"
#include "plugin/EditorObject.h"

namespace Patch {
class PatchStateSettings;
}

// The editor object of a build without the editor (the native build and its tests): it owns the
// "Global Prefs" group, as the full editor does, and opens no window (the host is told no editor
// opened and gets no rectangle).
class WindowlessEditor : public EditorObject
{
public:
    WindowlessEditor(AudioEffect* pEffect, Patch::PatchStateSettings& settings)
        : EditorObject(pEffect), _prefs(settings)
    {}

    bool getRect(ERect** ppRect) override
    {
        *ppRect = nullptr;
        return false;
    }
    bool open(void* pParentWindow) override { return false; }

    GlobalPrefs& getPrefs() override { return _prefs; }

private:
    GlobalPrefs _prefs;
};
