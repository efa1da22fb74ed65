/*
 * Reads the argument list into a HostOptions or throws a HostError that carries the usage exit
 * code. parseCommandLine settles the command first, then looks for a help request, then walks the
 * arguments once, and last checks the combinations that cannot be judged until all arguments are
 * known. Each option first checks that it belongs to the command and only then takes its value, so
 * a misplaced option is reported as misplaced even when its value is missing too. Files named here
 * are not opened; their paths are only stored.
 */
#include "vsthost/options/HostOptions.h"

#include "vsthost/HostError.h"
#include "vsthost/options/OptionNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace VstHost {

namespace {

constexpr const char* s_usageHint = " (vsthost --help shows the usage)";

// Being noreturn, it lets callers such as commandNamed end with this call and no return value.
[[noreturn]] void usageError(const std::string& message)
{
    throw HostError(ExitCode::usage, message + s_usageHint);
}

// Adds the usage hint to the shared number reader. Callers name T outright, since plain literals
// as bounds would otherwise make it int.
template <typename T> T parseNumber(const std::string& option, const std::string& text, T lowest, T highest)
{
    return parseOptionNumber(option, text, lowest, highest, s_usageHint);
}

}  // namespace

// One static string, valid for the whole run; commandHelpText also falls back on it. The exit
// statuses are written out by hand, so a change to the ExitCode values needs one here.
const char* usageText()
{
    return "usage:\n"
           "  vsthost info PLUGIN.dll [--params] [--programs] [--param NAME]... [--chunk-in FILE]\n"
           "               [--program N|NAME]\n"
           "      the plug-in's identity, parameters (with parts, ranges and choices) and programs\n"
           "  vsthost render PLUGIN.dll [--notes LIST] [--midi FILE.mid] [--param KEY=VALUE]...\n"
           "                 [--chunk-in FILE] [--program N|NAME] [--out FILE.wav] [--patch-out FILE.svp] ...\n"
           "      plays notes or a MIDI file through the plug-in and reports what came out\n"
           "  vsthost bank BANK.svpb [--name NAME] [INPUT...] [--plugin PLUGIN.dll --program N|NAME...]\n"
           "      lists a bank, or makes or extends one from patch files, chunks, banks and programs\n"
           "  vsthost validate PLUGIN.dll [--full] [--seed N] [--log FILE] [--editor-cycles N]\n"
           "      the checks of a strict plug-in validator\n"
           "  vsthost edit PLUGIN.dll [--seconds S] [--notes LIST] [--param KEY=VALUE@S]... [--shot S:FILE.png]\n"
           "               [--input FILE] [--out FILE.wav] ...\n"
           "      opens the plug-in's editor in a window of its own while audio renders in real time\n"
           "\n"
           "vsthost COMMAND --help gives a command's options in full.\n"
           "\n"
           "exit status: 0 success, 1 the plug-in refused a request, 2 wrong command line,\n"
           "  10 no such DLL, 11 DLL cannot be loaded, 12 no VSTPluginMain or main entry,\n"
           "  13 the entry returned no effect, 14 the effect has the wrong magic,\n"
           "  15 the notes or an input file cannot be read or reach past 36000 s,\n"
           "  16 an output file cannot be written (or the WAV file would pass 4 GiB),\n"
           "  17 the bank was saved by someone else meanwhile: this save is refused\n";
}

