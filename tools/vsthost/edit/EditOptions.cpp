/*
 * Turns the arguments of the edit command into an EditOptions and holds its usage text. One pass
 * from left to right fills the fields, with each number held to its range as it is read; checks
 * that need the whole line, a plug-in being named and the shots falling within the run, wait until
 * the pass ends. The first error throws and ends the parse, so the caller gets complete options or
 * none. An empty dllPath in the result is the sign for help, on which runEdit prints the usage
 * text instead of starting a run.
 */
#include "vsthost/edit/EditOptions.h"

#include "vsthost/HostError.h"
#include "vsthost/options/HostOptions.h"
#include "vsthost/options/OptionNumber.h"

namespace VstHost {

namespace {

// Begins with a space because usageError joins it directly to the end of the message.
constexpr const char* s_usageHint = " (vsthost edit --help shows the usage)";

// Callers rely on this not returning: value() has no result to give after it, and the --param and
// --shot branches go on to use positions that it has ruled out as npos.
[[noreturn]] void usageError(const std::string& message)
{
    throw HostError(ExitCode::usage, message + s_usageHint);
}

// T is named at each call, so bounds such as 8000 and 384000 convert to std::uint32_t instead of
// deciding the type themselves.
template <typename T> T parseNumber(const std::string& option, const std::string& text, T lowest, T highest)
{
    return parseOptionNumber(option, text, lowest, highest, s_usageHint);
}

}  // namespace

const char* editUsageText()
{
    // The defaults in parentheses are plain text, so a changed default has to be changed here as
    // well.
    return "usage: vsthost edit PLUGIN.dll [options]\n"
           "\n"
           "Opens the plug-in's editor in a window of its own as a DAW does, while an audio thread renders\n"
           "in real time, and prints what the editor asked of the host. It needs a display: under Wine\n"
           "an X server (DISPLAY), such as Xvfb on a machine without a screen.\n"
           "\n"
           "  --seconds S               how long the editor stays open (5)\n"
           "  --rate HZ, --block N      sample rate (48000) and frames per call (512)\n"
           "  --tempo BPM               tempo reported to the plug-in (120)\n"
           "  --notes LIST, --midi FILE the notes the audio thread plays, as for render\n"
           "  --out FILE.wav            write the audio as 32-bit float stereo WAV\n"
           "  --param KEY=VALUE[@S]     a third thread sets the parameter at S seconds (0); repeatable;\n"
           "                            KEY and VALUE as for render (\"Part Reverb Send=-6 dB@2\";\n"
           "                            n0.25 is a normalised value)\n"
           "  --shot S:FILE.png         a screenshot of the editor window at S seconds; repeatable\n"
           "  --input FILE              scripted mouse and key events, one a line:\n"
           "                            \"S down|move|up|click X Y\", \"S drag X1 Y1 X2 Y2 [LENGTH]\",\n"
           "                            \"S wheel X Y NOTCHES\", \"S key|keydown|keyup NAME\", each\n"
           "                            optionally with shift, ctrl, alt (and right or middle for a "
           "button)\n";
}

EditOptions parseEditCommandLine(const std::vector<std::string>& args)
{
    EditOptions options;
    if (args.empty() || args[0] != "edit")
        usageError("not an edit command");
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i onto the value, so the loop's own increment then reaches the next option. The
        // next argument is taken even if it starts with a dash: "--notes --midi" makes "--midi"
        // the note list.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                usageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--seconds")
            options.seconds = parseNumber<double>(arg, value(), 0.1, s_maxRenderSeconds);
        else if (arg == "--rate")
            options.sampleRate = parseNumber<std::uint32_t>(arg, value(), 8000, 384000);
        else if (arg == "--block")
            options.blockSize = parseNumber<std::int32_t>(arg, value(), 1, 8192);
        else if (arg == "--tempo")
            options.tempo = parseNumber<double>(arg, value(), 1.0, 999.0);
        else if (arg == "--notes")
            options.notes = value();
        else if (arg == "--midi")
            options.midiPath = value();
        else if (arg == "--out")
            options.outPath = value();
        else if (arg == "--input")
            options.inputPath = value();
        else if (arg == "--param") {
            const std::string& text = value();
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
                usageError("--param needs KEY=VALUE[@SECONDS], not \"" + text + "\"");
            // The search starts at the equals sign, so a key may contain "@" but a value can't. In
            // "Part Reverb Send=-6 dB@2" the equals sign is at 16 and the "@" at 22, giving the
            // setting "Part Reverb Send=-6 dB" and 2 seconds. Without an "@", substr takes the
            // whole text.
            const std::size_t atSign = text.find('@', eq);
            EditOptions::TimedParam p;
            p.setting = parseParamSetting(text.substr(0, atSign));
            p.seconds = atSign == std::string::npos
                            ? 0.0
                            : parseNumber<double>("--param " + p.setting.key + "@", text.substr(atSign + 1), 0.0,
                                                  s_maxRenderSeconds);
            options.params.push_back(p);
        } else if (arg == "--shot") {
            const std::string& text = value();
            // The first colon ends the time, so a path keeps its drive letter: "2:C:\a.png" gives
            // 2 and "C:\a.png".
            const std::size_t colon = text.find(':');
            if (colon == std::string::npos || colon + 1 == text.size())
                usageError("--shot needs SECONDS:FILE.png, not \"" + text + "\"");
            options.shots.push_back(
                {parseNumber<double>("--shot", text.substr(0, colon), 0.0, s_maxRenderSeconds),
                 text.substr(colon + 1)});
        } else if (arg == "--help" || arg == "-h") {
            // Clears a plug-in named earlier, which would otherwise start a run, and returns
            // before the check for a missing one.
            options.dllPath.clear();
            return options;
        } else if (!arg.empty() && arg[0] == '-')
            usageError("unknown option \"" + arg + "\"");
        else if (options.dllPath.empty())
            options.dllPath = arg;
        else
            usageError("a second plug-in \"" + arg + "\"");
    }
    if (options.dllPath.empty())
        usageError("edit needs a plug-in DLL");
    // Done after the loop because --seconds may follow --shot. A shot exactly at the end passes,
    // since the run takes due shots before it tests for its end.
    for (const EditOptions::Shot& shot : options.shots)
        if (shot.seconds > options.seconds)
            usageError("--shot at " + std::to_string(shot.seconds) + " s comes after the end (--seconds)");
    return options;
}

}  // namespace VstHost
