#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VstHost {

// The log file Solvane FM keeps beside its DLL, read from a mark on. Some refusals reach the host
// only there: a sample rate the plug-in cannot serve changes nothing the interface can answer, and
// its reason is a line "...\tException!\tREASON\tENTRY:\t...". A plug-in that keeps no such file
// has no lines to give.
class PluginLog
{
public:
    explicit PluginLog(std::filesystem::path path) : _path(std::move(path)) {}

    // "SolvaneFMLog.txt" in the folder of the DLL.
    static std::filesystem::path besideDll(const std::string& dllPath);

    // Why the file says nothing of this run, in words that follow its path: empty when the
    // plug-in can have written it and the host can read it; else that it is not there, is no
    // file, is read-only, or cannot be opened.
    std::string unreadableBecause() const;
    bool exists() const;
    const std::filesystem::path& getPath() const { return _path; }
    // The path in the user's letters.
    std::string pathText() const;

    // From now on: what was logged so far is past.
    void mark();
    // The reasons of the exceptions logged since the mark, in order; the mark moves to the end.
    // A file emptied since the mark (a new instance starts it anew) is read from its start.
    std::vector<std::string> takeExceptions();

private:
    std::filesystem::path _path;
    std::uintmax_t _mark = 0;
};

// What to say after a refusal the interface gives no reason for: " (its log \"PATH\" may say why)"
// when the plug-in of `dllPath` keeps a log beside it, else nothing.
std::string whereTheLogMaySayWhy(const std::string& dllPath);

class HostSession;

// HostSession::configure, refused (HostError, failure) when the plug-in of `dllPath` does not serve
// the rate: a rate it cannot serve leaves it silent, and the standard interface has no answer to
// say so. Solvane FM answers a call of its own (VendorCalls::s_rateServed); its log gives the
// reason, when it can be read. A plug-in that does not answer is heard through its log alone: when
// Solvane FM (the plug-in that keeps this log) has none the host can read, a refusal could not be
// told from a silent render, and the run fails saying why.
void configureWatched(HostSession& session, const std::string& dllPath, double sampleRate,
                      std::int32_t maxBlockSize);

}  // namespace VstHost
