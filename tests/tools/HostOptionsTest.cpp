/*
 * Passes argument lists, without the program's own name, to parseCommandLine and compares the
 * HostOptions that come back field by field; the parameter syntax is also tried directly through
 * parseParamSetting. Lists that must be refused have to throw HostError. The tests share no state,
 * so they can run in any order. Paths such as a.dll are only compared as text.
 */
#include "vsthost/options/HostOptions.h"
#include "vsthost/HostError.h"

#include <gtest/gtest.h>

using namespace VstHost;

TEST(HostOptions, DemoSyntaxAndEveryRenderOption)
{
    // Here the option stands before the plug-in path, while the render list below has its options
    // after it; both orders have to work.
    HostOptions info = parseCommandLine({"info", "--params", "a.dll"});
    EXPECT_EQ(info.command, HostOptions::Command::info);
    EXPECT_TRUE(info.bListParams);
    EXPECT_EQ(info.dllPath, "a.dll");

    HostOptions render =
        parseCommandLine({"render",      "p.dll",  "--rate",      "96000",      "--block",   "random",
                          "--max-block", "300",    "--seed",      "9",          "--seconds", "2.5",
                          "--tempo",     "90",     "--notes",     "0:60:100:1", "--midi",    "m.mid",
                          "--program",   "3",      "--param",     "Gain=n0.25", "--param",   "1=1",
                          "--chunk-in",  "in.bin", "--chunk-out", "out.bin",    "--out",     "x.wav"});
    EXPECT_EQ(render.command, HostOptions::Command::render);
    EXPECT_EQ(render.dllPath, "p.dll");
    EXPECT_EQ(render.sampleRate, 96000u);
    // "--block random" sets this flag instead of a size, and blockSize then holds the upper bound
    // from --max-block, here 300. Without random blocks --max-block is a usage error, as the list
    // of mistakes further down shows.
    EXPECT_TRUE(render.bRandomBlocks);
    EXPECT_EQ(render.blockSize, 300);
    EXPECT_EQ(render.seed, 9u);
    // Exact comparison is fine here: 2.5, 90 and 0.25 have exact binary forms, so parsing them
    // leaves no rounding error.
    EXPECT_EQ(render.seconds, 2.5);
    EXPECT_EQ(render.tempo, 90.0);
    EXPECT_EQ(render.notes, "0:60:100:1");
    EXPECT_EQ(render.midiPath, "m.mid");
    // The program stays text because it may be a name as well as a number.
    EXPECT_EQ(render.program, "3");
    // ASSERT rather than EXPECT, since the lines below index the vector and would read past its
    // end if an entry were missing.
    ASSERT_EQ(render.params.size(), 2u);
    EXPECT_EQ(render.params[0].key, "Gain");
    EXPECT_EQ(render.params[0].value, 0.25f);
    EXPECT_EQ(render.params[0].text, "");
    EXPECT_EQ(render.params[1].key, "1");
    EXPECT_EQ(render.chunkInPath, "in.bin");
    EXPECT_EQ(render.chunkOutPath, "out.bin");
    EXPECT_EQ(render.outPath, "x.wav");

    EXPECT_EQ(parseCommandLine({"--help"}).command, HostOptions::Command::help);
}

// Options belong to their commands: --seed is good for render and validate but refused for info,
// and --full is refused for render.
TEST(HostOptions, ValidateTakesItsProfileSeedLogAndEditorCyclesOnly)
{
    HostOptions quick = parseCommandLine({"validate", "p.dll"});
    EXPECT_EQ(quick.command, HostOptions::Command::validate);
    EXPECT_FALSE(quick.bFullValidation);
    EXPECT_EQ(quick.editorCycles, 0) << "the profile's own";
    HostOptions full = parseCommandLine(
        {"validate", "--full", "--seed", "7", "--log", "l.txt", "--editor-cycles", "20", "p.dll"});
    EXPECT_TRUE(full.bFullValidation);
    EXPECT_EQ(full.seed, 7u);
    EXPECT_EQ(full.logPath, "l.txt");
    EXPECT_EQ(full.editorCycles, 20);
    // The first list lacks the plug-in path and the others give an option to the wrong command,
    // except "--editor-cycles 1", where the option fits validate but the value is refused. Only
    // the exception type is checked here, not its exit code.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"validate"},
                                               {"validate", "p.dll", "--rate", "48000"},
                                               {"render", "p.dll", "--full"},
                                               {"info", "p.dll", "--log", "l.txt"},
                                               {"info", "p.dll", "--seed", "3"},
                                               {"validate", "p.dll", "--editor-cycles", "1"},
                                               {"render", "p.dll", "--editor-cycles", "20"}})
        EXPECT_THROW(parseCommandLine(bad), HostError) << bad[0];
}

