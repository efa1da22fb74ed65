#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace VstHost {

// The host's top-level window that a plug-in's editor opens into, as a DAW makes one: a caption
// and a close box around a client area the editor's size. Its timer calls onIdle about 30 times a
// second while it runs. GUI thread only.
class EditorFrame
{
public:
    static constexpr UINT s_idleMs = 33;

    EditorFrame(const char* title, int clientWidth, int clientHeight);
    ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    HWND hwnd() const { return _hWnd; }
    // Makes the client area width x height, the frame around it growing or shrinking to fit.
    bool setClientSize(int width, int height);
    // The same from any thread: another thread's request is posted, so it never waits on this
    // thread (which may itself be waiting for that one).
    void requestClientSize(int width, int height);
    SIZE clientSize() const;
    void startIdle(std::function<void()> onIdle);
    void stopIdle();
    // Whether the user asked to close the frame (its close box): the run ends early.
    bool closeAsked() const { return _bCloseAsked; }
    // The direct child windows (the editor's windows).
    int childWindows() const;
    // What the client area shows, as 0x00RRGGBB pixels row by row from the top.
    std::vector<std::uint32_t> capture(int& width, int& height) const;

    // Handles every message waiting on this thread; keyHook sees key messages first and answers
    // whether it took them.
    static void pump(const std::function<bool(const MSG&)>& keyHook = nullptr);

private:
    static LRESULT CALLBACK s_windowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND _hWnd = nullptr;
    DWORD _threadId = GetCurrentThreadId();
    std::function<void()> _onIdle;
    bool _bCloseAsked = false;
};

}  // namespace VstHost