// Splits at the first equals sign, so the value may hold more of them: "Mode=a=b" gives the key
// "Mode" and the text "a=b". An empty key or value is refused. On return either text or value has
// been filled, never both; the key is kept as typed, blanks included.
ParamSetting parseParamSetting(const std::string& option)
{
    const size_t eq = option.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == option.size())
        usageError("--param needs KEY=VALUE, not \"" + option + "\"");
    ParamSetting setting;
    setting.key = option.substr(0, eq);
    std::string value = option.substr(eq + 1);
    // Tested before the n form, so that "n0.25" inside double quotes stays a shown text. The
    // quotes are dropped.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        setting.text = value.substr(1, value.size() - 2);
        if (setting.text.empty())
            usageError("--param needs a value after \"" + setting.key + "=\"");
        return setting;
    }
    // "n0.25": the one form of a normalised value, so that a plain number is always one the
    // parameter shows.
    if (value.size() >= 2 && (value.front() == 'n' || value.front() == 'N')) {
        float number = 0.0f;
        const char* first = value.data() + 1;
        const char* last = value.data() + value.size();
        auto [end, ec] = std::from_chars(first, last, number);
        // The number has to use up the rest of the value; otherwise this is a text that merely
        // begins with n, such as "noise", and goes on to the end of the function.
        if (ec == std::errc() && end == last) {
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well. "n1.5" is an error here, not a shown text.
            if (!(number >= 0.0f && number <= 1.0f))
                usageError("--param " + setting.key + ": a normalised value lies from n0 to n1, not \"" + value +
                           "\"");
            setting.value = number;
            return setting;
        }
    }
    setting.text = value;
    return setting;
}

namespace {

HostOptions::Command commandNamed(const std::string& name)
{
    using Command = HostOptions::Command;
    const std::pair<const char*, Command> commands[] = {{"info", Command::info},
                                                        {"render", Command::render},
                                                        {"validate", Command::validate},
                                                        {"bank", Command::bank}};
    // The match is exact, so "Render" is unknown.
    for (const auto& [commandName, command] : commands)
        if (name == commandName)
            return command;
    usageError("unknown command \"" + name + "\"");
}

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

}  // namespace

