/*
 * Exercises an exception log and its stack dumps by causing real faults and raising software
 * exceptions, then comparing the text that was written. In the fixture tests an exception passes
 * through two vectored handlers in turn: the first hands it to a log that writes to a string
 * stream, the second moves the instruction pointer past the fault or accepts a marked exception,
 * so that the test runs on. That order matters, because a handler that continues execution ends
 * the search and later handlers never see the exception. Further tests repeat this with the
 * process-wide log and its file, and check symbol lookup, the order of a dump's callbacks and the
 * guard around a faulting lookup.
 */
#include "plugin/SehLog.h"
#include "common/ProcessLog.h"
#include "plugin/HostEntryLog.h"
#include "plugin/LogLineMatch.h"
#include "plugin/StackDump.h"

#include <dbghelp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Real hardware faults at known instructions. A test handler behind the exception log moves the
// instruction pointer past the faulting instruction, so the test goes on after the log has seen
// the fault.
extern "C" {
void solvaneFaultNullWrite();
void solvaneFaultIllegalInstruction();
void solvaneFaultDivideByZero();
// Labels inside the assembly code, declared as char arrays so that each name yields its address
// without a cast or an address operator.
extern char solvaneFaultNullWriteAt[], solvaneFaultNullWriteResume[];
extern char solvaneFaultIllegalInstructionAt[], solvaneFaultIllegalInstructionResume[];
extern char solvaneFaultDivideByZeroAt[], solvaneFaultDivideByZeroResume[];
}

// Each routine brackets one faulting instruction with an At and a Resume label, so the handler can
// match the first exactly and continue at the second. Clearing eax clears all of rax, which makes
// the store go to address 0; the division takes edx:eax = 1 by ecx = 0. Nothing is pushed before
// the fault, so the ret after Resume finds the caller's address on top of the stack.
asm(R"(
    .text
    .globl solvaneFaultNullWrite
    .globl solvaneFaultNullWriteAt
    .globl solvaneFaultNullWriteResume
solvaneFaultNullWrite:
    xorl %eax, %eax
solvaneFaultNullWriteAt:
    movl $1, (%rax)
solvaneFaultNullWriteResume:
    ret

    .globl solvaneFaultIllegalInstruction
    .globl solvaneFaultIllegalInstructionAt
    .globl solvaneFaultIllegalInstructionResume
solvaneFaultIllegalInstruction:
solvaneFaultIllegalInstructionAt:
    ud2
solvaneFaultIllegalInstructionResume:
    ret

    .globl solvaneFaultDivideByZero
    .globl solvaneFaultDivideByZeroAt
    .globl solvaneFaultDivideByZeroResume
solvaneFaultDivideByZero:
    xorl %ecx, %ecx
    movl $1, %eax
    xorl %edx, %edx
solvaneFaultDivideByZeroAt:
    divl %ecx
solvaneFaultDivideByZeroResume:
    ret
)");

