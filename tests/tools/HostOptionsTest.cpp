#include "vsthost/HostOptions.h"
#include "vsthost/HostError.h"

#include <gtest/gtest.h>

using namespace VstHost;

TEST(HostOptions, DemoSyntaxAndEveryRenderOption)
{
    HostOptions info = parseCommandLine({"info", "--params", "a.dll"});
    EXPECT_EQ(info.command, HostOptions::Command::info);
    EXPECT_TRUE(info.bListParams);
    EXPECT_EQ(info.dllPath, "a.dll");

    HostOptions render =
        parseCommandLine({"render",      "p.dll",  "--rate",      "96000",      "--block",   "random",
                          "--max-block", "300",    "--seed",      "9",          "--seconds", "2.5",
                          "--tempo",     "90",     "--notes",     "0:60:100:1", "--midi",    "m.mid",
                          "--program",   "3",      "--param",     "Gain=0.25",  "--param",   "1=1",
                          "--chunk-in",  "in.bin", "--chunk-out", "out.bin",    "--out",     "x.wav"});
    EXPECT_EQ(render.command, HostOptions::Command::render);
    EXPECT_EQ(render.dllPath, "p.dll");
    EXPECT_EQ(render.sampleRate, 96000u);
    EXPECT_TRUE(render.bRandomBlocks);
    EXPECT_EQ(render.blockSize, 300);
    EXPECT_EQ(render.seed, 9u);
    EXPECT_EQ(render.seconds, 2.5);
    EXPECT_EQ(render.tempo, 90.0);
    EXPECT_EQ(render.notes, "0:60:100:1");
    EXPECT_EQ(render.midiPath, "m.mid");
    EXPECT_EQ(render.program, 3);
    ASSERT_EQ(render.params.size(), 2u);
    EXPECT_EQ(render.params[0].key, "Gain");
    EXPECT_EQ(render.params[0].value, 0.25f);
    EXPECT_EQ(render.params[1].key, "1");
    EXPECT_EQ(render.chunkInPath, "in.bin");
    EXPECT_EQ(render.chunkOutPath, "out.bin");
    EXPECT_EQ(render.outPath, "x.wav");

    EXPECT_EQ(parseCommandLine({"--help"}).command, HostOptions::Command::help);
}

TEST(HostOptions, ValidateTakesItsProfileSeedAndLogOnly)
{
    HostOptions quick = parseCommandLine({"validate", "p.dll"});
    EXPECT_EQ(quick.command, HostOptions::Command::validate);
    EXPECT_FALSE(quick.bFullValidation);
    HostOptions full = parseCommandLine({"validate", "--full", "--seed", "7", "--log", "l.txt", "p.dll"});
    EXPECT_TRUE(full.bFullValidation);
    EXPECT_EQ(full.seed, 7u);
    EXPECT_EQ(full.logPath, "l.txt");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"validate"}, {"validate", "p.dll", "--rate", "48000"}, {"render", "p.dll", "--full"},
             {"info", "p.dll", "--log", "l.txt"}, {"info", "p.dll", "--seed", "3"}})
        EXPECT_THROW(parseCommandLine(bad), HostError) << bad[0];
}

TEST(HostOptions, MistakesAreUsageErrors)
{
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
        {"render", "a.dll", "--param", "Gain=1.5"},
        {"render", "a.dll", "--program", "-1"},
        {"render", "a.dll", "--loud"},
    };
    for (const auto& args : bad) {
        try {
            parseCommandLine(args);
            ADD_FAILURE() << (args.empty() ? "" : args.back()) << " was accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.getCode(), ExitCode::usage) << e.what();
        }
    }
}
