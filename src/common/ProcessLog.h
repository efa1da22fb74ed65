#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace Solvane {

// The process's log: the lines the system writes about caught errors, hardware faults and its own
// start-up. It goes to standard error until the system opens a log file of its own (the plug-in
// opens one beside its module: a guest never takes over the host's streams), and nowhere while such
// a file cannot be opened or after it is closed.
//
// Any thread may write: each call writes its text under one lock and flushes, so text written in
// one call is never split by another thread's.
class ProcessLog
{
public:
    // Writes text (whole lines) and flushes. Never throws.
    static void write(std::string_view text) noexcept;

    // A stream over write(): each call that reaches its buffer is one write. Callers hand it a
    // whole line per call (as LogFormat's writers do).
    static std::ostream& stream();

    // Makes the file the log, emptied or appended to; answers whether it opened.
    static bool openFile(const std::filesystem::path& path, bool bEmpty);
    // Closes the log file; the log goes nowhere until a file is opened again.
    static void closeFile();
};

}  // namespace Solvane
