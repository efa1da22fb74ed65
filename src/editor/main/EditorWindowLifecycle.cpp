// The main window's life beside the engine: the live feeds the audio thread fills and the meter
// timer that shows them, the patch changes from any thread that rebind the window, the preferences
// it follows, the process's wheel redirection and what its destruction lets go of.
#include "editor/main/EditorWindow.h"

#include "patch/state/PatchStateManager.h"
#include "plugin/SynthPlugin.h"
#include "synth/PartEngine.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Editor {

namespace {

// How long a sender of a patch change from another thread waits for the rebind at most: a rebind
// takes milliseconds, a GUI thread under load may take a few seconds to get to it; past this it is
// stuck elsewhere, and the sender goes on (the rebind follows when the GUI thread gets there).
constexpr std::chrono::milliseconds s_rebindPatience{5000};

// The wheel hook of the process, installed by the first editor window and removed with the last.
// Lock order: alone (nothing is called with it held but the hook functions).
std::mutex s_hookMutex;
int s_hookCount = 0;
HHOOK s_wheelHook = nullptr;

// A wheel message goes to the window under the pointer rather than to the one with the focus, as
// long as that window is ours to send to: on this thread and no window has captured the mouse.
LRESULT CALLBACK wheelHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        auto* pMsg = reinterpret_cast<MSG*>(lParam);
        if (pMsg != nullptr && pMsg->message == WM_MOUSEWHEEL) {
            const POINT at{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
            HWND under = WindowFromPoint(at);
            // A window of another thread cannot take a dispatched message; another process's
            // never.
            if (under != nullptr && under != pMsg->hwnd && GetCapture() == nullptr &&
                GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId())
                pMsg->hwnd = under;
        }
    }
    return CallNextHookEx(s_wheelHook, code, wParam, lParam);
}

void holdWheelHook()
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    if (s_hookCount++ == 0)
        s_wheelHook = SetWindowsHookExA(WH_GETMESSAGE, wheelHookProc, nullptr, GetCurrentThreadId());
}

void releaseWheelHook()
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    if (s_hookCount > 0 && --s_hookCount == 0 && s_wheelHook != nullptr)
        UnhookWindowsHookEx(std::exchange(s_wheelHook, nullptr));
}

}  // namespace

int EditorWindow::wheelHookUsers()
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    return s_wheelHook != nullptr ? s_hookCount : 0;
}

