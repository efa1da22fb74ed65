#include "platform/ui/Wnd.h"

#include "platform/ui/Dc.h"
#include "platform/ui/ErrorLog.h"
#include "platform/ui/Module.h"

#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ui {

namespace {

// Which object each attached window names. Kept in the module, not as a window property: under
// Wine every property read is a request to the server, and each message looks its object up twice
// (half the server requests of a child window's paint were these). A copy of the layer in another
// module keeps its own and never sees this one's objects.
//
// Any thread may look up; attach and detach run on the window's thread (or, for a window that
// outlived its thread's interest, the object's destructor). Leaf lock: nothing is called while it
// is held.
class AttachedWindows
{
public:
    bool add(HWND hWnd, Wnd* pObject)
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _objects.try_emplace(hWnd, pObject).second;
    }
    void remove(HWND hWnd, const Wnd* pObject)
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        if (const auto it = _objects.find(hWnd); it != _objects.end() && it->second == pObject)
            _objects.erase(it);
    }
    Wnd* find(HWND hWnd)
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _objects.find(hWnd);
        return it != _objects.end() ? it->second : nullptr;
    }

private:
    std::mutex _mutex;
    std::unordered_map<HWND, Wnd*> _objects;
};

// Never destroyed: a window object held by another static (a shared popup list) may still let its
// window go while the module's statics are destroyed, and its last messages look it up here.
AttachedWindows& attachedWindows()
{
    static AttachedWindows& s_windows = *new AttachedWindows;
    return s_windows;
}

// The creation in progress on this thread: the object waiting for its window and the class it
// asked for. Creations nest (a window creating its children in WM_CREATE), so each createEx
// keeps the outer state and restores it.
struct PendingCreation
{
    Wnd* pObject = nullptr;
    const char* className = nullptr;
    ATOM ownClass = 0;  // the class's atom when it is one of our own, taken by creationProc
};

thread_local PendingCreation t_pending;

std::atomic<std::uint64_t> s_treeGeneration{0};

bool sameClassName(const char* requested, LPCSTR created)
{
    if (requested == nullptr || created == nullptr)
        return true;
    const bool requestedIsAtom = IS_INTRESOURCE(requested);
    const bool createdIsAtom = IS_INTRESOURCE(created);
    if (requestedIsAtom || createdIsAtom)
        return requestedIsAtom && createdIsAtom ? requested == created : true;
    return lstrcmpiA(requested, created) == 0;
}

std::string messageName(UINT msg)
{
    char text[32];
    wsprintfA(text, "message 0x%04X", msg);
    return text;
}

}  // namespace

Wnd::~Wnd()
{
    const HWND hWnd = hwnd();
    if (hWnd == nullptr)
        return;
    DestroyWindow(hWnd);
    // A window of another thread cannot be destroyed from here: at least never let it call a
    // dead object.
    if (hwnd() != nullptr)
        detachHandle();
}

Wnd* Wnd::fromHandle(HWND hWnd)
{
    return hWnd != nullptr ? attachedWindows().find(hWnd) : nullptr;
}

std::uint64_t Wnd::windowTreeGeneration()
{
    return s_treeGeneration.load(std::memory_order_relaxed);
}

bool Wnd::createEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                   HWND parent, UINT id, void* param)
{
    if (hwnd() != nullptr)
        return false;
    CREATESTRUCTA cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = text;
    cs.style = static_cast<LONG>(style);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.hInstance = moduleInstance();
    cs.lpCreateParams = param;
    preCreateWindow(cs);

    HWND hWnd = nullptr;
    makeAttached(cs.lpszClass, [&] {
        hWnd = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                               cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    });
    if (hWnd == nullptr)
        return false;
    // The hook saw another window first: take the window late rather than not at all.
    if (hwnd() != hWnd && fromHandle(hWnd) == nullptr)
        attachHandle(hWnd);
    return hwnd() == hWnd;
}

void Wnd::makeAttached(const char* className, const std::function<void()>& make)
{
    const PendingCreation outer = t_pending;
    // GetClassInfoEx, not GetClassInfo, promises the class's atom as its answer.
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    const ATOM own = className != nullptr
                         ? static_cast<ATOM>(GetClassInfoExA(moduleInstance(), className, &info))
                         : ATOM{0};
    t_pending = {this, className, own != 0 && info.lpfnWndProc == &Wnd::creationProc ? own : ATOM{0}};
    const HHOOK hook = t_pending.ownClass != 0
                           ? nullptr
                           : SetWindowsHookExA(WH_CBT, &Wnd::creationHook, nullptr, GetCurrentThreadId());
    if (hook != nullptr || t_pending.ownClass != 0) {
        try {
            make();
        } catch (...) {
            if (hook != nullptr)
                UnhookWindowsHookEx(hook);
            t_pending = outer;
            throw;
        }
        if (hook != nullptr)
            UnhookWindowsHookEx(hook);
    }
    t_pending = outer;
}

