#pragma once

#include "vsthost/options/HostOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VstHost {

// What `vsthost edit` is asked to do; see editUsageText.
struct EditOptions
{
    struct TimedParam
    {
        ParamSetting setting;  // key and value, read as render reads them
        double seconds;        // when the third thread sets it
    };
    struct Shot
    {
        double seconds;
        std::string path;
    };
    std::string dllPath;
    std::uint32_t sampleRate = 48000;
    std::int32_t blockSize = 512;
    double seconds = 5.0;
    double tempo = 120.0;
    std::string notes;
    std::string midiPath;
    std::vector<TimedParam> params;
    std::vector<Shot> shots;
    std::string inputPath;
    std::string outPath;
};

// args without the program name, starting with "edit". Throws HostError with ExitCode::usage.
EditOptions parseEditCommandLine(const std::vector<std::string>& args);

const char* editUsageText();

}  // namespace VstHost
