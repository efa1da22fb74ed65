#include "plugin/SehLog.h"

#include "plugin/LogFormat.h"
#include "plugin/StackDump.h"

#include <algorithm>
#include <iostream>

namespace {

SehLog s_processLog(std::cout);
PVOID s_hInstalledHandler = nullptr;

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
    if (!isLoggedCode(code) || code == _lastCode)
        return EXCEPTION_CONTINUE_SEARCH;
    // A fault of the dump's own helper thread would dump that thread while the faulting thread
    // waits for it, and a fault there again would start the next dump: leave it to the search.
    if (isStackWalkerThread())
        return EXCEPTION_CONTINUE_SEARCH;

    try {
        std::string line = "SEH Exception!\t";
        Synth::LogFormat::appendCodeHex(line, code);
        line += '\n';
        writeAndFlush(*_pLog, line);
        *_pLog << std::dec;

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
    _lastCode = code;
    return EXCEPTION_CONTINUE_SEARCH;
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
    if (s_hInstalledHandler == nullptr)
        s_hInstalledHandler = AddVectoredExceptionHandler(0, sehLogHandler);
    return s_hInstalledHandler != nullptr;
}

void removeSehLogHandler()
{
    if (s_hInstalledHandler != nullptr) {
        RemoveVectoredExceptionHandler(s_hInstalledHandler);
        s_hInstalledHandler = nullptr;
    }
}

bool isSehLogHandlerInstalled()
{
    return s_hInstalledHandler != nullptr;
}