namespace {

// Marks exceptions the tests raise themselves, so only those are continued.
constexpr ULONG_PTR s_raisedByTest = 0x5A5A0001;

// A fault in code outside every module ("ud2; ret" in memory of its own), set up by a test.
const unsigned char* s_pLooseFault = nullptr;

// Decides by the instruction address first and by the marker second. Whatever matches neither goes
// on to the next handler, so an exception the tests did not plan for is not hidden.
LONG CALLBACK skipTestFaults(EXCEPTION_POINTERS* pInfo)
{
    const struct
    {
        const char* pAt;
        const char* pResume;
    } sites[] = {
        {solvaneFaultNullWriteAt, solvaneFaultNullWriteResume},
        {solvaneFaultIllegalInstructionAt, solvaneFaultIllegalInstructionResume},
        {solvaneFaultDivideByZeroAt, solvaneFaultDivideByZeroResume},
    };
    CONTEXT& context = *pInfo->ContextRecord;
    for (const auto& site : sites) {
        if (context.Rip == reinterpret_cast<DWORD64>(site.pAt)) {
            context.Rip = reinterpret_cast<DWORD64>(site.pResume);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    // The loose code has no labels, so the resume address is computed: ud2 is the two bytes 0F 0B,
    // and adding 2 lands on the ret that follows.
    if (s_pLooseFault != nullptr && context.Rip == reinterpret_cast<DWORD64>(s_pLooseFault)) {
        context.Rip += 2;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // For a raised exception the context lies within the raising call, not at a known address, so
    // it is recognised by its single parameter. Continuing without touching Rip lets
    // RaiseException return to its caller.
    const EXCEPTION_RECORD& record = *pInfo->ExceptionRecord;
    if (record.NumberParameters == 1 && record.ExceptionInformation[0] == s_raisedByTest)
        return EXCEPTION_CONTINUE_EXECUTION;
    // A C++ throw takes this way too and so still reaches its catch block.
    return EXCEPTION_CONTINUE_SEARCH;
}

// Flags of 0 make the exception continuable, and the marker is its one parameter. The call returns
// only when a handler continues it, so skipTestFaults must be installed first.
void raiseContinuable(DWORD code)
{
    ULONG_PTR marker = s_raisedByTest;
    RaiseException(code, 0, 1, &marker);
}

// A vectored handler receives no user argument, so the log under test is reached through this
// pointer. It is set before the forwarding handler is added and cleared after that handler is
// removed.
SehLog* s_pTestLog = nullptr;

LONG CALLBACK forwardToTestLog(EXCEPTION_POINTERS* pInfo)
{
    return s_pTestLog != nullptr ? s_pTestLog->onException(pInfo) : EXCEPTION_CONTINUE_SEARCH;
}

// Reads in text mode, so line ends arrive as a plain newline. A file that cannot be opened gives
// an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A final newline adds no extra element, but an empty line in the text is kept: "a\n\n" gives "a"
// and "". The check for whole entries relies on that empty line as an entry's end.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// True when every character of `text` is one of `digits` and there is at least one.
bool allOf(std::string_view text, std::string_view digits)
{
    return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

// A frame's line: "0x" and 16 upper-case hex digits, module, symbol, each followed by a semicolon.
bool isFrameLine(std::string_view line)
{
    // 18 is the prefix of 2 plus 16 digits. The length is tested first, so the later substr calls
    // stay within the line.
    if (line.size() < 18 || line.substr(0, 2) != "0x" || !allOf(line.substr(2, 16), "0123456789ABCDEF"))
        return false;
    std::string_view rest = line.substr(18);
    // Each round takes one semicolon and the field after it. With ";m;s;" left, the first round
    // leaves ";s;", the second leaves ";", and the third must find nothing behind its semicolon.
    for (int field = 0; field < 3; ++field) {
        if (rest.empty() || rest.front() != ';')
            return false;
        rest.remove_prefix(1);
        if (field == 2)
            return rest.empty();
        // Finding the next semicolon at 0 means an empty field, which is refused: a missing module
        // or symbol has to be spelled out.
        const std::size_t end = rest.find(';');
        if (end == 0 || end == std::string_view::npos)
            return false;
        rest.remove_prefix(end);
    }
    return false;
}

// An entry's first line: "SEH Exception!", a tab and the code in lower-case hex.
bool isHeaderLine(std::string_view line)
{
    constexpr std::string_view head = "SEH Exception!\t";
    // A line shorter than the head fails the comparison, so the second substr is not reached with
    // a start beyond the end.
    return line.substr(0, head.size()) == head && allOf(line.substr(head.size()), "0123456789abcdef");
}

// One frame per line: address, module, symbol, each followed by a semicolon.
void expectFrameLines(const std::string& dump)
{
    // The assertion leaves this helper before back() is called on an empty string; the calling
    // test itself goes on.
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.back(), '\n');
    for (const std::string& line : splitLines(dump))
        EXPECT_TRUE(isFrameLine(line)) << "frame line: " << line;
}

std::string hex16(const void* p)
{
    std::string text;
    Synth::LogFormat::appendPointer(text, p);
    return text;
}

// A log of its own behind a test handler that skips the faults, installed in that order, as
// start-up installs the log behind the handlers already there.
class SehLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pTestLog = &_log;
        // The 0 appends a handler to the end of the list, so the log's forwarder runs before
        // skipTestFaults. In the other order the fault would be continued before the log had seen
        // it.
        _hLog = AddVectoredExceptionHandler(0, forwardToTestLog);
        _hSkip = AddVectoredExceptionHandler(0, skipTestFaults);
        ASSERT_NE(_hLog, nullptr);
        ASSERT_NE(_hSkip, nullptr);
    }

    void TearDown() override
    {
        RemoveVectoredExceptionHandler(_hSkip);
        RemoveVectoredExceptionHandler(_hLog);
        s_pTestLog = nullptr;
    }

    // Declared before the log because members are constructed in this order, and the log is built
    // on the stream.
    std::ostringstream _stream;
    SehLog _log{_stream};
    PVOID _hLog = nullptr;
    PVOID _hSkip = nullptr;
};

}  // namespace

TEST_F(SehLogTest, AHardwareFaultIsLoggedOnceUntilAnotherCodeWritesTheWholeDumpAgain)
{
    solvaneFaultNullWrite();
    const std::string first = _stream.str();
    const std::string dump1 = _log.getDumpText();
    ASSERT_EQ(first.rfind("SEH Exception!\tc0000005\n", 0), 0u) << first;
    // An entry is the header, the dump text and one more newline, which leaves an empty line as
    // its end.
    EXPECT_EQ(first, "SEH Exception!\tc0000005\n" + dump1 + "\n");
    expectFrameLines(dump1);
    EXPECT_EQ(_log.getLastCode(), 0xC0000005u);

    solvaneFaultNullWrite();
    EXPECT_EQ(_stream.str(), first) << "the same code again is not logged";

    solvaneFaultIllegalInstruction();
    const std::string dump2 = _log.getDumpText();
    ASSERT_GT(dump2.size(), dump1.size());
    EXPECT_EQ(dump2.substr(0, dump1.size()), dump1) << "the dump text is kept and grows";
    expectFrameLines(dump2);
    EXPECT_EQ(_stream.str(), first + "SEH Exception!\tc000001d\n" + dump2 + "\n");

    solvaneFaultNullWrite();
    // 25 is the second entry's text besides its dump: 24 characters of header line (14 for "SEH
    // Exception!", a tab, 8 digits, a newline) and the closing newline. What remains is the third
    // entry, showing that a code is logged again once another came between.
    EXPECT_EQ(_stream.str().substr(first.size() + dump2.size() + 25).rfind("SEH Exception!\tc0000005\n", 0),
              0u);
}

TEST_F(SehLogTest, TheDumpShowsTheFaultingThread)
{
    // The fault happens on a thread of its own; the join makes sure that the entry is complete
    // before the stream is read.
    std::thread worker([] { solvaneFaultDivideByZero(); });
    worker.join();
    ASSERT_EQ(_stream.str().rfind("SEH Exception!\tc0000094\n", 0), 0u) << _stream.str();
    expectFrameLines(_log.getDumpText());
    // The walk leaves the handler's own frames and reaches the fault's instruction.
    EXPECT_NE(_log.getDumpText().find("0x" + hex16(solvaneFaultDivideByZeroAt) + ";"), std::string::npos)
        << _log.getDumpText();
}

TEST_F(SehLogTest, AFrameOutsideEveryModuleHasNeitherModuleNorSymbol)
{
    auto* pCode = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    ASSERT_NE(pCode, nullptr);
    const unsigned char code[] = {0x0F, 0x0B, 0xC3};  // ud2; ret
    std::memcpy(pCode + 16, code, sizeof(code));
    FlushInstructionCache(GetCurrentProcess(), pCode, 4096);
    // Must be set before the call, since the handler knows this fault by its address alone. It is
    // cleared before the memory is released, so a later fault at a reused address is not mistaken
    // for it.
    s_pLooseFault = pCode + 16;
    reinterpret_cast<void (*)()>(pCode + 16)();
    s_pLooseFault = nullptr;
    VirtualFree(pCode, 0, MEM_RELEASE);

    ASSERT_EQ(_stream.str().rfind("SEH Exception!\tc000001d\n", 0), 0u) << _stream.str();
    expectFrameLines(_log.getDumpText());
    EXPECT_NE(_log.getDumpText().find("0x" + hex16(pCode + 16) + ";<no module>;<no symbol>;\n"),
              std::string::npos)
        << _log.getDumpText();
}

TEST_F(SehLogTest, FloatingPointAndLanguageExceptionsAreNotLogged)
{
    for (DWORD code : {EXCEPTION_FLT_DIVIDE_BY_ZERO, EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_OVERFLOW,
                       0xE06D7363ul /* Microsoft C++ */, 0x20474343ul /* GCC C++ */, DBG_PRINTEXCEPTION_C})
        raiseContinuable(code);
    // A real throw as well as raised codes: it passes both handlers unclaimed and has to arrive at
    // the catch.
    try {
        throw std::runtime_error("thrown through the handler");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(_stream.str(), "");
    EXPECT_EQ(_log.getLastCode(), 0u);
    EXPECT_EQ(_log.getDumpText(), "");
}

TEST_F(SehLogTest, TheTenListedCodes)
{
    const DWORD listed[] = {0xC0000005, 0xC0000008, 0xC000001D, 0xC000008C, 0xC0000094,
                            0xC0000096, 0xC00000FD, 0x80000002, 1,          8};
    for (DWORD code : listed)
        EXPECT_TRUE(SehLog::isLoggedCode(code)) << std::hex << code;
    for (DWORD code : {0u, 2u, 0xC000008Eu, 0xC0000090u, 0xC0000091u, 0xC0000093u, 0x80000003u, 0x80000004u,
                       0xE06D7363u, 0x20474343u, 0xC0000006u})
        EXPECT_FALSE(SehLog::isLoggedCode(code)) << std::hex << code;

    // Codes raised by software count like faults; 8 is written without leading zeros.
    raiseContinuable(8);
    EXPECT_EQ(_stream.str().rfind("SEH Exception!\t8\n", 0), 0u) << _stream.str();
}

TEST_F(SehLogTest, AHostEntryLineAfterAFaultKeepsItsDecimalNumbers)
{
    solvaneFaultIllegalInstruction();
    const std::string before = _stream.str();
    // The lambda's exception must be caught inside the guard, as nothing here catches it. Cutting
    // off the text from before leaves just the host entry's line to compare.
    Synth::guardHostEntryT(
        _stream, 3, Synth::HostEntry::SetParameter, [] { throw std::runtime_error("bad value"); },
        std::int32_t{5}, 0.25f);
    const std::string line = _stream.str().substr(before.size());
    EXPECT_EQ(LogLineMatch::afterDateTime(line), "\t3\tException!\tbad value\tsetParameter:\t5\t0.25\n") << line;
}

TEST_F(SehLogTest, FaultsOnSeveralThreadsAtOnceAreLoggedOneAfterTheOther)
{
    // Each thread raises a code of its own, all at once, so every fault is one the log writes.
    const DWORD codes[] = {1, 0xC0000008, 0x80000002};
    // A starting gate: the threads spin until it opens, so their exceptions come as close together
    // as possible.
    std::atomic<bool> bGo{false};
    std::vector<std::thread> threads;
    // The code is captured by value because the loop variable changes; the flag may be captured by
    // reference because every thread is joined before it goes out of scope.
    for (DWORD code : codes)
        threads.emplace_back([code, &bGo] {
            while (!bGo.load())
                std::this_thread::yield();
            raiseContinuable(code);
        });
    bGo = true;
    for (std::thread& t : threads)
        t.join();

    // Whole entries only: a header, frame lines, an empty line; never a line of another entry
    // inside one.
    int headers = 0;
    // Outside an entry the next line must be a header; inside one, lines must be frames until an
    // empty line closes it. A header written into the middle of another entry would therefore fail
    // as a frame line.
    bool bInEntry = false;
    for (const std::string& line : splitLines(_stream.str())) {
        if (!bInEntry) {
            EXPECT_TRUE(isHeaderLine(line)) << line;
            ++headers;
            bInEntry = true;
        } else if (line.empty()) {
            bInEntry = false;
        } else {
            EXPECT_TRUE(isFrameLine(line)) << "frame line: " << line;
        }
    }
    EXPECT_FALSE(bInEntry) << "the last entry ends";
    EXPECT_EQ(headers, 3);
    expectFrameLines(_log.getDumpText());
}

TEST(SehLogProcessTest, TheInstalledHandlerLogsToTheProcessLogUntilRemoved)
{
    // The process id keeps test runs going on at the same time from sharing one file.
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() /
        ("solvane_seh_process_log_" + std::to_string(GetCurrentProcessId()) + ".txt");
    ASSERT_TRUE(Solvane::ProcessLog::openFile(logPath, true));
    PVOID hSkip = nullptr;

    EXPECT_FALSE(isSehLogHandlerInstalled());
    EXPECT_TRUE(installSehLogHandler());
    EXPECT_TRUE(installSehLogHandler()) << "a second install keeps the first";
    // Appended after the log's handler is in place, so that the log sees the fault first.
    hSkip = AddVectoredExceptionHandler(0, skipTestFaults);

    std::thread([] { solvaneFaultNullWrite(); }).join();
    // Read while the log file is still open, so the entry must have reached the file by the time
    // the thread has ended.
    const std::string logged = readFile(logPath);

    removeSehLogHandler();
    EXPECT_FALSE(isSehLogHandlerInstalled());
    // The skipping handler is still installed and carries the test past this fault; it is removed
    // only afterwards.
    solvaneFaultIllegalInstruction();  // no longer logged

    RemoveVectoredExceptionHandler(hSkip);
    Solvane::ProcessLog::closeFile();

    EXPECT_EQ(logged.rfind("SEH Exception!\tc0000005\n", 0), 0u) << logged;
    EXPECT_EQ(readFile(logPath), logged);
    // Still the first fault's code, not the illegal instruction's, so the removed handler did not
    // see the second one.
    EXPECT_EQ(SehLog::process().getLastCode(), 0xC0000005u);
    std::filesystem::remove(logPath);
}

namespace {

// The symbol handler of the process, for direct lookups.
class SymbolHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
        // With this option off, symbol names are left in their decorated form.
        SymSetOptions(SymGetOptions() & ~static_cast<DWORD>(SYMOPT_UNDNAME));
    }
    void TearDown() override { SymCleanup(GetCurrentProcess()); }
};

}  // namespace