bool EditorWindow::isGuiThread() const
{
    HWND window = hwnd();
    return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool EditorWindow::postUnlessGuiThread(EditorLifecycle what)
{
    if (isGuiThread())
        return false;
    if (hwnd() != nullptr)
        postMessage(WM_EDITOR_LIFECYCLE, what);
    return true;
}

// ---- The engine's notifications ----

void EditorWindow::onRunning(bool bRunning)
{
    // Timers belong to the window's thread: the host may resume and suspend on another one.
    if (postUnlessGuiThread(bRunning ? lifecycleStarted : lifecycleStopped))
        return;
    if (bRunning) {
        _liveFeed.start();
        startMeterTimer();
    } else {
        _liveFeed.stop();
        stopMeterTimer();
    }
}

// ---- The meter timer ----

void EditorWindow::startMeterTimer()
{
    stopMeterTimer();
    if (hwnd() == nullptr)
        return;
    const int rate = std::max(1, prefs.getMeterRefreshRateParam().getValue());
    // The member's address: two editor windows never share a timer id.
    timerId = SetTimer(hwnd(), meterTimerId(), static_cast<UINT>(1000 / rate), nullptr);
}

void EditorWindow::stopMeterTimer()
{
    if (timerId != 0 && hwnd() != nullptr)
        KillTimer(hwnd(), timerId);
    timerId = 0;
}

bool EditorWindow::onTimer(UINT_PTR id)
{
    if (id == s_editsTimerId) {
        pPlugin->getPatchState().collectEdits();
        _changeTick.poll();
        return true;
    }
    if (id != meterTimerId())
        return false;
    _liveFeed.tick();
    return true;
}

LRESULT EditorWindow::onLifecycleMessage(WPARAM what)
{
    switch (what) {
    case lifecycleStarted:
        onRunning(true);
        break;
    case lifecycleStopped:
        onRunning(false);
        break;
    case lifecycleMessages:
        showQueuedMessages();
        break;
    default:
        break;
    }
    return 0;
}

// ---- Patch changes ----

void EditorWindow::showCurrentPart(bool bGathered)
{
    rebindControls(false, bGathered);
    if (Synth::PartEngine* pPart = pPlugin->getCurrentPart())
        voiceDisplay.setSource(pPart->getActivityRecords(), Synth::PartEngine::s_maxVoices);
}

void EditorWindow::onPatchChanged(int partIndex, const ParamChangeContext* pContext)
{
    const bool bAsync = pContext != nullptr && pContext->bAsync;
    if (!bAsync || isGuiThread()) {
        if (hwnd() != nullptr)
            showCurrentPart();
        return;
    }
    // The sender goes on once the window shows the new part: on a ticket of its own, bounded, and
    // ended at once should the window go meanwhile. One rebind on its way serves every sender until
    // it starts.
    const std::shared_ptr<PatchChangeWaits> waits = patchChangeWaits;
    const PatchChangeWaits::Ticket ticket = waits->newTicket();
    if (ticket == 0)
        return;
    if (rebindPending.mark(1) && !PostMessageA(hwnd(), WM_PATCH_CHANGED, static_cast<WPARAM>(partIndex), 0)) {
        rebindPending.forget();
        waits->forget(ticket);
        return;
    }
    // Not while this thread holds the patch state: the GUI thread may need it meanwhile.
    pPlugin->getPatchState().runUnlocked([waits, ticket] { waits->wait(ticket, s_rebindPatience); });
}

LRESULT EditorWindow::onPatchChangedMessage(WPARAM, LPARAM)
{
    // Senders that came after the take post again; those before it made their change already.
    rebindPending.release();
    const PatchChangeWaits::Ticket served = patchChangeWaits->lastTicket();
    // A patch change of another thread: the controls re-read the new part with the tick.
    showCurrentPart(true);
    patchChangeWaits->releaseThrough(served);
    return 1;
}

// ---- Preferences ----

void EditorWindow::onParamChanged(ParameterBase* pParam, const ParamChangeContext*)
{
    if (pParam == &prefs.getThemeParam()) {
        changeTheme(prefs.getThemeParam().getInt());
    } else if (pParam == &prefs.getMeterRefreshRateParam()) {
        // At once, whether or not the engine processes.
        if (hwnd() != nullptr)
            startMeterTimer();
    }
}

// ---- Creation and destruction ----

void EditorWindow::startLiveFeeds()
{
    _liveFeed.clearEvents();
    rebindPending.forget();
    patchChangeWaits->windowCreated();
    holdWheelHook();
    pPlugin->setEditorNotifier(&_liveFeed);
    pPlugin->getPartSlots().setPatchChangeListener(this);
    pPlugin->getPatchState().setFileCommands(this);
    SetTimer(hwnd(), s_editsTimerId, s_editsTickMs, nullptr);
    // A part changed on another thread before the listener was in place.
    showCurrentPart();
    if (pPlugin->getRunState() == static_cast<std::uint8_t>(Synth::Engine::RunState::Running))
        startMeterTimer();
}

void EditorWindow::onDestroy()
{
    pPlugin->setEditorNotifier(nullptr);
    pPlugin->getPartSlots().setPatchChangeListener(nullptr);
    pPlugin->getPatchState().setFileCommands(nullptr);
    // Senders waiting for a rebind go on: the message they wait for is never handled now.
    patchChangeWaits->windowDestroyed();
    CustomWnd::windowProc(WM_DESTROY, 0, 0);
    stopMeterTimer();
    KillTimer(hwnd(), s_editsTimerId);
    _changeTick.setHost(nullptr);
    releaseBackground();
    clipRegion.reset();
    settingsDialog.destroyWindow();
    savePopup.forgetClient(this);
    savePopup.destroyWindow();
    patchManager.destroyWindow();
    // Nothing stays bound while the window is closed: parts may go meanwhile (a chunk or program
    // the host loads), and the next window binds whole to the parts that exist then.
    unbindControls();
    releaseWheelHook();
}

}  // namespace Editor
