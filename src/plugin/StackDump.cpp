#include "plugin/StackDump.h"

#include <dbghelp.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Walk steps at most; the addresses fit on the walker's own stack, so the walk allocates nothing
// while the target thread is suspended (it may hold the heap's lock).
constexpr int s_maxWalkSteps = 256;

std::atomic<DWORD> s_walkerThreadId{0};

// Copies src into dst of the given capacity, cut to fit, always terminated.
void copyCut(char* dst, std::size_t capacity, const char* src)
{
    std::size_t n = std::strlen(src);
    if (n >= capacity)
        n = capacity - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The walk asks for the base of the module holding an address. Modules loaded after the symbol
// handler started are not known to it yet: find them through their memory region and load their
// symbols on the way.
DWORD64 CALLBACK moduleBaseForWalk(HANDLE hProcess, DWORD64 address)
{
    if (DWORD64 base = SymGetModuleBase64(hProcess, address); base != 0)
        return base;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQueryEx(hProcess, reinterpret_cast<LPCVOID>(address), &region, sizeof(region)) == 0)
        return 0;
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH);
    if (length != 0 && length < MAX_PATH)
        SymLoadModuleExW(hProcess, nullptr, path, nullptr, reinterpret_cast<DWORD64>(region.AllocationBase),
                         0, nullptr, 0);
    return reinterpret_cast<DWORD64>(region.AllocationBase);
}

struct WalkJob
{
    HANDLE hTarget;
    StackDumpSink* pSink;
};

// A sink that throws (out of memory while appending) must not end the walker thread, which would
// end the process with the target thread still suspended.
template <typename FnT> void callSink(FnT&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
    }
}

void walkSuspendedThread(HANDLE hProcess, HANDLE hTarget, CONTEXT& context, StackDumpSink& sink)
{
    if (!SymInitialize(hProcess, nullptr, TRUE))
        return;
    // Names come back decorated; resolveStackSymbol undecorates them with its own flags.
    SymSetOptions(SymGetOptions() & ~static_cast<DWORD>(SYMOPT_UNDNAME));

    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rsp;
    frame.AddrFrame.Mode = AddrModeFlat;

    DWORD64 addresses[s_maxWalkSteps];
    int count = 0;
    for (int step = 0; step < s_maxWalkSteps; ++step) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, hProcess, hTarget, &frame, &context, nullptr,
                         SymFunctionTableAccess64, moduleBaseForWalk, nullptr))
            break;
        if (frame.AddrPC.Offset != 0)
            addresses[count++] = frame.AddrPC.Offset;
    }

    for (int i = 0; i < count; ++i) {
        StackFrameRecord record;
        bool bFound = resolveStackSymbol(hProcess, addresses[i], record);
        callSink([&] {
            sink.frame(addresses[i], bFound ? record.module : nullptr, bFound ? record.symbol : nullptr);
        });
    }
    SymCleanup(hProcess);
}

DWORD WINAPI walkerThread(LPVOID pParam)
{
    const WalkJob& job = *static_cast<const WalkJob*>(pParam);
    s_walkerThreadId.store(GetCurrentThreadId());

    // Whatever runs while the target is suspended must not wait for anything the target may hold.
    bool bSuspended = SuspendThread(job.hTarget) != static_cast<DWORD>(-1);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_FLOATING_POINT;
    // A context that cannot be read (or of a thread still running) is no base for a walk.
    bool bHaveContext = bSuspended && GetThreadContext(job.hTarget, &context);

    callSink([&] { job.pSink->begin(); });
    if (bHaveContext)
        walkSuspendedThread(GetCurrentProcess(), job.hTarget, context, *job.pSink);
    callSink([&] { job.pSink->end(); });

    if (bSuspended)
        ResumeThread(job.hTarget);
    s_walkerThreadId.store(0);
    return 0;
}

}  // namespace

void dumpCurrentThreadStack(StackDumpSink& sink)
{
    HANDLE hSelf = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &hSelf, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return;
    WalkJob job{hSelf, &sink};
    HANDLE hWalker = CreateThread(nullptr, 0, walkerThread, &job, 0, nullptr);
    if (hWalker == nullptr) {
        CloseHandle(hSelf);
        return;
    }
    // Poll rather than block: the walker suspends this thread for most of the wait anyway.
    while (WaitForSingleObject(hWalker, 0) == WAIT_TIMEOUT)
        SwitchToThread();
    CloseHandle(hWalker);
    CloseHandle(hSelf);
}

bool isStackWalkerThread()
{
    DWORD id = s_walkerThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
}

