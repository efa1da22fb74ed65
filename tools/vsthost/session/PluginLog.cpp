#include "vsthost/session/PluginLog.h"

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

std::string pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::filesystem::path PluginLog::besideDll(const std::string& dllPath)
{
    return pathFromUtf8(dllPath).parent_path() / "SolvaneFMLog.txt";
}

bool PluginLog::isReadable() const
{
    std::error_code error;
    // Opened for appending, which changes nothing, since a stale log the plug-in could not open
    // again says nothing of this run.
    return std::filesystem::is_regular_file(_path, error) && std::ifstream(_path, std::ios::binary).good() &&
           std::ofstream(_path, std::ios::binary | std::ios::app).good();
}

void PluginLog::mark()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(_path, error);
    _mark = error ? 0 : size;
}

std::vector<std::string> PluginLog::takeExceptions()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(_path, error);
    if (error)
        return {};
    std::ifstream in(_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size < _mark ? 0 : _mark));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    _mark = size < _mark ? text.size() : _mark + text.size();

    static const std::string s_tag = "Exception!\t";
    std::vector<std::string> reasons;
    for (std::size_t at = text.find(s_tag); at != std::string::npos; at = text.find(s_tag, at)) {
        at += s_tag.size();
        const std::size_t end = text.find_first_of("\t\r\n", at);
        reasons.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return reasons;
}

void configureWatched(HostSession& session, const std::string& dllPath, double sampleRate,
                      std::int32_t maxBlockSize)
{
    PluginLog log(PluginLog::besideDll(dllPath));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", sampleRate);
    // Solvane FM opens its log as it starts; a plug-in that keeps none has nothing to miss.
    if (session.getText(effGetEffectName) == s_logKeeperName && !log.isReadable())
        throw HostError(ExitCode::failure,
                        std::string("cannot tell whether the plug-in serves the sample rate ") + rate +
                            " Hz: it says so only in its log \"" + pathText(PluginLog::besideDll(dllPath)) +
                            "\", which is not there to read (its folder may be read-only; give the "
                            "plug-in a folder it may write to)");
    log.mark();
    session.configure(sampleRate, maxBlockSize);
    const std::vector<std::string> reasons = log.takeExceptions();
    if (reasons.empty())
        return;
    throw HostError(ExitCode::failure, std::string("the plug-in refused the sample rate ") + rate +
                                           " Hz with blocks of " + std::to_string(maxBlockSize) +
                                           " frames: \"" + reasons.front() + "\" (its log)");
}

}  // namespace VstHost
