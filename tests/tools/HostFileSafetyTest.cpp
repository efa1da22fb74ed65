// What the host does to the files around it when a run fails: every file that was there stays as
// it was, whether the run fails in the plug-in, on a full disk or on an input that is no file; and
// a failure the plug-in only logs fails the run.
#include "EntryHostRun.h"
#include "FileBytes.h"
#include "HostTestSupport.h"
#include "platform/vst/AudioEffectX.h"
#include "vsthost/HostError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#endif

using namespace VstHost;

namespace {

// What the plug-in gives as its chunk, and the log file it writes its refusals to.
std::string s_chunk = "chunk";
std::filesystem::path s_logPath;

// One parameter, its whole state as a chunk, and a log line for a rate below 8 kHz, as Solvane FM
// refuses one.
class ChunkSynth : public AudioEffectX
{
public:
    explicit ChunkSynth(AudioMasterCallback host) : AudioEffectX(host, 1, 1)
    {
        setNumInputs(0);
        isSynth();
        programsAreChunks(true);
    }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        std::fill(outputs[0], outputs[0] + frames, 0.25f);
        std::fill(outputs[1], outputs[1] + frames, 0.25f);
    }
    void setSampleRate(float rate) override
    {
        if (rate < 8000.0f && !s_logPath.empty())
            std::ofstream(s_logPath, std::ios::app)
                << "2026-12-17 06:00:00\t1\tException!\tsample rate not served: " << rate
                << "\tDispatcher:\t10\n";
    }
    void getParameterName(VstInt32, char* text) override { std::strcpy(text, "Level"); }
    VstInt32 getChunk(void** data, bool) override
    {
        *data = s_chunk.data();
        return static_cast<VstInt32>(s_chunk.size());
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        return std::string(static_cast<char*>(data), size).rfind("chunk", 0) == 0 ? 1 : 0;
    }
};

AEffect* chunkSynthEntry(AudioMasterCallback host)
{
    return (new ChunkSynth(host))->getAeffect();
}

// The same under the name of the plug-in that keeps the log.
class NamedAsLogKeeper : public ChunkSynth
{
public:
    using ChunkSynth::ChunkSynth;
    bool getEffectName(char* name) override
    {
        std::strcpy(name, "Solvane FM");
        return true;
    }
};

AEffect* logKeeperEntry(AudioMasterCallback host)
{
    return (new NamedAsLogKeeper(host))->getAeffect();
}

// A fresh folder of the test's own.
std::string freshFolder(const std::string& name)
{
    const std::string folder = testFolder() + name + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

void seedFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

EntryHostRun renderChunkSynth(std::vector<std::string> args)
{
    args.insert(args.begin(), {"render", "synth.dll"});
    return runHostOn(&chunkSynthEntry, args);
}

}  // namespace

TEST(HostFileSafety, AFailedRunLeavesEveryFileThatWasThereAsItWas)
{
    const std::string folder = freshFolder("failed_run");
    const std::string wav = folder + "old.wav", chunk = folder + "old.chunk", patch = folder + "old.svp";
    seedFile(wav, "an old render");
    seedFile(chunk, "chunk of an old sound");
    seedFile(patch, "an old patch");
    s_chunk = "chunk now";

    // The run fails after every output was opened.
    EntryHostRun r = renderChunkSynth({"--frames", "100", "--param", "No Such Param=1", "--out", wav,
                                       "--chunk-out", chunk, "--patch-out", patch});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure)) << r.err;
    EXPECT_NE(r.err.find("no parameter \"No Such Param\""), std::string::npos) << r.err;
    EXPECT_EQ(readFile(wav), "an old render");
    EXPECT_EQ(readFile(chunk), "chunk of an old sound");
    EXPECT_EQ(readFile(patch), "an old patch");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"old.wav", "old.chunk", "old.svp"}));

    // A run that succeeds replaces them, updating the chunk it read, and leaves nothing beside; the
    // new chunk file keeps who may read the old one.
    const auto privateFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(chunk, privateFile);
    r = renderChunkSynth({"--frames", "100", "--chunk-in", chunk, "--out", wav, "--chunk-out", chunk});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(wav).size(), 58u + 100 * 8);
    EXPECT_EQ(readFile(chunk), "chunk now");
#ifndef _WIN32  // where permissions are more than a read-only flag
    EXPECT_EQ(std::filesystem::status(chunk).permissions(), privateFile);
#endif
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"old.wav", "old.chunk", "old.svp"}));
}