TEST_F(SymbolHandlerTest, CodeOfThisProgramNamesItsModuleWithoutFolder)
{
    StackFrameRecord record;
    auto address = reinterpret_cast<std::uint64_t>(solvaneFaultDivideByZeroAt);
    EXPECT_TRUE(resolveStackSymbol(GetCurrentProcess(), address, record));
    EXPECT_STREQ(record.module, "win_tests.exe");
    EXPECT_NE(record.symbol[0], '\0');
    // A symbol that starts before the address says how far.
    std::string symbol = record.symbol;
    // Both exceptions are allowed for: no symbol may be found, or one may start exactly at the
    // address. Counted from the start of the division routine, the three instructions before the
    // fault take 2 + 5 + 2 bytes, which would give the ending " + 9 bytes".
    if (symbol != "<no symbol>" && record.displacement != 0) {
        const std::string tail = " + " + std::to_string(record.displacement) + " bytes";
        EXPECT_TRUE(symbol.size() > tail.size() && symbol.ends_with(tail)) << symbol;
    }
}

TEST(StackDumpTest, TheDumpReportsBeginFramesAndEndInOrder)
{
    struct RecordingSink final : StackDumpSink
    {
        std::vector<std::string> calls;
        void begin() override { calls.push_back("begin"); }
        void frame(std::uint64_t address, const char* module, const char* symbol) override
        {
            // A null name is recorded as the word "null", since building a string from a null
            // pointer is undefined.
            calls.push_back(std::string("frame ") + (module ? module : "null") + " " +
                            (symbol ? symbol : "null"));
        }
        void end() override { calls.push_back("end"); }
    } sink;
    dumpCurrentThreadStack(sink);
    // The least a dump may report is begin, one frame and end.
    ASSERT_GE(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls.front(), "begin");
    EXPECT_EQ(sink.calls.back(), "end");
    bool bThisProgram = false;
    // Runs over the calls between the first and the last, all of which must be frames.
    for (std::size_t i = 1; i + 1 < sink.calls.size(); ++i) {
        EXPECT_EQ(sink.calls[i].rfind("frame ", 0), 0u);
        bThisProgram |= sink.calls[i].rfind("frame win_tests.exe ", 0) == 0;
    }
    EXPECT_TRUE(bThisProgram) << "the walk reaches the caller's own module";
}

TEST(StackDumpTest, AnAccessViolationInAGuardedLookupIsCaught)
{
    int calls = 0;
    // The lambdas capture nothing, so they can be passed as plain function pointers, and the
    // counter travels through the void pointer instead.
    EXPECT_FALSE(Synth::StackDumpDetail::runCatchingAccessViolation(
        [](void* p) {
            ++*static_cast<int*>(p);
            solvaneFaultNullWrite();  // no handler skips it here: only the guard can catch it
            ++*static_cast<int*>(p);
        },
        &calls));
    // The increment before the fault counts and the one after it is never reached, so the guard
    // leaves the callback rather than resuming it.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(
        Synth::StackDumpDetail::runCatchingAccessViolation([](void* p) { ++*static_cast<int*>(p); }, &calls));
    // A callback without a fault runs to its end and answers true, also after an earlier one was
    // caught.
    EXPECT_EQ(calls, 2);
}
