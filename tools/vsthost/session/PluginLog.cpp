/*
 * Finds out why a plug-in refused its settings, using the log file in the DLL's folder. mark()
 * remembers the log's length, and takeExceptions() returns only the reasons written after it.
 * configureWatched() puts this pair around HostSession::configure() and a vendor query, then turns
 * a refusal into a HostError that quotes the log where it can.
 */
#include "vsthost/session/PluginLog.h"

#include "plugin/VendorCalls.h"
#include "vsthost/HostError.h"
#include "vsthost/files/HostFiles.h"
#include "vsthost/session/HostSession.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace VstHost {

namespace {

// The plug-in that keeps the log, by its effect name.
constexpr const char* s_logKeeperName = "Solvane FM";

}  // namespace

std::string PluginLog::pathText() const
{
    // u8string() yields UTF-8 whatever the system's code page; its char8_t units are copied one by
    // one into plain chars.
    const std::u8string text = _path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PluginLog::besideDll(const std::string& dllPath)
{
    return pathFromUtf8(dllPath).parent_path() / "SolvaneFMLog.txt";
}

bool PluginLog::exists() const
{
    // With the error code given, a failed lookup counts as "not there" instead of throwing.
    std::error_code error;
    return std::filesystem::exists(_path, error);
}

std::string PluginLog::unreadableBecause() const
{
    namespace fs = std::filesystem;
    // The result completes a sentence about the log, and an empty one means it can be used.
    // Existence has to be tested first, because opening for appending would create a missing file.
    std::error_code error;
    const fs::file_status status = fs::status(_path, error);
    if (!fs::exists(status))
        return "is not there";
    if (!fs::is_regular_file(status))
        return "is no file";
    // A stale log the plug-in could not open again says nothing of this run: one marked read-only
    // (which Windows keeps from every writer), or one that cannot be opened for appending, which
    // changes nothing.
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return "is read-only: the plug-in cannot write it";
    if (!std::ifstream(_path, std::ios::binary).good())
        return "cannot be read";
    if (!std::ofstream(_path, std::ios::binary | std::ios::app).good())
        return "cannot be written (another program may hold it)";
    return {};
}

void PluginLog::mark()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(_path, error);
    // A log that is missing now is marked at 0, so one created later is read from its start.
    _mark = error ? 0 : size;
}

std::vector<std::string> PluginLog::takeExceptions()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(_path, error);
    if (error)
        return {};
    std::ifstream in(_path, std::ios::binary);
    // A log shorter than the mark was started anew and is read whole. With the mark at 500, a size
    // of 650 reads the last 150 bytes, while a size of 200 reads from 0.
    in.seekg(static_cast<std::streamoff>(size < _mark ? 0 : _mark));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Advanced by what was really read, not by the size asked before, so text appended in between
    // is not reported twice.
    _mark = size < _mark ? text.size() : _mark + text.size();

    static const std::string s_tag = "Exception!\t";
    std::vector<std::string> reasons;
    for (std::size_t at = text.find(s_tag); at != std::string::npos; at = text.find(s_tag, at)) {
        at += s_tag.size();
        // The reason ends at the next tab or line end, or with the text: "Exception!", a tab and
        // "bad rate" give "bad rate".
        const std::size_t end = text.find_first_of("\t\r\n", at);
        reasons.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return reasons;
}

std::string whereTheLogMaySayWhy(const std::string& dllPath)
{
    const PluginLog log(PluginLog::besideDll(dllPath));
    return log.exists() ? " (its log \"" + log.pathText() + "\" may say why)" : std::string();
}

void configureWatched(HostSession& session, const std::string& dllPath, double sampleRate,
                      std::int32_t maxBlockSize)
{
    PluginLog log(PluginLog::besideDll(dllPath));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", sampleRate);
    std::string unreadable = log.unreadableBecause();
    // Solvane FM makes its log as it starts, unless its folder refuses new files.
    if (!unreadable.empty() && !log.exists())
        unreadable += ": the plug-in could not make it (its folder may be read-only)";
    // Marked right before the change, so exceptions from earlier work are not blamed on this
    // sample rate.
    log.mark();
    session.configure(sampleRate, maxBlockSize);
    const VstIntPtr answer = session.dispatch(effVendorSpecific, VendorCalls::s_rateServed);
    const std::vector<std::string> reasons =
        unreadable.empty() ? log.takeExceptions() : std::vector<std::string>();
    // A plain "served" settles it, whatever the log holds. Otherwise a logged reason comes first,
    // then the plug-in's own refusal, and last the case where it gave neither answer.
    if (answer == VendorCalls::s_served)
        return;
    const std::string refused = std::string("the plug-in refused the sample rate ") + rate +
                                " Hz with blocks of " + std::to_string(maxBlockSize) + " frames";
    if (!reasons.empty())
        throw HostError(ExitCode::failure, refused + ": \"" + reasons.front() + "\" (its log)");
    if (answer == VendorCalls::s_notServed)
        throw HostError(ExitCode::failure, refused + " (it said so; its log \"" + log.pathText() + "\" " +
                                               (unreadable.empty() ? "gives no reason" : unreadable) + ")");
    // Solvane FM opens its log as it starts; a plug-in that keeps none has nothing to miss.
    if (session.getText(effGetEffectName) == s_logKeeperName && !unreadable.empty())
        throw HostError(ExitCode::failure,
                        std::string("cannot tell whether the plug-in serves the sample rate ") + rate +
                            " Hz: it says so only in its log \"" + log.pathText() + "\", which " +
                            unreadable + "; give the plug-in a log it may write");
}

}  // namespace VstHost
