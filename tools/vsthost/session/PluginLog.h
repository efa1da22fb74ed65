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

    // Whether the plug-in can have written the file and the host can read it: false when it is
    // missing after the plug-in opened (its folder may be read-only) or cannot be opened for
    // reading and writing.
    bool isReadable() const;

    // From now on: what was logged so far is past.
    void mark();
    // The reasons of the exceptions logged since the mark, in order; the mark moves to the end.
    // A file emptied since the mark (a new instance starts it anew) is read from its start.
    std::vector<std::string> takeExceptions();

private:
    std::filesystem::path _path;
    std::uintmax_t _mark = 0;
};

class HostSession;

// HostSession::configure, refused (HostError, failure) when the plug-in of `dllPath` logs an
// exception meanwhile: a rate it cannot serve leaves it silent, and the interface has no answer to
// say so. The message gives the plug-in's reason. When Solvane FM (the plug-in that keeps this log)
// has no log the host can read, a refusal could not be told from a silent render: the run fails
// before the rate is set, saying why.
void configureWatched(HostSession& session, const std::string& dllPath, double sampleRate,
                      std::int32_t maxBlockSize);

}  // namespace VstHost
