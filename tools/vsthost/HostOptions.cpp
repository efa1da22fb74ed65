/*
 * Turns the words of a vsthost command line into one HostOptions and holds the usage text that
 * describes them. The first word picks the command or asks for help; the rest are read from left
 * to right as options, their values and the plug-in's path, which may stand anywhere among them.
 * Whatever is wrong ends in usageError, whose exception leaves the parser, so a caller never
 * receives half-read options. Checks that weigh one option against another wait until the last
 * word is read. No file is opened here: paths are only stored.
 */
#include "vsthost/HostOptions.h"

#include "vsthost/HostError.h"

#include <charconv>
#include <cmath>

namespace VstHost {

namespace {

// Throws in every case, so the code after a failed check may rely on the condition: parseNumber
// goes on to return its value, and value() to read the next word.
[[noreturn]] void usageError(const std::string& message)
{
    throw HostError(ExitCode::usage, message + " (vsthost --help shows the usage)");
}

// Reads the whole of text as a T between lowest and highest, both included. std::from_chars
// ignores the locale and takes neither leading blanks nor a plus sign; for an unsigned T it
// refuses a minus sign too, so "-1" as a seed is an error and does not wrap round.
template <typename T> T parseNumber(const std::string& option, const std::string& text, T lowest, T highest)
{
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached as well: for "48k" from_chars succeeds with 48 but stops at the "k",
    // and the text is refused. A number too large for T fails through ec.
    bool bOk = ec == std::errc() && end == text.data() + text.size() && !text.empty();
    // from_chars accepts "nan" for floating-point types, and a NaN would slip through the range
    // test below, since both of its comparisons are false.
    if constexpr (std::is_floating_point_v<T>)
        bOk = bOk && std::isfinite(value);
    if (!bOk || value < lowest || value > highest)
        usageError(option + " needs a number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", not \"" + text + "\"");
    return value;
}

}  // namespace

// The numbers in the text are written by hand: the exit statuses repeat ExitCode, and 1024 repeats
// maxBlock in parseCommandLine. A change there needs one here.
const char* usageText()
{
    return "usage:\n"
           "  vsthost info [--params] [--programs] PLUGIN.dll\n"
           "  vsthost render PLUGIN.dll [options]\n"
           "  vsthost validate PLUGIN.dll [--full] [--seed N] [--log FILE]\n"
           "\n"
           "render options:\n"
           "  --rate HZ             sample rate, an integer (48000)\n"
           "  --block N|random      frames per call, fixed or a random size per call (512)\n"
           "  --max-block N         largest random block (1024)\n"
           "  --seed N              seed of the random block sizes (1)\n"
           "  --seconds S           length in seconds, up to 36000; or --frames N (default: the last\n"
           "                        event + 1 s)\n"
           "  --tempo BPM           tempo reported to the plug-in where no MIDI file tempo applies (120)\n"
           "  --notes LIST          notes \"time:key:velocity:duration[:channel],...\"; seconds, key 0..127 "
           "or C4\n"
           "  --midi FILE.mid       Standard MIDI File, type 0 or 1, with its tempo map\n"
           "  --program N           program to select before rendering\n"
           "  --param KEY=VALUE     set a parameter (index or name) to a normalised value and show the\n"
           "                        text the plug-in displays for it; repeatable\n"
           "  --chunk-in FILE       restore the plug-in's state from a chunk file before rendering\n"
           "  --chunk-out FILE      save the plug-in's state chunk after rendering\n"
           "  --out FILE.wav        write the audio as 32-bit float stereo WAV\n"
           "\n"
           "validate runs the checks of a strict plug-in validator, one line each, and closes with\n"
           "\"N passed, M failed\"; --full sweeps every rate, block size and oversampling factor and\n"
           "repeats longer. --log names the plug-in's log file (SolvaneFMLog.txt beside the DLL).\n"
           "\n"
           "exit status: 0 success, 1 the plug-in refused a request, 2 wrong command line,\n"
           "  10 no such DLL, 11 DLL cannot be loaded, 12 no VSTPluginMain or main entry,\n"
           "  13 the entry returned no effect, 14 the effect has the wrong magic,\n"
           "  15 the notes or an input file cannot be read or reach past 36000 s,\n"
           "  16 an output file cannot be written (or the WAV file would pass 4 GiB)\n";
}

// Expects the words without the program's own name: args[0] is the command.
HostOptions parseCommandLine(const std::vector<std::string>& args)
{
    HostOptions options;
    if (args.empty())
        usageError("no command given");
    // Help counts only as the first word and returns before the check for a DLL path. After a
    // command, as in "info --help", it is refused as an unknown option.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
        return options;
    if (args[0] == "info")
        options.command = HostOptions::Command::info;
    else if (args[0] == "render")
        options.command = HostOptions::Command::render;
    else if (args[0] == "validate")
        options.command = HostOptions::Command::validate;
    else
        usageError("unknown command \"" + args[0] + "\"");
    const bool bRender = options.command == HostOptions::Command::render;

    bool bMaxBlockGiven = false;
    std::int32_t maxBlock = 1024;
    for (size_t i = 1; i < args.size(); ++i) {
        // A reference to the option's own word, so messages still name the option after value()
        // has moved i on.
        const std::string& arg = args[i];
        // Steps i onto the option's value, so that the loop does not read it again as a word of
        // its own. Call it once per option: a second call would swallow the following word. A
        // value may begin with a dash.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                usageError(arg + " needs a value");
            return args[++i];
        };
        // Called before value(), so an option under the wrong command is reported as such even
        // when its value is missing.
        auto renderOnly = [&]() {
            if (!bRender)
                usageError(arg + " belongs to render");
        };
        auto validateOnly = [&]() {
            if (options.command != HostOptions::Command::validate)
                usageError(arg + " belongs to validate");
        };
        if (arg == "--params") {
            options.bListParams = true;
        } else if (arg == "--programs") {
            options.bListPrograms = true;
        } else if (arg == "--rate") {
            renderOnly();
            options.sampleRate = parseNumber<std::uint32_t>(arg, value(), 1000, 1000000);
        } else if (arg == "--block") {
            renderOnly();
            const std::string& v = value();
            if (v == "random")
                options.bRandomBlocks = true;
            else
                options.blockSize = parseNumber<std::int32_t>(arg, v, 1, 1 << 20);
        } else if (arg == "--max-block") {
            renderOnly();
            maxBlock = parseNumber<std::int32_t>(arg, value(), 1, 1 << 20);
            bMaxBlockGiven = true;
        } else if (arg == "--full") {
            validateOnly();
            options.bFullValidation = true;
        } else if (arg == "--log") {
            validateOnly();
            options.logPath = value();
        } else if (arg == "--seed") {
            if (options.command == HostOptions::Command::info)
                usageError(arg + " belongs to render and validate");
            options.seed = parseNumber<std::uint32_t>(arg, value(), 0, 0xFFFFFFFFu);
        } else if (arg == "--seconds") {
            renderOnly();
            options.seconds = parseNumber<double>(arg, value(), 0.0, s_maxRenderSeconds);
        } else if (arg == "--frames") {
            renderOnly();
            // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
            options.frames = parseNumber<std::int64_t>(arg, value(), 0, std::int64_t(1) << 40);
        } else if (arg == "--tempo") {
            renderOnly();
            options.tempo = parseNumber<double>(arg, value(), 1.0, 1000.0);
        } else if (arg == "--notes") {
            renderOnly();
            options.notes = value();
        } else if (arg == "--midi") {
            renderOnly();
            options.midiPath = value();
        } else if (arg == "--program") {
            renderOnly();
            options.program = parseNumber<std::int32_t>(arg, value(), 0, 1 << 30);
        } else if (arg == "--param") {
            renderOnly();
            const std::string& v = value();
            // Splits at the last "=", so a parameter's name may contain one: "A=B=0.5" sets "A=B"
            // to 0.5. An empty name is refused here, an empty value by parseNumber.
            size_t eq = v.rfind('=');
            if (eq == std::string::npos || eq == 0)
                usageError("--param needs KEY=VALUE, not \"" + v + "\"");
            options.params.push_back(
                {v.substr(0, eq), parseNumber<float>(arg, v.substr(eq + 1), 0.0f, 1.0f)});
        } else if (arg == "--chunk-in") {
            renderOnly();
            options.chunkInPath = value();
        } else if (arg == "--chunk-out") {
            renderOnly();
            options.chunkOutPath = value();
        } else if (arg == "--out") {
            renderOnly();
            options.outPath = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Tested after all known options. A lone "-" is too short for this branch and counts
            // as the plug-in's path.
            usageError("unknown option \"" + arg + "\"");
        } else if (options.dllPath.empty()) {
            options.dllPath = arg;
        } else {
            usageError("more than one plug-in given (\"" + options.dllPath + "\", \"" + arg + "\")");
        }
    }
    if (options.dllPath.empty())
        usageError("no plug-in DLL given");
    if (options.seconds && options.frames)
        usageError("give --seconds or --frames, not both");
    if (bMaxBlockGiven && !options.bRandomBlocks)
        usageError("--max-block goes with --block random");
    // For random blocks blockSize holds the largest size: "--block random --max-block 256" gives
    // 256, and without --max-block it is 1024. Setting it after the loop lets the two options come
    // in either order.
    if (options.bRandomBlocks)
        options.blockSize = maxBlock;
    return options;
}

}  // namespace VstHost
