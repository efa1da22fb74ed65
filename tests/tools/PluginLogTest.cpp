// What the host reads in Solvane FM's log and what it does without it: a refused sample rate is
// learnt from a call of the plug-in's own, its log gives the reason where it can be read, and a
// plug-in folder nobody may write (common on Windows for a folder all users share) neither stops a
// run at a rate that is served nor lets a refused one through. A refusal the interface gives no
// reason for names the log; the validator's check of the log is reported as not made when there is
// no log to read.
#include "EntryHostRun.h"
#include "HostTestSupport.h"
#include "platform/vst/AudioEffectX.h"
#include "plugin/VendorCalls.h"
#include "vsthost/HostError.h"
#include "vsthost/validate/Validator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace VstHost;

namespace {

namespace fs = std::filesystem;

// Whether the plug-in answers the rate call, and where it logs a refusal (nowhere when empty).
bool s_bAnswers = true;
fs::path s_refusalLogPath;

// Serves 8 kHz and above, as Solvane FM does, under its name; says so when asked, and logs a rate
// it refuses.
class RateSynth : public AudioEffectX
{
public:
    explicit RateSynth(AudioMasterCallback host) : AudioEffectX(host, 1, 1)
    {
        setNumInputs(0);
        isSynth();
        programsAreChunks(true);
    }
    VstInt32 getChunk(void** data, bool) override
    {
        *data = _chunk.data();
        return static_cast<VstInt32>(_chunk.size());
    }
    // Every chunk is refused, as a damaged one would be.
    VstInt32 setChunk(void*, VstInt32, bool) override { return 0; }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        std::fill(outputs[0], outputs[0] + frames, 0.0f);
        std::fill(outputs[1], outputs[1] + frames, 0.0f);
    }
    void setSampleRate(float rate) override
    {
        _bServed = rate >= 8000.0f;
        if (!_bServed && !s_refusalLogPath.empty())
            std::ofstream(s_refusalLogPath, std::ios::app)
                << "2026-12-18 03:00:00\t1\tException!\tsample rate not served: " << rate
                << "\tDispatcher:\t10\n";
    }
    bool getEffectName(char* name) override
    {
        std::strcpy(name, "Solvane FM");
        return true;
    }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr, void*, float) override
    {
        if (!s_bAnswers || index != VendorCalls::s_rateServed)
            return 0;
        return _bServed ? VendorCalls::s_served : VendorCalls::s_notServed;
    }

private:
    bool _bServed = false;
    std::string _chunk = "chunk";
};

AEffect* rateSynthEntry(AudioMasterCallback host)
{
    return (new RateSynth(host))->getAeffect();
}

std::string freshRateFolder(const std::string& name)
{
    const std::string folder = testFolder() + "rate_" + name + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

EntryHostRun renderAt(const std::string& folder, const char* rate)
{
    return runHostOn(&rateSynthEntry,
                     {"render", folder + "Solvane FM.dll", "--rate", rate, "--frames", "10"});
}

struct Answering
{
    explicit Answering(bool bAnswers) { s_bAnswers = bAnswers; }
    ~Answering()
    {
        s_bAnswers = true;
        s_refusalLogPath.clear();
    }
};

}  // namespace

// Beside a folder the plug-in could not make its log in: a served rate renders, a refused one
// fails with what the plug-in said and why its log cannot tell more.
TEST(PluginLog, APlugInThatAnswersNeedsNoLog)
{
    const Answering answering(true);
    const std::string folder = freshRateFolder("no_log");
    EntryHostRun r = renderAt(folder, "48000");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string refused = "the plug-in refused the sample rate 1000 Hz with blocks of 512 frames";
    const std::string saidSo = refused + " (it said so; its log \"";
    const std::string logged = refused + ": \"sample rate not served: 1000\" (its log)";
    r = renderAt(folder, "1000");
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find(saidSo), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SolvaneFMLog.txt\" is not there: the plug-in could not make it"), std::string::npos)
        << r.err;

    // With its log, the reason is the log's.
    s_refusalLogPath = fs::path(folder) / "SolvaneFMLog.txt";
    std::ofstream(s_refusalLogPath) << "";
    r = renderAt(folder, "1000");
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find(logged), std::string::npos) << r.err;
}

// A plug-in that does not answer is heard through its log alone: a read-only log in a folder that
// may be written is called read-only, not the folder.
TEST(PluginLog, AReadOnlyLogIsCalledSo)
{
    const Answering answering(false);
    const std::string folder = freshRateFolder("read_only_log");
    const fs::path logPath = fs::path(folder) / "SolvaneFMLog.txt";
    std::ofstream(logPath) << "";
    fs::permissions(logPath, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const EntryHostRun r = renderAt(folder, "48000");
    fs::permissions(logPath, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find("SolvaneFMLog.txt\", which is read-only: the plug-in cannot write it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("folder"), std::string::npos) << r.err;
}

// A chunk the plug-in refuses without a reason the interface can carry: the message names the log
// where it may be, and no log where there is none.
TEST(PluginLog, ARefusalNamesTheLogThatMaySayWhy)
{
    const std::string folder = freshRateFolder("chunk");
    const std::string chunk = folder + "sound.chunk";
    std::ofstream(chunk) << "chunk";
    const auto run = [&] {
        return runHostOn(&rateSynthEntry,
                         {"render", folder + "Solvane FM.dll", "--frames", "10", "--chunk-in", chunk});
    };
    EntryHostRun r = run();
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find("the plug-in refused the chunk from \"" + chunk + "\"\n"), std::string::npos)
        << r.err;
    std::ofstream(fs::path(folder) / "SolvaneFMLog.txt") << "";
    r = run();
    EXPECT_NE(r.err.find("the plug-in refused the chunk from \"" + chunk + "\" (its log \""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("SolvaneFMLog.txt\" may say why)"), std::string::npos) << r.err;
}

// The validator's clean run is checked in the log; with no log, the check is reported as not made
// and why, never as passed.
TEST(PluginLog, TheValidatorsLogCheckIsNotMadeWithoutALog)
{
    const std::string folder = freshRateFolder("validate");
    ValidateOptions options;
    options.dllPath = folder + "Solvane FM.dll";
    std::ostringstream out;
    class Module : public PluginModule
    {
    public:
        VstPluginEntry getEntry() const override { return &rateSynthEntry; }
    };
    runValidation(
        options, [](const std::string&) { return std::make_unique<Module>(); }, ProcessProbe{}, out);
    const std::string report = out.str();
    EXPECT_NE(
        report.find("skip a clean run (a chord, a state round trip, program 0) leaves no exception in the "
                    "log: not made: the log \""),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("SolvaneFMLog.txt\" is not there"), std::string::npos) << report;
    EXPECT_EQ(report.find("ok   a clean run"), std::string::npos) << report;
    EXPECT_NE(report.find(" failed, 1 not made\n"), std::string::npos) << report;
}
