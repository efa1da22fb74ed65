#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VstHost {

struct ParamSetting
{
    std::string key;  // index or name
    float value;      // normalised 0..1
};

// The longest render the host runs, however its length is given: ten hours.
constexpr double s_maxRenderSeconds = 36000.0;

// What the command line asks for; see `usageText`.
struct HostOptions
{
    enum class Command
    {
        help,
        info,
        render,
        validate
    };
    Command command = Command::help;
    std::string dllPath;
    bool bListParams = false;
    bool bListPrograms = false;
    std::uint32_t sampleRate = 48000;
    std::int32_t blockSize = 512;  // the fixed size, or the largest random one
    bool bRandomBlocks = false;
    std::uint32_t seed = 1;
    std::optional<double> seconds;
    std::optional<std::int64_t> frames;
    double tempo = 120.0;
    std::string notes;
    std::string midiPath;
    std::optional<std::int32_t> program;
    std::vector<ParamSetting> params;
    std::string chunkInPath;
    std::string chunkOutPath;
    std::string outPath;
    bool bFullValidation = false;
    std::string logPath;
};

// Throws HostError with ExitCode::usage and a message naming the faulty argument (an empty command
// line included).
HostOptions parseCommandLine(const std::vector<std::string>& args);

const char* usageText();

}  // namespace VstHost