// Options may stand before or after the plug-in's path. Order matters only where values collect,
// as with --param and the inputs of a bank; for most others a repeated option overwrites the
// earlier value.
HostOptions parseCommandLine(const std::vector<std::string>& args)
{
    using Command = HostOptions::Command;
    HostOptions options;
    if (args.empty())
        usageError("no command given");
    if (isHelp(args[0]) || args[0] == "help") {
        // "vsthost help render" is "vsthost render --help".
        if (args.size() > 1) {
            options.command = commandNamed(args[1]);
            options.bCommandHelp = true;
        }
        return options;
    }
    // Named before the search for help, so an unknown command is an error even with --help behind
    // it.
    options.command = commandNamed(args[0]);
    // Help wins over every other argument, right or wrong, as the user is asking what they are.
    for (size_t i = 1; i < args.size(); ++i)
        if (isHelp(args[i])) {
            options.bCommandHelp = true;
            return options;
        }
    const Command command = options.command;

    // Kept apart from blockSize because --max-block may come before or after --block random; the
    // two are joined after the loop. The flag is needed since the value alone cannot tell the
    // default from a typed 1024.
    bool bMaxBlockGiven = false;
    std::int32_t maxBlock = 1024;
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps i onto the value so that the loop does not read it as an argument of its own. The
        // next argument is taken whatever it looks like, even with a leading dash. arg still
        // refers to the option, so later messages name it.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                usageError(arg + " needs a value");
            return args[++i];
        };
        auto only = [&](std::initializer_list<Command> commands, const char* owners) {
            for (Command c : commands)
                if (c == command)
                    return;
            usageError(arg + " belongs to " + owners);
        };
        auto renderOnly = [&]() { only({Command::render}, "render"); };
        auto validateOnly = [&]() { only({Command::validate}, "validate"); };
        if (arg == "--params") {
            only({Command::info}, "info");
            options.bListParams = true;
        } else if (arg == "--programs") {
            only({Command::info}, "info");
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
        } else if (arg == "--editor-cycles") {
            validateOnly();
            options.editorCycles = parseNumber<int>(arg, value(), 2, 100000);
        } else if (arg == "--log") {
            validateOnly();
            options.logPath = value();
        } else if (arg == "--seed") {
            only({Command::render, Command::validate}, "render and validate");
            options.seed = parseNumber<std::uint32_t>(arg, value(), 0, 0xFFFFFFFFu);
        } else if (arg == "--seconds") {
            renderOnly();
            options.seconds = parseNumber<double>(arg, value(), 0.0, s_maxRenderSeconds);
        } else if (arg == "--frames") {
            renderOnly();
            // The cast makes this a 64-bit shift; shifting a 32-bit int by 40 would be undefined.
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
            only({Command::info, Command::render, Command::bank}, "info, render and bank");
            // A number, or else a program's name.
            const std::string program = value();
            // An all-digit text is parsed only for its range and the result dropped, as the text
            // itself is stored. "12 Strings" has other characters and counts as a name. A leading
            // dash is refused, which catches both "-1" and an option typed where the value should
            // be.
            if (!program.empty() && std::all_of(program.begin(), program.end(), [](char c) { return c >= '0' && c <= '9'; }))
                parseNumber<std::int32_t>(arg, program, 0, 1 << 30);
            else if (program.find_first_not_of(" \t") == std::string::npos || program.front() == '-')
                usageError("--program needs a number from 0 or a name, not \"" + program + "\"");
            // A bank collects programs in the same list as its files, so "a.svp --program 3 b.svp"
            // keeps that order. The other commands select a single program, hence the refusal of a
            // second.
            if (command == Command::bank) {
                options.bankInputs.push_back({std::string(), program});
            } else {
                if (options.program)
                    usageError("give one --program");
                options.program = program;
            }
        } else if (arg == "--param") {
            only({Command::info, Command::render}, "info and render");
            // For info the argument is just a parameter to describe. For render it is split at
            // once, so a malformed KEY=VALUE stops the run here.
            if (command == Command::info)
                options.describedParams.push_back(value());
            else
                options.params.push_back(parseParamSetting(value()));
        } else if (arg == "--chunk-in") {
            only({Command::info, Command::render}, "info and render");
            options.chunkInPath = value();
        } else if (arg == "--chunk-out") {
            renderOnly();
            options.chunkOutPath = value();
        } else if (arg == "--patch-out") {
            renderOnly();
            options.patchOutPath = value();
        } else if (arg == "--patch-name") {
            renderOnly();
            options.patchName = value();
        } else if (arg == "--out") {
            renderOnly();
            options.outPath = value();
        } else if (arg == "--name") {
            only({Command::bank}, "bank");
            options.bankName = value();
        } else if (arg == "--plugin") {
            only({Command::bank}, "bank");
            if (!options.dllPath.empty())
                usageError("more than one plug-in given (\"" + options.dllPath + "\", \"" + args[i + 1] +
                           "\")");
            options.dllPath = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option \"" + arg + "\"");
        } else if (command == Command::bank) {
            // With bank, a plain argument is never the plug-in, which comes from --plugin alone. A
            // file input carries no program, and that absence is what tells it from a --program
            // entry.
            if (options.bankPath.empty())
                options.bankPath = arg;
            else
                options.bankInputs.push_back({arg, std::nullopt});
        } else if (options.dllPath.empty()) {
            options.dllPath = arg;
        } else {
            usageError("more than one plug-in given (\"" + options.dllPath + "\", \"" + arg + "\")");
        }
    }
    if (command == Command::bank) {
        // Having no inputs is no error, as that is the request to list the bank.
        if (options.bankPath.empty())
            usageError("no bank file given");
        const bool bPrograms = std::any_of(options.bankInputs.begin(), options.bankInputs.end(),
                                           [](const BankInput& input) { return input.program.has_value(); });
        if (bPrograms && options.dllPath.empty())
            usageError("--program needs --plugin PLUGIN.dll to take the programs from");
        if (!bPrograms && !options.dllPath.empty())
            usageError("--plugin goes with --program");
        // Leaves before the checks below: a bank has no need of a DLL, and the options they
        // compare belong to render.
        return options;
    }
    if (options.dllPath.empty())
        usageError("no plug-in DLL given");
    if (options.seconds && options.frames)
        usageError("give --seconds or --frames, not both");
    if (bMaxBlockGiven && !options.bRandomBlocks)
        usageError("--max-block goes with --block random");
    // An empty patch name counts as not given.
    if (!options.patchName.empty() && options.patchOutPath.empty())
        usageError("--patch-name goes with --patch-out");
    // For random blocks, blockSize holds the largest size: "--max-block 256 --block random" gives
    // 256, and --block random alone gives 1024.
    if (options.bRandomBlocks)
        options.blockSize = maxBlock;
    return options;
}

}  // namespace VstHost