LRESULT CALLBACK Wnd::creationProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only the window being made: not one made by other code, nor one attached already whose
    // object hands it a message down while it makes a child.
    if (Wnd* pObject = t_pending.pObject; pObject != nullptr && t_pending.ownClass != 0 &&
                                          fromHandle(hWnd) == nullptr &&
                                          GetClassLongPtrA(hWnd, GCW_ATOM) == t_pending.ownClass) {
        t_pending.pObject = nullptr;
        if (pObject->attachHandle(hWnd))
            return dispatch(hWnd, msg, wParam, lParam);
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK Wnd::creationHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_pending.pObject != nullptr && t_pending.ownClass == 0) {
        const auto* pCreate = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        // Wine creates its own IME window during a thread's first top-level creation, and that
        // creation passes this hook too.
        if (sameClassName(t_pending.className, pCreate->lpcs->lpszClass)) {
            Wnd* pObject = t_pending.pObject;
            t_pending.pObject = nullptr;
            pObject->attachHandle(reinterpret_cast<HWND>(wParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool Wnd::subclassWindow(HWND hWnd)
{
    if (hWnd == nullptr || hwnd() != nullptr || fromHandle(hWnd) != nullptr)
        return false;
    if (!attachHandle(hWnd))
        return false;
    preSubclassWindow();
    return true;
}

HWND Wnd::unsubclassWindow()
{
    const HWND hWnd = hwnd();
    if (hWnd != nullptr)
        detachHandle();
    return hWnd;
}

bool Wnd::attachHandle(HWND hWnd)
{
    if (!attachedWindows().add(hWnd, this))
        return false;
    s_treeGeneration.fetch_add(1, std::memory_order_relaxed);
    _hWnd.store(hWnd, std::memory_order_release);
    _superProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Wnd::dispatch)));
    return true;
}

void Wnd::detachHandle()
{
    const HWND hWnd = hwnd();
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == &Wnd::dispatch &&
        _superProc != nullptr)
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_superProc));
    attachedWindows().remove(hWnd, this);
    s_treeGeneration.fetch_add(1, std::memory_order_relaxed);
    _superProc = nullptr;
    _hWnd.store(nullptr, std::memory_order_release);
}

bool Wnd::destroyWindow()
{
    const HWND hWnd = hwnd();
    return hWnd != nullptr && DestroyWindow(hWnd);
}

std::string Wnd::getWindowText() const
{
    const int length = GetWindowTextLengthA(hwnd());
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const int got = GetWindowTextA(hwnd(), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

RECT Wnd::getClientRect() const
{
    RECT r{};
    GetClientRect(hwnd(), &r);
    return r;
}

int Wnd::messageBox(const char* text, const char* caption, UINT type)
{
    return MessageBoxA(hwnd(), text, caption != nullptr ? caption : appName(), type);
}

void Wnd::addTap(MessageTap& tap)
{
    tap._pNextTap = _pTaps;
    _pTaps = &tap;
}

void Wnd::removeTap(MessageTap& tap)
{
    for (MessageTap** pp = &_pTaps; *pp != nullptr; pp = &(*pp)->_pNextTap)
        if (*pp == &tap) {
            *pp = tap._pNextTap;
            tap._pNextTap = nullptr;
            return;
        }
}

LRESULT Wnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HDC dc = reinterpret_cast<HDC>(wParam);
    if (msg == WM_PRINTCLIENT && dc != nullptr && (lParam & PRF_CLIENT) != 0) {
        // The class's own paint, drawing into the context given.
        const PaintRedirect redirect(hwnd(), dc);
        return windowProc(WM_PAINT, 0, 0);
    }
    if (msg == WM_PAINT)
        if (const HDC target = PaintRedirect::target(hwnd()))
            return defaultProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target), PRF_CLIENT);
    return defaultProc(msg, wParam, lParam);
}

LRESULT Wnd::defaultProc()
{
    return defaultProc(_current.msg, _current.wParam, _current.lParam);
}

LRESULT Wnd::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND hWnd = hwnd();
    if (_superProc != nullptr)
        return CallWindowProcA(_superProc, hWnd, msg, wParam, lParam);
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT Wnd::safeAnswer(HWND hWnd, UINT msg)
{
    switch (msg) {
    case WM_NCCREATE:
        return FALSE;  // creation fails rather than running half-built
    case WM_CREATE:
        return -1;
    case WM_PAINT:
        ValidateRect(hWnd, nullptr);  // or the system asks again forever
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CALLBACK Wnd::dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Wnd* pSelf = fromHandle(hWnd);
    if (pSelf == nullptr)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    const Message outer = pSelf->_current;
    pSelf->_current = {msg, wParam, lParam};
    if (msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER) == 0)
        s_treeGeneration.fetch_add(1, std::memory_order_relaxed);
    LRESULT result = 0;
    try {
        bool bTapped = false;
        for (MessageTap* pTap = pSelf->_pTaps; pTap != nullptr && !bTapped; pTap = pTap->_pNextTap)
            bTapped = pTap->tapMessage(hWnd, msg, wParam, lParam, result);
        if (!bTapped)
            result = pSelf->windowProc(msg, wParam, lParam);
    } catch (const std::exception& e) {
        logError("exception while handling " + messageName(msg) + ": " + e.what());
        result = safeAnswer(hWnd, msg);
    } catch (...) {
        logError("exception while handling " + messageName(msg));
        result = safeAnswer(hWnd, msg);
    }
    // A handler may have deleted its own object (whose destructor let the window go): then the
    // window no longer names it and the object must not be touched.
    if (fromHandle(hWnd) != pSelf)
        return result;
    pSelf->_current = outer;
    if (msg == WM_NCDESTROY) {
        pSelf->detachHandle();
        try {
            pSelf->postNcDestroy();
        } catch (...) {
            logError("exception after a window was destroyed");
        }
    }
    return result;
}

}  // namespace ui