#ifdef __linux__
// A disk with 16 KiB left, made by the process's own file size limit: a 20,000-byte chunk cannot be
// written over the 10,963-byte one it was read from.
TEST(HostFileSafety, AFullDiskKeepsTheChunkFileThatWasThere)
{
    const std::string folder = freshFolder("full_disk");
    const std::string chunk = folder + "sound.chunk";
    const std::string old = "chunk" + std::string(10'958, 'o');
    seedFile(chunk, old);
    s_chunk = "chunk" + std::string(19'995, 'n');

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 16384)
        GTEST_SKIP() << "the file size limit is below 16 KiB already";
    const rlimit full{16384, limit.rlim_max};
    // Past the limit a write fails with EFBIG rather than ending the process.
    auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const EntryHostRun r = renderChunkSynth({"--frames", "1", "--chunk-in", chunk, "--chunk-out", chunk});
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(r.status, static_cast<int>(ExitCode::outputError)) << r.out;
    EXPECT_NE(
        r.err.find("cannot write the chunk file \"" + chunk +
                   "\": not all of it could be written (the disk may be full) (the file there is as it was)"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(chunk), old);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"sound.chunk"}));
}
#endif

// Solvane FM says only in its log that it cannot serve a rate: the run fails with its reason,
// while what the log held before the run does not count.
TEST(HostFileSafety, ARateThePlugInRefusesFailsTheRunWithItsReason)
{
    const std::string folder = freshFolder("refused_rate");
    s_logPath = folder + "SolvaneFMLog.txt";
    seedFile(s_logPath.string(), "2026-12-16 10:00:00\t1\tException!\tsomething earlier\tDispatcher:\t10\n");
    auto run = [&](const char* rate) {
        return runHostOn(&chunkSynthEntry, {"render", folder + "synth.dll", "--rate", rate, "--frames", "10",
                                            "--out", folder + "x.wav"});
    };
    EntryHostRun r = run("44100");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("1000");
    s_logPath.clear();
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(
        r.err.find("the plug-in refused the sample rate 1000 Hz with blocks of 512 frames: \"sample rate "
                   "not served: 1000\" (its log)"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(folder + "x.wav").size(), 58u + 10 * 8) << "the earlier render stays";
}

// Solvane FM without a log the host can read (its folder read-only) could refuse a rate unheard:
// the run fails before rendering and says why, and leaves no WAV file.
TEST(HostFileSafety, ALogKeeperWithoutItsLogFailsTheRun)
{
    const std::string folder = freshFolder("no_log");
    s_logPath = folder + "SolvaneFMLog.txt";
    seedFile(s_logPath.string(), "");
    auto run = [&] {
        return runHostOn(&logKeeperEntry, {"render", folder + "synth.dll", "--rate", "1000", "--frames", "10",
                                           "--out", folder + "x.wav"});
    };
    EntryHostRun r = run();
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure)) << "the log was there: " << r.err;
    std::filesystem::remove(s_logPath);
    s_logPath.clear();
    r = run();
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    // The log's path is the system's own (its separator on Windows).
    EXPECT_NE(r.err.find("cannot tell whether the plug-in serves the sample rate 1000 Hz: it says so only in "
                         "its log \""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("SolvaneFMLog.txt\", which is not there"), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{}));
}

// A folder, or a device without end, where a file goes is refused by name before the plug-in loads.
TEST(HostFileSafety, WhatIsNoFileIsRefusedByName)
{
    const std::string folder = freshFolder("no_file");
    const std::string sub = folder + "sounds";
    std::filesystem::create_directory(sub);
    struct Case
    {
        std::vector<std::string> args;
        ExitCode code;
        std::string message;
    };
    const Case cases[] = {
        {{"render", "synth.dll", "--chunk-in", sub},
         ExitCode::inputError,
         "the chunk file \"" + sub + "\" is a folder"},
        {{"render", "synth.dll", "--midi", sub},
         ExitCode::inputError,
         "the MIDI file \"" + sub + "\" is a folder"},
        {{"render", "synth.dll", "--frames", "1", "--out", sub},
         ExitCode::outputError,
         "the WAV file \"" + sub + "\" is a folder"},
        {{"bank", sub}, ExitCode::inputError, "the bank file \"" + sub + "\" is a folder"},
        {{"bank", folder + "new.svpb", sub},
         ExitCode::inputError,
         "the patch, chunk or bank file \"" + sub + "\" is a folder"},
#ifdef __linux__
        {{"render", "synth.dll", "--chunk-in", "/dev/zero"},
         ExitCode::inputError,
         "the chunk file \"/dev/zero\" is longer than the 16777216 bytes (16 MiB) the host reads"},
#endif
    };
    for (const Case& c : cases) {
        const EntryHostRun r = runHostOn(&chunkSynthEntry, c.args);
        EXPECT_EQ(r.status, static_cast<int>(c.code)) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"sounds"}));
}
