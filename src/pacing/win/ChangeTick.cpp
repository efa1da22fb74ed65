#include "pacing/win/ChangeTick.h"

#include "platform/ui/Wnd.h"

#include <chrono>

ChangeTick::ChangeTick(UINT wakeMessage) : _wakeMessage(wakeMessage) {}

ChangeTick::~ChangeTick()
{
    if (HWND h = host(); h != nullptr && IsWindow(h))
        KillTimer(h, timerId());
}

std::uint64_t ChangeTick::nowMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void ChangeTick::setHost(HWND host)
{
    _hostThread.store(host != nullptr ? GetWindowThreadProcessId(host, nullptr) : 0,
                      std::memory_order_release);
    if (HWND old = _host.exchange(host, std::memory_order_acq_rel); old != nullptr && old != host) {
        KillTimer(old, timerId());
        // The hold's timer went with the old window: what is listed waits for the new one.
        _windows.halt();
    }
    if (host != nullptr && _windows.isStranded())
        runFor(_windows.woken());
}

void ChangeTick::arrive(WaitingWindows::Entry& entry, std::uint32_t bits)
{
    const DWORD hostThread = _hostThread.load(std::memory_order_acquire);
    if (_windows.arrive(entry, bits, hostThread != 0 && hostThread == GetCurrentThreadId()))
        wake();
}

void ChangeTick::owe(WaitingWindows::Entry& entry, std::uint32_t bits)
{
    if (_windows.owe(entry, bits))
        wake();
}

void ChangeTick::wake()
{
    const HWND h = host();
    if (h == nullptr || !PostMessageA(h, _wakeMessage, reinterpret_cast<WPARAM>(this), 0))
        _windows.wakeFailed();
}

bool ChangeTick::onMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == _wakeMessage && wParam == reinterpret_cast<WPARAM>(this)) {
        // A wake that finds the tick running (a poll served it first) leaves the pacing alone.
        if (!_windows.isRunning())
            runFor(_windows.woken());
        return true;
    }
    if (msg != WM_TIMER || wParam != timerId())
        return false;
    // A host calling from this thread between its messages has its turn only once the queue is
    // empty.
    const WaitingWindows::Step step = _windows.tick(HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0);
    if (step.bRunning)
        runFor(step.waitMs);
    else if (HWND h = host(); h != nullptr)
        KillTimer(h, timerId());
    return true;
}

void ChangeTick::poll()
{
    if (_windows.isStranded() && host() != nullptr)
        runFor(_windows.woken());
}

void ChangeTick::runFor(unsigned waitMs)
{
    const HWND h = host();
    // Without a timer the hold cannot go on: the next round comes with the next poll or wake.
    if (h == nullptr || SetTimer(h, timerId(), waitMs, nullptr) == 0)
        _windows.halt();
}

ChangeTick* ChangeTickHost::findFor(HWND window)
{
    for (HWND h = window != nullptr ? GetParent(window) : nullptr; h != nullptr; h = GetParent(h))
        if (auto* pHost = dynamic_cast<ChangeTickHost*>(ui::Wnd::fromHandle(h)))
            return &pHost->changeTick();
    return nullptr;
}
