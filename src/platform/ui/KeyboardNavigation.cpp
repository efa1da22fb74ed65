/*
 * Gives registered windows dialog key handling from inside a message loop that has none.
 * Registering fills a per-thread list and installs the hook with the first entry; the hook passes
 * messages to handle, which picks a root. Entries stay until remove is called, and the last
 * removal unhooks.
 */
#include "platform/ui/KeyboardNavigation.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

struct Root
{
    HWND hWnd;
    bool bAllKeys;
};

struct ThreadState
{
    std::vector<Root> roots;
    HHOOK hook = nullptr;
};

thread_local ThreadState t_state;

LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A message merely peeked at comes round again, and handling it then too would act twice on
    // one key.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* pMsg = reinterpret_cast<MSG*>(lParam);
        // The hook cannot withdraw a message, so it turns it into one that does nothing.
        if (KeyboardNavigation::handle(*pMsg))
            pMsg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void add(HWND hWnd, bool bAllKeys)
{
    if (hWnd == nullptr)
        return;
    auto& roots = t_state.roots;
    // Registering again replaces the entry, so the latest bAllKeys counts.
    roots.erase(std::remove_if(roots.begin(), roots.end(), [&](const Root& r) { return r.hWnd == hWnd; }),
                roots.end());
    roots.push_back({hWnd, bAllKeys});
    if (t_state.hook == nullptr)
        t_state.hook = SetWindowsHookExA(WH_GETMESSAGE, &getMessageHook, nullptr, GetCurrentThreadId());
}

}  // namespace

void KeyboardNavigation::addDialog(HWND hDialog)
{
    add(hDialog, true);
}

void KeyboardNavigation::addTabRoot(HWND hWnd)
{
    add(hWnd, false);
}

void KeyboardNavigation::remove(HWND hWnd)
{
    auto& roots = t_state.roots;
    roots.erase(std::remove_if(roots.begin(), roots.end(), [&](const Root& r) { return r.hWnd == hWnd; }),
                roots.end());
    if (roots.empty() && t_state.hook != nullptr) {
        UnhookWindowsHookEx(t_state.hook);
        t_state.hook = nullptr;
    }
}

bool KeyboardNavigation::isHooked()
{
    return t_state.hook != nullptr;
}

bool KeyboardNavigation::handle(MSG& msg)
{
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.hwnd == nullptr)
        return false;
    // The outermost registered window around the target.
    const Root* pRoot = nullptr;
    for (const Root& r : t_state.roots) {
        if (r.hWnd != msg.hwnd && !IsChild(r.hWnd, msg.hwnd))
            continue;
        // If A holds B and B holds the target, A replaces B when listed later and stays when
        // listed earlier.
        if (pRoot == nullptr || IsChild(r.hWnd, pRoot->hWnd))
            pRoot = &r;
    }
    if (pRoot == nullptr)
        return false;
    if (!pRoot->bAllKeys) {
        // One Tab press arrives as a key-down and then as a translated character; both must be
        // caught.
        const bool bTab = (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) ||
                          (msg.message == WM_CHAR && msg.wParam == '\t');
        if (!bTab)
            return false;
    }
    return IsDialogMessageA(pRoot->hWnd, &msg) != FALSE;
}

}  // namespace ui
