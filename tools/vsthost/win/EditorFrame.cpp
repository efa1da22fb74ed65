/*
 * Wraps one top-level window whose client area holds a plug-in's editor. The constructor creates
 * the window and ties it to the object through GWLP_USERDATA, which s_windowProc reads back to
 * find the frame for each message. Idle calls, posted resizes and close requests therefore arrive
 * only while the owning thread runs pump(). Sizes are passed as client sizes and widened by the
 * border and caption before they reach the system. The window outlives a click on its close box
 * and goes only with the object.
 */
#include "vsthost/win/EditorFrame.h"

namespace VstHost {

namespace {

constexpr const char* s_className = "VstHostEditorFrame";
// The same style must go to AdjustWindowRectEx and CreateWindowExA, or the client area comes out
// the wrong size. There is no sizing border, so the user cannot drag the frame to another size.
constexpr DWORD s_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT_PTR s_idleTimer = 1;
constexpr UINT s_resizeMessage = WM_APP + 1;  // wParam width, lParam height

// The class is registered once per process, so a second frame finds it and returns early.
void registerClass()
{
    WNDCLASSA existing;
    if (GetClassInfoA(GetModuleHandleA(nullptr), s_className, &existing))
        return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = s_className;
    RegisterClassA(&wc);
}

}  // namespace

EditorFrame::EditorFrame(const char* title, int clientWidth, int clientHeight)
{
    registerClass();
    RECT r{0, 0, clientWidth, clientHeight};
    // The rectangle grows outwards from the client area, so left and top turn negative. With a 3
    // pixel border and a 22 pixel caption, 400 x 300 becomes {-3, -25, 403, 303}, a window of 406
    // x 328.
    AdjustWindowRectEx(&r, s_style, FALSE, 0);
    _hWnd = CreateWindowExA(0, s_className, title, s_style, 40, 40, r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (_hWnd == nullptr)
        return;
    // The pointer is stored before the procedure is switched, and both before the window is shown.
    // Messages sent during creation go to DefWindowProcA, the class's own procedure.
    SetWindowLongPtrA(_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&s_windowProc));
    ShowWindow(_hWnd, SW_SHOWNORMAL);
    UpdateWindow(_hWnd);
}

EditorFrame::~EditorFrame()
{
    if (_hWnd != nullptr) {
        stopIdle();
        // DestroyWindow sends further messages to s_windowProc; with the pointer cleared they no
        // longer reach this object.
        SetWindowLongPtrA(_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(_hWnd);
    }
}

bool EditorFrame::setClientSize(int width, int height)
{
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, s_style, FALSE, 0);
    return SetWindowPos(_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

void EditorFrame::requestClientSize(int width, int height)
{
    if (GetCurrentThreadId() == _threadId)
        setClientSize(width, height);
    else
        PostMessageA(_hWnd, s_resizeMessage, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
}

SIZE EditorFrame::clientSize() const
{
    RECT r{};
    GetClientRect(_hWnd, &r);
    return {r.right, r.bottom};
}

void EditorFrame::startIdle(std::function<void()> onIdle)
{
    _onIdle = std::move(onIdle);
    SetTimer(_hWnd, s_idleTimer, s_idleMs, nullptr);
}

void EditorFrame::stopIdle()
{
    // A WM_TIMER already queued can still arrive after this, which is why s_windowProc tests
    // _onIdle before calling it.
    KillTimer(_hWnd, s_idleTimer);
    _onIdle = nullptr;
}

int EditorFrame::childWindows() const
{
    int count = 0;
    for (HWND h = GetWindow(_hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        ++count;
    return count;
}

std::vector<std::uint32_t> EditorFrame::capture(int& width, int& height) const
{
    // RDW_UPDATENOW makes the frame and its children paint before the call returns, without
    // waiting for pump().
    RedrawWindow(_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const SIZE size = clientSize();
    width = size.cx;
    height = size.cy;
    std::vector<std::uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HDC screen = GetDC(_hWnd);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (bitmap != nullptr && pBits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        // GDI may batch drawing calls, so the copy must be finished before the pixels are read
        // straight from memory.
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(pBits);
        // Rows of 32-bit pixels have no padding, so the whole image is one run: 3 x 2 gives 6
        // values. They are copied out because the memory goes with the bitmap.
        pixels.assign(p, p + static_cast<std::size_t>(width) * height);
        for (std::uint32_t& px : pixels)
            px &= 0x00FFFFFF;
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, old);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(_hWnd, screen);
    return pixels;
}

void EditorFrame::pump(const std::function<bool(const MSG&)>& keyHook)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        const bool bKey = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                          msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
        // A key the hook takes skips TranslateMessage too, so it yields no character message
        // either.
        if (bKey && keyHook && keyHook(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK EditorFrame::s_windowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* pFrame = reinterpret_cast<EditorFrame*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (pFrame != nullptr && msg == WM_TIMER && wParam == s_idleTimer) {
        if (pFrame->_onIdle)
            pFrame->_onIdle();
        return 0;
    }
    if (pFrame != nullptr && msg == s_resizeMessage) {
        pFrame->setClientSize(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    // The close box asks the run to end; the frame goes when the run has closed the editor.
    if (msg == WM_CLOSE) {
        if (pFrame != nullptr)
            pFrame->_bCloseAsked = true;
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace VstHost
