#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VstHost {

// One --param: a key (an index, or a name with an optional part prefix such as "2:") and a value,
// either normalised ("n" and a number from 0 to 1: "n0.25") or a text the parameter shows, such as
// "14x" or a plain number ("0", "-6").
struct ParamSetting
{
    std::string key;
    std::optional<float> value;  // the normalised value, when the value is one
    std::string text;            // the text to find among the shown values otherwise
};

// One source of a bank entry, in the order given: a file (patch, chunk or bank) or a program of
// the plug-in.
struct BankInput
{
    std::string path;  // empty for a program
    std::optional<std::string> program;  // its number or its name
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
        validate,
        bank
    };
    Command command = Command::help;
    // `vsthost COMMAND --help`: the command's own help instead of a run.
    bool bCommandHelp = false;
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
    std::optional<std::string> program;  // its number or its name (see findProgram)
    std::vector<ParamSetting> params;
    // info --param NAME: the parameters whose range, step and choices are listed.
    std::vector<std::string> describedParams;
    std::string chunkInPath;
    std::string chunkOutPath;
    std::string patchOutPath;
    std::string patchName;  // the name --patch-out gives the patch; its own name when empty
    // bank: the bank file, the name a new bank takes, and its sources.
    std::string bankPath;
    std::string bankName;
    std::vector<BankInput> bankInputs;
    std::string outPath;
    bool bFullValidation = false;
    int editorCycles = 0;  // 0: as many as the validation profile makes
    std::string logPath;
};

// Throws HostError with ExitCode::usage and a message naming the faulty argument (an empty command
// line included).
HostOptions parseCommandLine(const std::vector<std::string>& args);

const char* usageText();
// The help of one command, for `vsthost COMMAND --help`.
const char* commandHelpText(HostOptions::Command command);

// A --param value: "n" and a number from 0 to 1 ("n0.25") is a normalised value; any other text
// (a plain number too), and a text in double quotes whatever it holds, is a value as the parameter
// shows it.
ParamSetting parseParamSetting(const std::string& option);

}  // namespace VstHost
