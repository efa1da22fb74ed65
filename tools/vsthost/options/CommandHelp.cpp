// The help of each command, for `vsthost COMMAND --help`: what the command does, every option it
// takes and an example, so that a user never needs the source to use it.
#include "vsthost/options/HostOptions.h"

namespace VstHost {

namespace {

// The adjacent literals join into one string at compile time, so each line has to carry its own
// newline. The options are those parseCommandLine admits for info; nothing ties the two together,
// so an option added there needs its line here by hand. --param is a bare name for this command
// and is kept whole in describedParams, whereas render splits it at the equals sign. A second
// --program is refused.
const char* const s_infoHelp =
    "usage: vsthost info PLUGIN.dll [--params] [--programs] [--param NAME]... [--chunk-in FILE]\n"
    "                    [--program N|NAME]\n"
    "\n"
    "Loads the plug-in and prints its name, vendor, unique ID, version, category, flags, inputs,\n"
    "outputs and the counts of its parameters and programs.\n"
    "\n"
    "  --params         every parameter: its number, name, part (for a name that several parts\n"
    "                   share: \"part 2\" is the second parameter of that name), shown value and\n"
    "                   label\n"
    "  --programs       every program's name\n"
    "  --param NAME     one parameter in full: its normalised value, what it shows, and its range,\n"
    "                   step and every choice, each with the normalised value that selects it;\n"
    "                   NAME as for render (a number, a name, \"2:NAME\" for part 2); repeatable\n"
    "  --chunk-in FILE  restore a chunk file (or a patch file) first, so the values it holds are\n"
    "                   listed\n"
    "  --program N|NAME select a program first, by number or name (as for render), so the values\n"
    "                   it holds are listed\n"
    "\n"
    "example: vsthost info \"Solvane FM.dll\" --param \"Part Algorithm\"\n";

// The defaults in brackets are copies typed by hand: the 1024 of --max-block, for one, is the
// start value of maxBlock in parseCommandLine and has to change with it. The parser also enforces
// pairings that the text only hints at: --seconds and --frames exclude each other, --max-block
// needs --block random, and --patch-name needs --patch-out. In the example, the escaped backslash
// before the newline prints as a backslash at the line's end, which a POSIX shell reads as a
// continuation, so both lines can be pasted as one command.
const char* const s_renderHelp =
    "usage: vsthost render PLUGIN.dll [options]\n"
    "\n"
    "Plays notes or a MIDI file through the plug-in as a DAW would and prints a report: the\n"
    "program chosen, each parameter set with what it shows, frames, blocks, events, peak and RMS\n"
    "per channel and the count of NaN, infinite and denormal samples. In this order: the chunk\n"
    "(--chunk-in), then the program (--program), then the parameters (--param).\n"
    "\n"
    "  --rate HZ             sample rate, an integer from 1000 (48000)\n"
    "  --block N|random      frames per call, fixed or a random size per call (512)\n"
    "  --max-block N         largest random block (1024)\n"
    "  --seed N              seed of the random block sizes (1)\n"
    "  --seconds S           length in seconds, up to 36000; or --frames N (default: the last\n"
    "                        event + 1 s)\n"
    "  --tempo BPM           tempo reported to the plug-in where no MIDI file tempo applies (120)\n"
    "  --notes LIST          notes \"time:key:velocity:duration[:channel],...\": times and durations in\n"
    "                        seconds, keys 0..127 or names (C4 is 60, C#4 61), velocities 1..127,\n"
    "                        channels 1..16 (1)\n"
    "  --midi FILE.mid       a Standard MIDI File, type 0 or 1, with its tempo map\n"
    "  --program N|NAME      the program to select, by number or by name (without regard to case\n"
    "                        and blanks); numbers follow the library's order, so a bank added beside\n"
    "                        the plug-in can move them (vsthost info --programs lists them)\n"
    "  --param KEY=VALUE     set a parameter; repeatable, applied in order. KEY is its number or its\n"
    "                        name (without regard to case and blanks); parts 2 to 4 carry part 1's\n"
    "                        names, so \"2:Part Algorithm\" is part 2's. VALUE is a value as the\n"
    "                        parameter shows it (\"14x\", \"3-2\", \"5.5 Hz\", \"-6 dB\"), found among\n"
    "                        the values it can show: a plain number is the number shown (\"0\" is a\n"
    "                        pan in the middle, \"1\" channel 1), with or without its unit. A time is\n"
    "                        typed in seconds or milliseconds (\"1.3\", \"1.3s\", \"800ms\") and takes\n"
    "                        the closest the parameter shows. n and a number from 0 to 1 (\"n0.25\")\n"
    "                        is a normalised value instead. The report says which reading was taken:\n"
    "                        \"(read as shown)\" or \"(read as normalised)\". A text in double quotes\n"
    "                        is always a shown value; vsthost info --param NAME lists them.\n"
    "  --chunk-in FILE       restore a chunk file (or a patch file) before rendering\n"
    "  --chunk-out FILE      save the plug-in's whole state as a chunk file after rendering\n"
    "  --patch-out FILE.svp  save the sound as a patch file (the chunk without the host's program\n"
    "                        number): put it beside the plug-in or in its patch folder to make it a\n"
    "                        program, or gather patches into a bank with vsthost bank\n"
    "  --patch-name NAME     the name --patch-out gives the patch (at most 43 characters); without\n"
    "                        it the patch is named after the file (\"Bell.svp\" makes \"Bell\")\n"
    "  --out FILE.wav        write the audio as 32-bit float stereo WAV\n"
    "\n"
    "example: vsthost render \"Solvane FM.dll\" --notes \"0:C4:100:1,0:E4:100:1\" \\\n"
    "           --param \"Part Algorithm=3-2\" --param \"Part Output Level=-6 dB\" --out chord.wav\n";

// "In the order given" covers files and programs together, because parseCommandLine appends both
// kinds to the one bankInputs list. The first bare argument is the bank itself and the later ones
// are inputs. --plugin and --program stand in one bracket because the parser refuses either
// without the other; a bank made from files alone needs no plug-in.
const char* const s_bankHelp =
    "usage: vsthost bank BANK.svpb [--name NAME] [INPUT...] [--plugin PLUGIN.dll --program N|NAME...]\n"
    "\n"
    "Without inputs: lists the bank's patches, one line each (its program order), with their parts\n"
    "and sizes.\n"
    "With inputs: makes the bank, or extends it when the file exists (its patches stay first), by\n"
    "the inputs' patches in the order given, and lists the result. Each INPUT is a patch file\n"
    "(.svp), a chunk file (--chunk-out) or another bank, whose patches are all taken; each\n"
    "--program takes a program of the plug-in given by --plugin. Each patch keeps its own name (the\n"
    "\"Patch=\" line of its text); a name the bank already holds gets \" 2\", \" 3\"... added. The\n"
    "bank is written whole or not at all.\n"
    "\n"
    "  --name NAME           the name of a new bank (default: the file's name without .svpb)\n"
    "  --plugin PLUGIN.dll   the plug-in whose programs --program takes\n"
    "  --program N|NAME      a program of the plug-in, by number or name (as for render);\n"
    "                        repeatable\n"
    "\n"
    "example: vsthost bank \"My Sounds.svpb\" bell.svp pad.chunk\n"
    "         then copy \"My Sounds.svpb\" beside the plug-in: its patches become programs.\n";

// The parser takes --editor-cycles from 2 to 100000, a range this text does not state. --seed is
// the one option here that another command, render, takes too, so a change to its parsing touches
// both help texts. The entry for --editor-cycles puts its description on the next line because the
// option is too long for the column the others share.
const char* const s_validateHelp =
    "usage: vsthost validate PLUGIN.dll [--full] [--seed N] [--log FILE] [--editor-cycles N]\n"
    "\n"
    "Runs the checks of a strict plug-in validator, one line each (\"ok\" or \"FAIL\" with what went\n"
    "wrong, \"skip\" with why for one that could not be made), and closes with \"N passed, M\n"
    "failed\" (and \", K not made\"); the exit status is 1 when a check fails.\n"
    "\n"
    "  --full       every sample rate (22.05 to 384 kHz), more block sizes and oversampling\n"
    "               factors, 100 open/close cycles, 200 editor rounds and longer renders\n"
    "               (many minutes); without it the quick profile takes about a minute\n"
    "  --seed N     varies the random values and block sizes (1)\n"
    "  --log FILE   the plug-in's log file, checked to be free of exceptions after a clean run\n"
    "               (default: SolvaneFMLog.txt beside the DLL)\n"
    "  --editor-cycles N\n"
    "               the editor's open and close rounds (10, with --full 200): a large editor\n"
    "               under Wine takes a second or two a round\n";

}  // namespace

// Works on the command that parseCommandLine stored, including the one named in "vsthost help
// render", which arrives here the same as "vsthost render --help". The result is never null and
// points to a string literal, so it stays valid for the whole run and must not be freed or written
// to.
const char* commandHelpText(HostOptions::Command command)
{
    // Without a default label, GCC and Clang can warn (-Wswitch) when an enumerator is added to
    // Command but has no case here. A default would silence that warning and let the new command
    // fall back on the general usage unnoticed.
    switch (command) {
    case HostOptions::Command::info:
        return s_infoHelp;
    case HostOptions::Command::render:
        return s_renderHelp;
    case HostOptions::Command::bank:
        return s_bankHelp;
    case HostOptions::Command::validate:
        return s_validateHelp;
    case HostOptions::Command::help:
        // This enumerator has no page of its own, so it leaves the switch for the general usage
        // below. That return also gives a result for a value outside the enumerators, so no path
        // runs off the end of the function.
        break;
    }
    return usageText();
}

}  // namespace VstHost
