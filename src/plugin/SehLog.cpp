#include "plugin/SehLog.h"

#include "common/ProcessLog.h"
#include "plugin/LogFormat.h"
#include "plugin/StackDump.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>

namespace {

SehLog s_processLog(Solvane::ProcessLog::stream());
std::mutex s_handlerMutex;  // install and remove
std::atomic<PVOID> s_hInstalledHandler{nullptr};

void writeAndFlush(std::ostream& log, const std::string& text)
{
    log.write(text.data(), static_cast<std::streamsize>(text.size()));
    log.flush();
}

}  // namespace

bool SehLog::isLoggedCode(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005u:  // access violation
    case 0xC0000008u:  // invalid handle
    case 0xC000001Du:  // illegal instruction
    case 0xC000008Cu:  // array bounds exceeded
    case 0xC0000094u:  // integer division by zero
    case 0xC0000096u:  // privileged instruction
    case 0xC00000FDu:  // stack overflow
    case 0x80000002u:  // misaligned data
    case 1u:
    case 8u:
        return true;
    default:
        return false;
    }
}

LONG SehLog::onException(const EXCEPTION_POINTERS* pInfo) noexcept
{
    if (pInfo == nullptr || pInfo->ExceptionRecord == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    const std::uint32_t code = pInfo->ExceptionRecord->ExceptionCode;
    if (!isLoggedCode(code))
        return EXCEPTION_CONTINUE_SEARCH;
    // A fault of the dump's own helper thread would dump that thread while the faulting thread
    // waits for it, and a fault there again would start the next dump: leave it to the search.
    if (isStackWalkerThread())
        return EXCEPTION_CONTINUE_SEARCH;
    if (!enter())
        return EXCEPTION_CONTINUE_SEARCH;
    if (code == _lastCode.load(std::memory_order_relaxed)) {
        leave();
        return EXCEPTION_CONTINUE_SEARCH;
    }

    try {
        std::string line = "SEH Exception!\t";
        Synth::LogFormat::appendCodeHex(line, code);
        line += '\n';
        writeAndFlush(*_pLog, line);

        _lineSink.attach(&_dumpText);
        dumpCurrentThreadStack(_lineSink);
        _lineSink.detach();

        std::replace(_dumpText.begin(), _dumpText.end(), '~', '\n');
        writeAndFlush(*_pLog, _dumpText);
        writeAndFlush(*_pLog, "\n");
    } catch (...) {
        // Out of memory for the texts: the handler still never throws into the fault's dispatch.
        _lineSink.detach();
    }
    _lastCode.store(code, std::memory_order_release);
    leave();
    return EXCEPTION_CONTINUE_SEARCH;
}

bool SehLog::enter() noexcept
{
    const DWORD self = GetCurrentThreadId();
    for (;;) {
        DWORD expected = 0;
        if (_owner.compare_exchange_weak(expected, self, std::memory_order_acquire))
            return true;
        if (expected == self)
            return false;
        // The other thread's dump takes a while (a stack walk on a thread of its own): give up
        // the processor instead of spinning on it.
        Sleep(0);
    }
}

SehLog& SehLog::process()
{
    return s_processLog;
}

LONG CALLBACK sehLogHandler(EXCEPTION_POINTERS* pInfo)
{
    return SehLog::process().onException(pInfo);
}

bool installSehLogHandler()
{
    std::lock_guard<std::mutex> lock(s_handlerMutex);
    if (s_hInstalledHandler.load() == nullptr)
        s_hInstalledHandler.store(AddVectoredExceptionHandler(0, sehLogHandler));
    return s_hInstalledHandler.load() != nullptr;
}

void removeSehLogHandler()
{
    std::lock_guard<std::mutex> lock(s_handlerMutex);
    if (PVOID hHandler = s_hInstalledHandler.exchange(nullptr))
        RemoveVectoredExceptionHandler(hHandler);
}

bool isSehLogHandlerInstalled()
{
    return s_hInstalledHandler.load() != nullptr;
}
