#pragma once

// The process-wide vectored exception handler of the exception log. For a listed hardware fault
// it writes the code and a stack dump of the faulting thread to the log, then lets the search
// for a handler go on: it never handles an exception itself.

#include "plugin/StackDumpSink.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

// The handler's state: the last logged code and the dump text, which grows for the life of the
// process (each logged code writes the whole text again). The process has one, writing to the
// process log; tests drive their own.
//
// Threads: faults on several threads at once take turns through a spin flag that names the thread
// inside; a fault of that thread inside the handler itself is left to the search.
class SehLog
{
public:
    explicit SehLog(std::ostream& log) : _pLog(&log) {}
    SehLog(const SehLog&) = delete;
    SehLog& operator=(const SehLog&) = delete;

    // Always answers EXCEPTION_CONTINUE_SEARCH.
    LONG onException(const EXCEPTION_POINTERS* pInfo) noexcept;

    // The ten codes worth a log entry: hardware faults, not floating-point or language exceptions.
    static bool isLoggedCode(std::uint32_t code);

    std::uint32_t getLastCode() const { return _lastCode.load(std::memory_order_acquire); }
    // Read only while no fault is being logged.
    const std::string& getDumpText() const { return _dumpText; }

    // The state sehLogHandler serves.
    static SehLog& process();

private:
    // Takes the turn for this thread; false when this thread holds it already.
    bool enter() noexcept;
    void leave() noexcept { _owner.store(0, std::memory_order_release); }

    std::ostream* _pLog;
    std::atomic<DWORD> _owner{0};  // the thread logging a fault now, 0 for none
    std::atomic<std::uint32_t> _lastCode{0};
    std::string _dumpText;
    StackDumpLineSink _lineSink;
};

// The vectored handler itself: SehLog::process().onException.
LONG CALLBACK sehLogHandler(EXCEPTION_POINTERS* pInfo);

// Installs sehLogHandler behind the vectored handlers already installed, once; answers whether it
// is installed. Start-up calls it for the first live instance.
bool installSehLogHandler();
// Removes it again, if installed. The last instance's destruction calls it.
void removeSehLogHandler();
bool isSehLogHandlerInstalled();
