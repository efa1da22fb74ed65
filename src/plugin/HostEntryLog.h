#pragma once

// The log line a host entry writes when it catches an exception, and the guard that wraps every
// host entry. No exception may reach the host: the guard catches everything, logs one line with
// the call's arguments and lets the entry return normally.

#include "plugin/LogFormat.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <type_traits>

namespace Synth {

enum class HostEntry
{
    Dispatcher,
    SetParameter,
    GetParameter,
    ProcessReplacing
};

inline const char* hostEntryName(HostEntry entry)
{
    switch (entry) {
    case HostEntry::Dispatcher:
        return "dispatcher";
    case HostEntry::SetParameter:
        return "setParameter";
    case HostEntry::GetParameter:
        return "getParameter";
    case HostEntry::ProcessReplacing:
        return "processReplacing";
    }
    return "?";
}

namespace HostEntryLog {

template <typename ArgT> inline void appendArg(std::string& text, const ArgT& arg)
{
    if constexpr (std::is_pointer_v<ArgT>)
        LogFormat::appendPointer(text, static_cast<const void*>(arg));
    else if constexpr (std::is_floating_point_v<ArgT>)
        LogFormat::appendFloat(text, static_cast<float>(arg));
    else
        LogFormat::appendDecimal(text, arg);
}

// The whole line: date and time, tab, instance number, tab, the exception part, the arguments
// separated by tabs, newline. pWhat is the message of a standard exception, or null for any other
// exception.
template <typename... ArgsT>
std::string formatLine(const std::string& dateTime, std::int32_t instance, HostEntry entry, const char* pWhat,
                       const ArgsT&... args)
{
    std::string line = dateTime;
    line += '\t';
    LogFormat::appendDecimal(line, instance);
    line += '\t';
    if (pWhat != nullptr) {
        line += "Exception!\t";
        line += pWhat;
        line += '\t';
    } else {
        line += "SEH Exception!\t";
    }
    line += hostEntryName(entry);
    line += ":\t";
    bool bFirst = true;
    auto appendNext = [&](const auto& arg) {
        if (!bFirst)
            line += '\t';
        bFirst = false;
        appendArg(line, arg);
    };
    (appendNext(args), ...);
    line += '\n';
    return line;
}

// Writes the line with the current local time and flushes. Never throws: a log that cannot be
// written must not turn a caught exception into an escaping one.
template <typename... ArgsT>
void writeLine(std::ostream& log, std::int32_t instance, HostEntry entry, const char* pWhat,
               const ArgsT&... args) noexcept
{
    try {
        std::string line = formatLine(LogFormat::localDateTime(), instance, entry, pWhat, args...);
        log.write(line.data(), static_cast<std::streamsize>(line.size()));
        log.flush();
    } catch (...) {
    }
}

}  // namespace HostEntryLog

// Runs one host entry: the entry's body fn, and when it throws, the log line with the call's
// arguments. An entry that answers a value (dispatcher, getParameter) then answers 0. Pass the
// call's arguments in the entry's own order and types (pointers log as pointers, floats as floats):
//   return guardHostEntryT(std::cout, instance, HostEntry::GetParameter, [&] { ... }, index);
//
// Only C++ exceptions reach the catch clauses. With this compiler a hardware fault (access
// violation, illegal instruction) is not a C++ exception and passes the guard untouched: the
// vectored handler logs those. So "SEH Exception!" reports a thrown object that is not a standard
// exception.
template <typename FnT, typename... ArgsT>
auto guardHostEntryT(std::ostream& log, std::int32_t instance, HostEntry entry, FnT&& fn,
                     const ArgsT&... args) noexcept -> decltype(fn())
{
    using Result = decltype(fn());
    try {
        return fn();
    } catch (const std::exception& e) {
        const char* pWhat = e.what();
        HostEntryLog::writeLine(log, instance, entry, pWhat != nullptr ? pWhat : "", args...);
    } catch (...) {
        HostEntryLog::writeLine(log, instance, entry, nullptr, args...);
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

}  // namespace Synth
