#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The window object of our own class layer: an object that exists before its window and
// outlives it, whose window is created, subclassed and destroyed again as often as its owner
// likes.
//
// Messages reach the object through one window procedure that every attached window gets by
// subclassing on creation, before the window's first message, so windows of our own classes and
// of system classes alike see WM_NCCREATE and WM_CREATE: a window of one of our own classes takes
// its object in its class's procedure (creationProc) at its first message, one of another class
// through a creation hook, which costs the window server several requests a window. The
// object handles a message by overriding windowProc; a message it does not handle goes to the
// layer below by calling Base::windowProc, and at the bottom to defaultProc, the window procedure
// that was there before the object subclassed the window; a member that must see some messages
// whatever the layers do with them taps them first (MessageTap). Anything thrown while a message
// is handled is logged and the message answered safely: nothing crosses into the host.
//
// GUI thread only, except hwnd(), which any thread may read (a posting thread reads a snapshot).
namespace ui {

// Something besides a window's object that must see some of its messages whatever the object's
// own layers do with them: it sees every message of the window first and answers those that are
// its own alone. A member of the object adds itself to the object when it is made and takes itself
// off when it goes (Wnd::addTap, Wnd::removeTap).
class MessageTap
{
public:
    // True when the message was the tap's own: result is its answer, and the object never sees it.
    virtual bool tapMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

protected:
    ~MessageTap() = default;

private:
    friend class Wnd;
    MessageTap* _pNextTap = nullptr;
};

class Wnd
{
public:
    Wnd() = default;
    // Destroys a live window. By then the derived layers are gone, so the window's last messages
    // get this layer's handling: the default processing.
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    HWND hwnd() const { return _hWnd.load(std::memory_order_acquire); }
    operator HWND() const { return hwnd(); }
    // The object attached to a window of this thread's layer, or null.
    static Wnd* fromHandle(HWND hWnd);
    // The window procedure our own classes are registered with: it attaches the object whose
    // window is being made to it at the window's first message, and hands every other message to
    // DefWindowProcA.
    static LRESULT CALLBACK creationProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Changes whenever a window of the layer is attached or let go, or one changes its place in
    // the z-order: what remembers a family of windows knows when to look again.
    static std::uint64_t windowTreeGeneration();

    // Creates the window (preCreateWindow may change every field first) and attaches it before
    // its first message. Answers false when creation failed, for example when WM_NCCREATE or
    // WM_CREATE refused it; the object is then without a window.
    bool createEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                  HWND parent, UINT id, void* param = nullptr);
    bool create(const char* className, const char* text, DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return createEx(0, className, text, style, rect, parent, id);
    }

    // Attaches an existing window (a dialog item), then runs preSubclassWindow.
    bool subclassWindow(HWND hWnd);
    // Gives the window its previous procedure back and forgets it.
    HWND unsubclassWindow();

    virtual bool destroyWindow();

    // Plain wrappers.
    HWND setFocus() { return SetFocus(hwnd()); }
    BOOL enableWindow(bool enable = true) { return EnableWindow(hwnd(), enable); }
    BOOL showWindow(int cmd) { return ShowWindow(hwnd(), cmd); }
    BOOL setWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return SetWindowPos(hwnd(), after, x, y, cx, cy, flags);
    }
    void setWindowText(const char* text) { SetWindowTextA(hwnd(), text); }
    std::string getWindowText() const;
    int getDlgCtrlID() const { return GetDlgCtrlID(hwnd()); }
    RECT getClientRect() const;
    BOOL invalidate(bool erase = true) { return InvalidateRect(hwnd(), nullptr, erase); }
    LRESULT sendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(hwnd(), msg, w, l); }
    BOOL postMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return PostMessageA(hwnd(), msg, w, l); }
    // A null caption means the application's name.
    int messageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // While the object and the tap both live, and while no message of the window is being handled.
    void addTap(MessageTap& tap);
    void removeTap(MessageTap& tap);

protected:
    virtual void preCreateWindow(CREATESTRUCTA& cs) {}
    // Runs when a window is subclassed (a dialog item), never when one is created.
    virtual void preSubclassWindow() {}
    // Runs after the window is gone and forgotten; an object may delete itself here.
    virtual void postNcDestroy() {}

    // Runs make, which creates a window some other way (a dialog from its template), armed so that
    // the first window of className made on this thread attaches to this object before its first
    // message. className may be an atom.
    void makeAttached(const char* className, const std::function<void()>& make);

    // The object's handling of every message of its window.
    virtual LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The previous window procedure with the message being handled.
    LRESULT defaultProc();
    LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct Message
    {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    static LRESULT CALLBACK dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK creationHook(int code, WPARAM wParam, LPARAM lParam);
    static bool isOwnClass(const char* className, ATOM& atom);
    static LRESULT safeAnswer(HWND hWnd, UINT msg);
    bool attachHandle(HWND hWnd);
    void detachHandle();

    std::atomic<HWND> _hWnd{nullptr};
    WNDPROC _superProc = nullptr;
    Message _current{};
    MessageTap* _pTaps = nullptr;
};

}  // namespace ui
