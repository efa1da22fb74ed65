#pragma once

#include <cstdint>
#include <string>

namespace VstHost {

// What the validator's editor checks need of the windowing system, so that the checks themselves
// stay portable: windows to open the editor in, the message pump, and counts of what the editor
// left behind. GUI thread (the thread the checks run on) only.
class EditorPlatform
{
public:
    virtual ~EditorPlatform() = default;
    // A visible top-level window whose client area is width x height; its handle is what
    // effEditOpen gets; null when no window can be made (no display).
    virtual void* makeFrame(int width, int height) = 0;
    virtual void destroyFrame(void* pFrame) = 0;
    // Handles every message waiting on this thread.
    virtual void pump() = 0;
    // The frame's child windows (the editor's own windows inside it).
    virtual int childWindows(void* pFrame) = 0;
    // Starts counting the GDI objects the plug-in's module makes; false when it cannot.
    virtual bool watchGdiObjects(const std::string& dllPath) = 0;
    // GDI objects the watched module made and has not deleted.
    virtual std::int64_t liveGdiObjects() = 0;
};

}  // namespace VstHost