TEST(HostOptions, MistakesAreUsageErrors)
{
    // Several entries are near misses: "44100.5" and "12x" begin with a good number but must not
    // be cut down to it, and "nan" is text that the standard number parsers accept, although
    // comparisons with it are false.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"play", "a.dll"},
        {"info"},
        {"info", "a.dll", "b.dll"},
        {"info", "--rate", "48000", "a.dll"},
        {"render", "a.dll", "--rate"},
        {"render", "a.dll", "--rate", "44100.5"},
        {"render", "a.dll", "--rate", "0"},
        {"render", "a.dll", "--block", "0"},
        {"render", "a.dll", "--block", "12x"},
        {"render", "a.dll", "--max-block", "10"},
        {"render", "a.dll", "--seconds", "1", "--frames", "10"},
        {"render", "a.dll", "--seconds", "nan"},
        {"render", "a.dll", "--param", "Gain"},
        {"render", "a.dll", "--param", "Gain="},
        {"render", "a.dll", "--param", "=0.5"},
        {"render", "a.dll", "--param", "Gain=\"\""},
        {"render", "a.dll", "--patch-name", "Bell"},
        {"render", "a.dll", "--name", "Bank"},
        {"info", "a.dll", "--patch-out", "p.svp"},
        {"info", "a.dll", "--program", "1", "--program", "2"},
        {"bank"},
        {"bank", "b.svpb", "--program", "1"},
        {"bank", "b.svpb", "--plugin", "a.dll"},
        {"bank", "b.svpb", "--params"},
        {"help", "play"},
        {"render", "a.dll", "--program", "-1"},
        {"render", "a.dll", "--program", " "},
        {"render", "a.dll", "--param", "Gain=n1.5"},
        {"render", "a.dll", "--param", "Gain=n-0.1"},
        {"render", "a.dll", "--loud"},
    };
    for (const auto& args : bad) {
        // Written out instead of EXPECT_THROW because the exit code inside the exception matters
        // too. ADD_FAILURE does not end the test, so the remaining lists are still tried.
        try {
            parseCommandLine(args);
            ADD_FAILURE() << (args.empty() ? "" : args.back()) << " was accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.getCode(), ExitCode::usage) << e.what();
        }
    }
}

TEST(HostOptions, EveryCommandHasItsHelpWhateverElseIsGiven)
{
    using Command = HostOptions::Command;
    // Help wins over errors: --rate is no option of validate and "x" is no rate, yet that list
    // gives validate's help instead of throwing.
    const std::pair<std::vector<std::string>, Command> cases[] = {
        {{"render", "--help"}, Command::render},
        {{"info", "a.dll", "-h"}, Command::info},
        {{"bank", "--loud", "--help"}, Command::bank},
        {{"validate", "--help", "--rate", "x"}, Command::validate},
        {{"help", "render"}, Command::render},
    };
    for (const auto& [args, command] : cases) {
        HostOptions options = parseCommandLine(args);
        EXPECT_TRUE(options.bCommandHelp) << args[0];
        EXPECT_EQ(options.command, command) << args[0];
        // Compares the characters, not the pointers, so a command that merely repeated the general
        // usage text would fail.
        EXPECT_STRNE(commandHelpText(command), usageText());
    }
    EXPECT_NE(std::string(commandHelpText(Command::render)).find("--patch-out FILE.svp"), std::string::npos);
}

