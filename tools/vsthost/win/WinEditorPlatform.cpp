/*
 * Implements the EditorPlatform interface with EditorFrame windows and GdiObjectCounter. Callers
 * hold a frame only as an opaque pointer, which is its window handle, and _frames maps that back
 * to the owned object.
 */
#include "vsthost/win/WinEditorPlatform.h"

#include "vsthost/files/HostFiles.h"
#include "vsthost/win/EditorFrame.h"
#include "vsthost/win/GdiObjectCounter.h"

#include <windows.h>

#include <map>
#include <memory>

namespace VstHost {

namespace {

class WinEditorPlatform final : public EditorPlatform
{
public:
    // The frame's window handle stands for it, since that is what effEditOpen gets.
    void* makeFrame(int width, int height) override
    {
        auto pFrame = std::make_unique<EditorFrame>("vsthost validate", width, height);
        HWND hWnd = pFrame->hwnd();
        _frames[hWnd] = std::move(pFrame);
        return hWnd;
    }
    void destroyFrame(void* pFrame) override
    {
        // Erasing the entry destroys the frame and its window; the pump then handles messages
        // still waiting on this thread.
        _frames.erase(static_cast<HWND>(pFrame));
        EditorFrame::pump();
    }
    void pump() override { EditorFrame::pump(); }
    int childWindows(void* pFrame) override
    {
        auto it = _frames.find(static_cast<HWND>(pFrame));
        return it == _frames.end() ? 0 : it->second->childWindows();
    }
    bool watchGdiObjects(const std::string& dllPath) override
    {
        // GetModuleHandleW only finds a DLL that is already loaded, so the plug-in must be loaded
        // first; otherwise watch() gets null and answers false.
        return GdiObjectCounter::watch(GetModuleHandleW(pathFromUtf8(dllPath).c_str()));
    }
    std::int64_t liveGdiObjects() override { return GdiObjectCounter::liveObjects(); }

private:
    std::map<HWND, std::unique_ptr<EditorFrame>> _frames;
};

}  // namespace

std::shared_ptr<EditorPlatform> makeWinEditorPlatform()
{
    return std::make_shared<WinEditorPlatform>();
}

}  // namespace VstHost
