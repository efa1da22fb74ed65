#pragma once

// The stack dump of the exception log: a walk of the calling thread's stack with the debug-help
// library, reported frame by frame to a StackDumpSink.

#include "plugin/StackDumpSink.h"

#include <windows.h>

#include <cstdint>

// What resolveStackSymbol finds for one frame.
struct StackFrameRecord
{
    // Distance of the address from the start of its symbol (from the module's base when the
    // lookup faulted).
    std::int64_t displacement;
    // The module's file name without its folder, or "<no module>".
    char module[260];
    // The undecorated symbol name, "name + n bytes" past its start, "<no symbol>" or
    // "<EX: no symbol>".
    char symbol[1024];
};

// Dumps the calling thread's stack into the sink. A helper thread suspends the caller and walks
// its stack, so this may run inside an exception handler. Every step that fails ends the dump
// early with what was found so far; begin and end are called whenever the helper thread ran.
void dumpCurrentThreadStack(StackDumpSink& sink);

// Fills the record for one address; the debug-help symbol handler must be initialised for the
// process. Answers true when the record was filled (always, as every failed lookup has its text).
bool resolveStackSymbol(HANDLE process, std::uint64_t address, StackFrameRecord& record);

// True on the helper thread of a running dump. A fault there must not start another dump of it.
bool isStackWalkerThread();

namespace Synth::StackDumpDetail {

// Runs fn(pContext) and answers false when it raised an access violation, which is then caught on
// this thread (the compiler offers no structured exception handling of its own).
bool runCatchingAccessViolation(void (*fn)(void*), void* pContext);

}  // namespace Synth::StackDumpDetail