// "n" and a number from 0 to 1 is normalised; any other text (a plain number among them), and any
// text in double quotes, is a value as the parameter shows it.
TEST(HostOptions, ParamValuesAreShownTextsOrExplicitlyNormalised)
{
    struct Case
    {
        const char* option;
        const char* key;
        // The marker lies outside 0 to 1, so it cannot be mistaken for a normalised value.
        float value;  // -1: a text
        const char* text;
    };
    // The key ends at the first "=", so "Mix=a=b" gives "Mix" and "a=b". "none" starts with n but
    // no number follows, so it stays text, whereas "n1.5" is refused as out of range. Quotes are
    // removed, and keep "n0.5" from being read as a number.
    const Case cases[] = {
        {"Gain=n0.25", "Gain", 0.25f, ""},
        {"Gain=N1", "Gain", 1.0f, ""},
        {"Gain=n0", "Gain", 0.0f, ""},
        {"Gain=0.25", "Gain", -1, "0.25"},
        {"Part Pan=0", "Part Pan", -1, "0"},
        {"1:Part Channel=1", "1:Part Channel", -1, "1"},
        {"Gain=1.5", "Gain", -1, "1.5"},
        {"Op2 Freq Coarse=14x", "Op2 Freq Coarse", -1, "14x"},
        {"2:Part Algorithm=3-2", "2:Part Algorithm", -1, "3-2"},
        {"Level=\"n0.5\"", "Level", -1, "n0.5"},
        {"FX Chorus Mix D:W=-3 dB", "FX Chorus Mix D:W", -1, "-3 dB"},
        {"Mix=a=b", "Mix", -1, "a=b"},
        {"Filter=none", "Filter", -1, "none"},
    };
    for (const Case& c : cases) {
        const ParamSetting setting = parseParamSetting(c.option);
        EXPECT_EQ(setting.key, c.key) << c.option;
        // An empty optional becomes -1 here, so one comparison covers both kinds of case.
        EXPECT_EQ(setting.value.value_or(-1.0f), c.value) << c.option;
        EXPECT_EQ(setting.text, c.text) << c.option;
    }
}

TEST(HostOptions, InfoTakesASoundAndParametersToDescribe)
{
    // For info, --param names a parameter to describe and has no "=", so it lands in
    // describedParams; render refuses the same form.
    HostOptions info =
        parseCommandLine({"info", "a.dll", "--param", "2:Level", "--chunk-in", "c.chunk", "--program", "4"});
    EXPECT_EQ(info.describedParams, std::vector<std::string>{"2:Level"});
    EXPECT_EQ(info.chunkInPath, "c.chunk");
    EXPECT_EQ(info.program, "4");
    EXPECT_EQ(parseCommandLine({"info", "a.dll", "--program", "Glass Bell"}).program, "Glass Bell");
}

TEST(HostOptions, BankTakesItsInputsInOrder)
{
    // The first path is the bank itself. Files and --program entries then share one list in the
    // order given, so program 3 sits between the two files, while --name and --plugin take no
    // place in it. --program and --plugin appear together because either one alone is refused.
    HostOptions bank = parseCommandLine(
        {"bank", "b.svpb", "p.svp", "--program", "3", "--name", "Mine", "c.chunk", "--plugin", "x.dll"});
    EXPECT_EQ(bank.command, HostOptions::Command::bank);
    EXPECT_EQ(bank.bankPath, "b.svpb");
    EXPECT_EQ(bank.bankName, "Mine");
    EXPECT_EQ(bank.dllPath, "x.dll");
    ASSERT_EQ(bank.bankInputs.size(), 3u);
    EXPECT_EQ(bank.bankInputs[0].path, "p.svp");
    EXPECT_EQ(bank.bankInputs[1].program, "3");
    EXPECT_EQ(bank.bankInputs[2].path, "c.chunk");
    // A bank path with no inputs is accepted, unlike "bank" with no path at all.
    EXPECT_TRUE(parseCommandLine({"bank", "b.svpb"}).bankInputs.empty());
}