namespace {

struct SymbolLookup
{
    HANDLE hProcess;
    DWORD64 address;
    StackFrameRecord* pRecord;
    char text[1024];
};

// The undecorated name: without Microsoft keywords and access specifiers, else as the symbol
// handler undecorates it, else the decorated name itself.
void undecorate(HANDLE hProcess, const SYMBOL_INFO& symbol, char* out, DWORD capacity)
{
    if (UnDecorateSymbolName(symbol.Name, out, capacity,
                             UNDNAME_NO_MS_KEYWORDS | UNDNAME_NO_ACCESS_SPECIFIERS) != 0)
        return;
    alignas(IMAGEHLP_SYMBOL64) char buffer[sizeof(IMAGEHLP_SYMBOL64) + 1024];
    auto* pSymbol64 = reinterpret_cast<IMAGEHLP_SYMBOL64*>(buffer);
    std::memset(buffer, 0, sizeof(buffer));
    pSymbol64->SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    pSymbol64->MaxNameLength = 1024;
    pSymbol64->Address = symbol.Address;
    pSymbol64->Size = symbol.Size;
    pSymbol64->Flags = symbol.Flags;
    copyCut(pSymbol64->Name, 1024, symbol.Name);
    if (SymUnDName64(pSymbol64, out, capacity))
        return;
    copyCut(out, capacity, symbol.Name);
}

void lookUpSymbol(void* pParam)
{
    auto& lookup = *static_cast<SymbolLookup*>(pParam);
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 1024];
    std::memset(buffer, 0, sizeof(buffer));
    auto* pSymbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    pSymbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    pSymbol->MaxNameLen = 1024;
    DWORD64 displacement = 0;
    if (!SymFromAddr(lookup.hProcess, lookup.address, &displacement, pSymbol)) {
        copyCut(lookup.text, sizeof(lookup.text), "<no symbol>");
        return;
    }
    char name[1024];
    undecorate(lookup.hProcess, *pSymbol, name, sizeof(name));
    lookup.pRecord->displacement = static_cast<std::int64_t>(displacement);
    if (displacement != 0)
        std::snprintf(lookup.text, sizeof(lookup.text), "%s + %lld bytes", name,
                      static_cast<long long>(lookup.pRecord->displacement));
    else
        copyCut(lookup.text, sizeof(lookup.text), name);
}

}  // namespace

bool resolveStackSymbol(HANDLE process, std::uint64_t address, StackFrameRecord& record)
{
    std::memset(&record, 0, sizeof(record));
    IMAGEHLP_MODULE64 module{};
    module.SizeOfStruct = sizeof(module);
    if (SymGetModuleInfo64(process, address, &module)) {
        const char* pName = std::strrchr(module.ImageName, '\\');
        copyCut(record.module, sizeof(record.module), pName != nullptr ? pName + 1 : module.ImageName);
    } else {
        copyCut(record.module, sizeof(record.module), "<no module>");
    }

    SymbolLookup lookup{process, address, &record, {}};
    if (!Synth::StackDumpDetail::runCatchingAccessViolation(lookUpSymbol, &lookup)) {
        copyCut(lookup.text, sizeof(lookup.text), "<EX: no symbol>");
        record.displacement = static_cast<std::int64_t>(address - SymGetModuleBase64(process, address));
    }
    copyCut(record.symbol, sizeof(record.symbol), lookup.text);
    return true;
}

namespace Synth::StackDumpDetail {

namespace {

thread_local std::jmp_buf* t_pRecovery = nullptr;

LONG CALLBACK recoverFromAccessViolation(EXCEPTION_POINTERS* pInfo)
{
    if (pInfo->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && t_pRecovery != nullptr)
        std::longjmp(*t_pRecovery, 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool runCatchingAccessViolation(void (*fn)(void*), void* pContext)
{
    std::jmp_buf recovery;
    std::jmp_buf* pOuter = t_pRecovery;
    // First in line, so no other handler (the exception log among them) sees the fault.
    PVOID hHandler = AddVectoredExceptionHandler(1, recoverFromAccessViolation);
    if (hHandler == nullptr) {
        fn(pContext);
        return true;
    }
    volatile bool bCompleted = false;
    if (setjmp(recovery) == 0) {
        t_pRecovery = &recovery;
        fn(pContext);
        bCompleted = true;
    }
    t_pRecovery = pOuter;
    RemoveVectoredExceptionHandler(hHandler);
    return bCompleted;
}

}  // namespace Synth::StackDumpDetail
