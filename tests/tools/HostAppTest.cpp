// The whole host run in-process against a small plug-in of our own: the commands' reports, the
// exit statuses, the files, and what the plug-in sees of the host.
#include "vsthost/commands/HostApp.h"
#include "FileBytes.h"
#include "HostTestSupport.h"
#include "platform/vst/AudioEffectX.h"
#include "vsthost/HostError.h"
#include "vsthost/files/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace VstHost;

namespace {

// What the plug-in saw, kept across its creation and deletion inside runHost.
struct Seen
{
    // Position, flags and process level get one entry per processed block, in order.
    std::vector<double> blockPositions;
    std::vector<VstInt32> blockFlags;
    std::vector<VstInt32> levelsInProcess;
    // Stays -1 until setParameter is called.
    VstInt32 levelOutside = -1;
    std::vector<std::string> calls;
    float lastTempo = 0.0f;
};
// Global because the plug-in object is gone by the time a test looks. run() resets it, so a test
// sees only its latest run.
Seen s_seen;

// A plug-in that plays a constant level from each note-on's frame until its note-off.
class StepSynth : public AudioEffectX
{
public:
    // Two programs and two parameters, no inputs. It declares itself a chunk-keeping synth, which
    // the info test finds again in the flags.
    explicit StepSynth(AudioMasterCallback host) : AudioEffectX(host, 2, 2)
    {
        setUniqueID(vstFourCharCode("Step"));
        setNumInputs(0);
        isSynth();
        programsAreChunks(true);
    }
    void resume() override { s_seen.calls.push_back("resume"); }
    void suspend() override { s_seen.calls.push_back("suspend"); }
    // The comma records the call and then yields the return value 0.
    VstInt32 startProcess() override { return s_seen.calls.push_back("startProcess"), 0; }
    VstInt32 stopProcess() override { return s_seen.calls.push_back("stopProcess"), 0; }
    VstInt32 processEvents(VstEvents* events) override
    {
        // Copies the events, as the list belongs to the host and is needed only later, in
        // processReplacing. The cast takes every entry to be a MIDI event.
        for (int i = 0; i < events->numEvents; ++i)
            _pending.push_back(*reinterpret_cast<VstMidiEvent*>(events->events[i]));
        return 1;
    }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        // Asks for the time exactly once per block, so the host's count of time requests equals
        // the number of blocks.
        VstTimeInfo* pTime = getTimeInfo(kVstTempoValid | kVstPpqPosValid);
        s_seen.blockPositions.push_back(pTime->samplePos);
        s_seen.blockFlags.push_back(pTime->flags);
        s_seen.lastTempo = static_cast<float>(pTime->tempo);
        s_seen.levelsInProcess.push_back(getCurrentProcessLevel());
        size_t next = 0;
        for (VstInt32 f = 0; f < frames; ++f) {
            // Events are applied before the sample of their frame is written, so a note at frame
            // 10 is heard in frame 10. They must come in rising order, since one that is not yet
            // due holds back those behind it. Any status other than note-on silences the output.
            for (; next < _pending.size() && _pending[next].deltaFrames == f; ++next)
                _level = (_pending[next].midiData[0] & 0xF0) == 0x90 ? _params[0] : 0.0f;
            outputs[0][f] = _level;
            outputs[1][f] = -_level;
        }
        // The frame offsets were relative to this block and mean nothing in the next.
        _pending.clear();
    }
    void setParameter(VstInt32 index, float value) override
    {
        _params[index] = value;
        // Records the process level the host reports while a parameter is being set.
        s_seen.levelOutside = getCurrentProcessLevel();
    }
    float getParameter(VstInt32 index) override { return _params[index]; }
    void getParameterName(VstInt32 index, char* text) override
    {
        std::strcpy(text, index == 0 ? "Level" : "Other");
    }
    // "Other" shows no value, as a parameter of a part that does not exist.
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        if (index == 0)
            std::snprintf(text, kVstMaxParamStrLen, "%.2f", _params[index]);
    }
    void getParameterLabel(VstInt32, char* text) override { std::strcpy(text, "x"); }
    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        std::strcpy(text, index == 0 ? "First" : "Second");
        return true;
    }
    void setProgram(VstInt32 program) override
    {
        // Besides switching, it sends the host one complete edit of parameter 1, which gives the
        // edit log exactly one entry of each kind to check.
        _curProgram = program;
        beginEdit(1);
        setParameterAutomated(1, 0.5f);
        endEdit(1);
    }
    bool getEffectName(char* text) override { return std::strcpy(text, "Step Synth"), true; }
    bool getVendorString(char* text) override { return std::strcpy(text, "Tests"), true; }
    VstInt32 getChunk(void** data, bool) override
    {
        // Kept in a member because the host reads through the pointer after this call returns.
        // to_string writes six decimals, so a level of 0.25 becomes "level=0.250000".
        _chunk = "level=" + std::to_string(_params[0]);
        *data = _chunk.data();
        return static_cast<VstInt32>(_chunk.size());
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        // Built from pointer and size, as the data need not end in a zero.
        std::string text(static_cast<char*>(data), size);
        // Returning 0 is how the plug-in refuses a chunk; its level is then unchanged.
        if (text.rfind("level=", 0) != 0)
            return 0;
        _params[0] = std::stof(text.substr(6));
        return 1;
    }

private:
    float _params[2] = {0.5f, 0.0f};
    std::vector<VstMidiEvent> _pending;
    float _level = 0.0f;
    std::string _chunk;
};

AEffect* goodEntry(AudioMasterCallback host)
{
    return (new StepSynth(host))->getAeffect();
}

// Its program 1 cannot be loaded, as a damaged patch file: program 0 stays current.
class RefusingSynth : public StepSynth
{
public:
    using StepSynth::StepSynth;
    void setProgram(VstInt32 program) override
    {
        // Ignores the request without any error, so the host can notice only by asking which
        // program is current.
        if (program != 1)
            StepSynth::setProgram(program);
    }
};

AEffect* refusingEntry(AudioMasterCallback host)
{
    return (new RefusingSynth(host))->getAeffect();
}

AEffect* nullEntry(AudioMasterCallback)
{
    return nullptr;
}

AEffect* wrongMagicEntry(AudioMasterCallback)
{
    // Zero-initialized, so its magic is 0 and not 'VstP'. It is static so that the returned
    // pointer stays valid.
    static AEffect s_effect{};
    return &s_effect;
}

// Takes the place of a loaded DLL and merely hands out the entry function it was given.
class FakeModule : public PluginModule
{
public:
    explicit FakeModule(VstPluginEntry entry) : _entry(entry) {}
    VstPluginEntry getEntry() const override { return _entry; }

private:
    VstPluginEntry _entry;
};

// Tells the tests whether a run got as far as loading the plug-in. The tests that use it set it
// back to 0 before each run.
int s_loads = 0;

// The path only selects an entry function; no file is opened. The count goes up before the throw,
// so a missing DLL also counts as an attempt to load.
std::unique_ptr<PluginModule> fakeLoader(const std::string& path)
{
    ++s_loads;
    if (path == "good.dll")
        return std::make_unique<FakeModule>(&goodEntry);
    if (path == "refusing.dll")
        return std::make_unique<FakeModule>(&refusingEntry);
    if (path == "null.dll")
        return std::make_unique<FakeModule>(&nullEntry);
    if (path == "magic.dll")
        return std::make_unique<FakeModule>(&wrongMagicEntry);
    throw HostError(ExitCode::dllMissing, "no plug-in DLL at \"" + path + "\"");
}

struct HostRun
{
    int status;
    std::string out;
    std::string err;
};

// Runs one command with fresh records and gives back its status and both texts.
HostRun run(const std::vector<std::string>& args)
{
    s_seen = Seen{};
    std::ostringstream out, err;
    int status = runHost(args, &fakeLoader, out, err);
    return {status, out.str(), err.str()};
}

std::string tempPath(const std::string& name)
{
    return testFolder() + name;
}

}  // namespace

TEST(HostApp, InfoShowsIdentityParametersAndPrograms)
{
    HostRun r = run({"info", "--params", "--programs", "good.dll"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The ID is the four letters of "Step" read as one big-endian number, 0x53746570. The flags
    // 0x130 are 0x10, 0x20 and 0x100, named in that order.
    for (const char* line :
         {"name: Step Synth\n", "vendor: Tests\n", "unique ID: Step (1400137072)\n", "category: 2 (synth)\n",
          "flags: 0x130 canReplacing programChunks isSynth\n", "inputs: 0\n", "outputs: 2\n",
          "parameters: 2\n", "programs: 2\n", "param 0: name \"Level\", display \"0.50\", label \"x\"\n",
          "program 1: \"Second\"\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
}

TEST(HostApp, RenderDeliversNotesOnTheirFramesIntoTheWavFile)
{
    std::string wav = tempPath("render.wav");
    // At 1000 Hz a frame is 1 ms, so the note sounds in frames 10 to 29. Fifty frames in blocks of
    // 7 make seven full blocks and one of a single frame.
    HostRun r = run({"render", "good.dll", "--rate", "1000", "--block", "7", "--frames", "50", "--notes",
                     "0.01:60:100:0.02", "--param", "Level=0.75", "--out", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames: 50\nblocks: 8 (fixed 7)\nevents: 2\n"), std::string::npos) << r.out;
    // Twenty of fifty frames at 0.75 give an RMS of 0.75 * sqrt(20 / 50) = 0.474342.
    EXPECT_NE(r.out.find("left: peak 0.750000 (-2.50 dBFS), rms 0.474342 (-6.48 dBFS)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("nan: 0\ninf: 0\ndenormal: 0\n"), std::string::npos);

    std::string file = readFile(wav);
    // A 58-byte header, then 50 frames of two 4-byte floats.
    ASSERT_EQ(file.size(), 58u + 50 * 8);
    auto leftAt = [&](int frame) {
        float v;
        // memcpy, because the header length leaves the samples at offsets that need not be aligned
        // for a float.
        std::memcpy(&v, file.data() + 58 + frame * 8, 4);
        return v;
    };
    // The frames on either side of both edges. The note starts 3 frames into the second block and
    // ends 2 frames into the fifth, so offsets within blocks are tested too.
    EXPECT_EQ(leftAt(9), 0.0f);
    EXPECT_EQ(leftAt(10), 0.75f);
    EXPECT_EQ(leftAt(29), 0.75f);
    EXPECT_EQ(leftAt(30), 0.0f);
    std::remove(wav.c_str());
}

TEST(HostApp, PlugInSeesTransportTimeAndProcessLevels)
{
    HostRun r =
        run({"render", "good.dll", "--rate", "1000", "--block", "400", "--seconds", "1", "--tempo", "90"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s_seen.calls, (std::vector<std::string>{"resume", "startProcess", "stopProcess", "suspend"}));
    // One second at 1000 Hz gives blocks of 400, 400 and 200 frames.
    EXPECT_EQ(s_seen.blockPositions, (std::vector<double>{0, 400, 800}));
    ASSERT_EQ(s_seen.blockFlags.size(), 3u);
    // The transport counts as changed in the first block alone; after that it is just playing.
    EXPECT_EQ(s_seen.blockFlags[0] & (kVstTransportChanged | kVstTransportPlaying),
              kVstTransportChanged | kVstTransportPlaying);
    EXPECT_EQ(s_seen.blockFlags[1] & (kVstTransportChanged | kVstTransportPlaying), kVstTransportPlaying);
    EXPECT_EQ(s_seen.lastTempo, 90.0f);
    EXPECT_EQ(s_seen.levelsInProcess, (std::vector<VstInt32>(3, kVstProcessLevelRealtime)));
    EXPECT_NE(r.out.find("time requests 3\n"), std::string::npos) << r.out;
}

TEST(HostApp, ProgramChangeEditsAreRecorded)
{
    HostRun r = run({"render", "good.dll", "--frames", "10", "--program", "1", "--param", "0=0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("host calls: automate 1, beginEdit 1, endEdit 1, updateDisplay 0"),
              std::string::npos);
    // The log keeps the order in which the plug-in made the calls.
    EXPECT_NE(r.out.find("  beginEdit 1\n  automate 1 0.5\n  endEdit 1\n"), std::string::npos) << r.out;
    // The --param setting reaches the plug-in outside audio processing, so it must not see the
    // realtime level.
    EXPECT_EQ(s_seen.levelOutside, kVstProcessLevelUser);
}

TEST(HostApp, ChunkFilesRoundTrip)
{
    std::string chunkIn = tempPath("chunk_in.txt"), chunkOut = tempPath("chunk_out.txt");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // run reads it.
    std::ofstream(chunkIn, std::ios::binary) << "level=0.250000";
    HostRun r = run({"render", "good.dll", "--frames", "10", "--chunk-in", chunkIn, "--chunk-out", chunkOut});
    ASSERT_EQ(r.status, 0) << r.err;
    // The plug-in starts at 0.5, so 0.25 in the output proves that the input chunk was applied.
    EXPECT_EQ(readFile(chunkOut), "level=0.250000");
    std::ofstream(chunkIn, std::ios::binary) << "garbage";
    r = run({"render", "good.dll", "--frames", "10", "--chunk-in", chunkIn});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find("refused the chunk"), std::string::npos) << r.err;
    std::remove(chunkIn.c_str());
    std::remove(chunkOut.c_str());
}

TEST(HostApp, EachFailureHasItsExitStatus)
{
    struct Case
    {
        std::vector<std::string> args;
        ExitCode code;
        const char* message;
        // Whether the loader should have been called before the run failed.
        bool bLoads;
    };
    // Faults in the arguments, the input files or the output path are found before the DLL is
    // loaded. A parameter or program that does not exist can be found only by asking the plug-in,
    // so those two load it.
    const Case cases[] = {
        {{"info", "missing.dll"}, ExitCode::dllMissing, "no plug-in DLL at \"missing.dll\"", true},
        {{"info", "null.dll"}, ExitCode::nullEffect, "returned no effect", true},
        {{"info", "magic.dll"}, ExitCode::wrongMagic, "magic 'VstP'", true},
        {{"render"}, ExitCode::usage, "no plug-in DLL given", false},
        {{"render", "good.dll", "--notes", "0:60"}, ExitCode::inputError, "--notes: note 1", false},
        {{"render", "good.dll", "--midi", tempPath("nothing.mid")},
         ExitCode::inputError,
         "no such MIDI file",
         false},
        {{"render", "good.dll", "--chunk-in", tempPath("nothing.bin")},
         ExitCode::inputError,
         "no such chunk file",
         false},
        {{"render", "good.dll", "--param", "Cutoff=1"}, ExitCode::failure, "no parameter \"Cutoff\"", true},
        {{"render", "good.dll", "--program", "2"}, ExitCode::failure, "program 2 does not exist", true},
        {{"render", "good.dll", "--frames", "1", "--out", tempPath("no/such/dir/x.wav")},
         ExitCode::outputError,
         "cannot write the WAV file",
         false},
    };
    for (const Case& c : cases) {
        s_loads = 0;
        HostRun r = run(c.args);
        EXPECT_EQ(r.status, static_cast<int>(c.code)) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(s_loads > 0, c.bLoads) << c.message;
    }
}

// The tempo bytes 06 1A 80 are 400000 us per quarter. Both note events follow a delta of 0x19, 25
// ticks or 0.1 s, so the note lasts from 0.1 s to 0.2 s.
TEST(HostApp, MidiFileEventsAndTempoReachThePlugIn)
{
    // Type 0, 100 ticks per quarter at 150 BPM (400000 us): note on at tick 25 is 0.1 s.
    const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,  0,
                                   1,    0,    100,  'M',  'T',  'r',  'k',  0,    0,    0,  19,
                                   0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x19, 0x90, 60, 100,
                                   0x19, 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
    std::string midi = tempPath("notes.mid");
    // Binary mode, as text mode on Windows would expand any byte equal to a newline.
    std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    HostRun r = run({"render", "good.dll", "--rate", "1000", "--block", "64", "--midi", midi});
    ASSERT_EQ(r.status, 0) << r.err;
    // The length defaults to the last event plus a second: 0.2 s + 1 s.
    EXPECT_NE(r.out.find("frames: 1200\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("events: 2\n"), std::string::npos) << r.out;
    // 100 frames of 0.5 in 1200.
    EXPECT_NE(r.out.find("left: peak 0.500000 (-6.02 dBFS), rms 0.144338"), std::string::npos) << r.out;
    // No --tempo is given, so the 150 BPM can come only from the file: 60000000 / 400000.
    EXPECT_EQ(s_seen.lastTempo, 150.0f);
    // Without program changes in the file the report must not mention them.
    EXPECT_EQ(r.out.find("program change"), std::string::npos) << r.out;
    std::remove(midi.c_str());
}

// Solvane FM ignores MIDI program changes: a file holding them is answered with one line saying so.
TEST(HostApp, ProgramChangesInAMidiFileAreNamedOnce)
{
    // Two program changes on different channels, C0 and C1, followed by one note-on. They are
    // counted together, whatever their channel.
    const unsigned char bytes[] = {'M', 'T',  'h',  'd', 0,    0,    0,  6,   0,    0,    0,    1,
                                   0,   100,  'M',  'T', 'r',  'k',  0,  0,   0,    14,   0x00, 0xC0,
                                   5,   0x00, 0xC1, 7,   0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
    std::string midi = tempPath("programs.mid");
    std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    HostRun r = run({"render", "good.dll", "--rate", "1000", "--midi", midi});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = "midi: \"" + midi +
                             "\" holds 2 program changes, which Solvane FM ignores (choose its sound with "
                             "--program or --chunk-in)\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // The first and the last match are the same place, so the phrase occurs once. The check above
    // has made sure that it occurs at all.
    EXPECT_EQ(r.out.find("program change"), r.out.rfind("program change")) << r.out;
    std::remove(midi.c_str());
}

// A program by name stays with its sound when numbers move; case and blanks do not count.
TEST(HostApp, AProgramIsChosenByNumberOrName)
{
    // A number picks by index. " FIR st" matches "First" once blanks are dropped and case is
    // ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "program 1: \"Second\"\n"},
        {"second", "program 1: \"Second\"\n"},
        {" FIR st", "program 0: \"First\"\n"},
    };
    for (const auto& [choice, line] : cases) {
        HostRun r = run({"info", "good.dll", "--program", choice});
        ASSERT_EQ(r.status, 0) << choice << ": " << r.err;
        EXPECT_NE(r.out.find(line), std::string::npos) << choice << ":\n" << r.out;
    }
    HostRun r = run({"render", "good.dll", "--frames", "1", "--program", "Third"});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_NE(r.err.find("the plug-in has no program named \"Third\""), std::string::npos) << r.err;
    // A program the plug-in does not load fails the run, naming the sound that would play instead.
    const std::string wav = tempPath("refused.wav");
    // Removes any leftover from an earlier run, which would defeat the check that no file appears.
    std::remove(wav.c_str());
    const std::vector<std::string> commands[] = {
        {"render", "refusing.dll", "--program", "Second", "--out", wav},
        {"info", "refusing.dll", "--program", "Second", "--params"}};
    for (const std::vector<std::string>& args : commands) {
        r = run(args);
        EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure)) << args[0];
        EXPECT_NE(
            r.err.find("program 1: \"Second\" did not load: now program 0: \"First\""),
            std::string::npos)
            << r.err;
        // The refused render must not leave a WAV file behind. The info run names none, so the
        // check still holds there.
        EXPECT_FALSE(std::ifstream(wav).good());
    }
}

TEST(HostApp, NoArgumentsPrintsTheUsage)
{
    HostRun r = run({});
    // Calling without arguments is treated as an error: the usage text goes to the error stream
    // with the usage status.
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::usage));
    EXPECT_NE(r.err.find("usage:\n  vsthost info"), std::string::npos) << r.err;
}

TEST(HostApp, EachParameterSetIsShownWithTheTextThePlugInDisplays)
{
    // Sets the same parameter twice, once by name in another case and once by index. Both are
    // applied and reported in the order given, with the plug-in's own name for it.
    HostRun r = run({"render", "good.dll", "--frames", "10", "--param", "level=0.75", "--param", "0=0.25"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("param 0: Level = 0.75 → \"0.75\" (read as shown)\nparam 0: Level = 0.25 → \"0.25\" (read "
                   "as shown)\n"),
        std::string::npos)
        << r.out;
}

// Length, input and output checks come before any rendering; a run that fails leaves no output
// file of its own behind.
TEST(HostApp, LengthsAndOutputsAreCheckedBeforeRendering)
{
    // 0x0FFFFFFF ticks of a quarter per 100 ticks at 120 BPM: about 15 days in.
    const unsigned char farMidi[] = {'M',  'T', 'h', 'd',  0,    0,  0, 6,    0,    0,    0,    1,    0,
                                     100,  'M', 'T', 'r',  'k',  0,  0, 0,    15,   0xFF, 0xFF, 0xFF, 0x7F,
                                     0x90, 60,  100, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    // 268435455 ticks at 100 per quarter and 0.5 s per quarter come to 1342177.275 s, the time the
    // message must show.
    const std::string midi = tempPath("far.mid");
    std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(farMidi), sizeof farMidi);
    const std::string wav = tempPath("checked.wav"), chunk = tempPath("checked.chunk");
    // One frame more than a WAV file may hold. At 8 bytes a frame, 536870904 frames and the
    // 58-byte header take 4294967290 bytes, just under 4 GiB.
    const std::string tooManyFrames = std::to_string(WavWriter::s_maxFrames + 1);
    struct Case
    {
        std::vector<std::string> args;
        ExitCode code;
        const char* message;
        bool bLoads;
    };
    // The limit on length is 36000 s: 36000001 frames at 1000 Hz are 1 ms too long, while
    // --seconds 36000 passes it and fails on the WAV size instead. A note's end counts as an
    // event, so one starting at 36000 s for 1 s is reported at 36001 s, even with --seconds 1. The
    // last two cases fail only after loading, when outputs have already been checked.
    const Case cases[] = {
        {{"--notes", "1e300:60:100:1"},
         ExitCode::inputError,
         "--notes: an event at 1e+300 s lies past",
         false},
        {{"--notes", "1:60:100:1e308"}, ExitCode::inputError, "an event at 1e+308 s", false},
        {{"--seconds", "1", "--notes", "36000:60:100:1"}, ExitCode::inputError, "an event at 36001 s", false},
        {{"--midi", midi}, ExitCode::inputError, "far.mid\": an event at 1342177.275 s lies past", false},
        {{"--rate", "1000", "--frames", "36000001"},
         ExitCode::usage,
         "--frames 36000001 lasts longer",
         false},
        {{"--frames", tooManyFrames, "--out", wav},
         ExitCode::outputError,
         "at most 536870904 frames (4 GiB)",
         false},
        {{"--seconds", "36000", "--out", wav}, ExitCode::outputError, "(4 GiB); 1728000000 frames", false},
        {{"--frames", "1", "--out", wav, "--chunk-out", tempPath("no/such/dir/c.bin")},
         ExitCode::outputError,
         "cannot write the chunk file",
         false},
        {{"--frames", "1", "--out", wav, "--chunk-out", wav}, ExitCode::usage, "name the same file", false},
        {{"--frames", "1", "--out", wav, "--chunk-out", chunk, "--program", "2"},
         ExitCode::failure,
         "program 2 does not exist",
         true},
        {{"--frames", "1", "--out", wav, "--chunk-out", chunk, "--param", "Other=n0.5"},
         ExitCode::failure,
         "parameter 1 \"Other\" shows no value after setting it to 0.5",
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "good.dll"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        s_loads = 0;
        HostRun r = run(args);
        EXPECT_EQ(r.status, static_cast<int>(c.code)) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(s_loads > 0, c.bLoads) << c.message;
        // Holds for the cases that load the plug-in as well, so checking that an output can be
        // written must not leave an empty file.
        EXPECT_FALSE(std::ifstream(wav).good()) << c.message;
        EXPECT_FALSE(std::ifstream(chunk).good()) << c.message;
    }

    // A chunk file that was there before a failed run keeps its contents, and no output overwrites
    // an input.
    std::ofstream(chunk, std::ios::binary) << "level=0.1";
    // The run fails on the program number after the output path was accepted, and the old contents
    // must survive that.
    HostRun r = run({"render", "good.dll", "--frames", "1", "--chunk-out", chunk, "--program", "2"});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::failure));
    EXPECT_EQ(readFile(chunk), "level=0.1");
    // Writing audio over the chunk being read is refused as a usage error, and the file stays as
    // it was.
    r = run({"render", "good.dll", "--frames", "1", "--chunk-in", chunk, "--out", chunk});
    EXPECT_EQ(r.status, static_cast<int>(ExitCode::usage));
    EXPECT_NE(r.err.find("would overwrite --chunk-in"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(chunk), "level=0.1");
    // The same file for chunk input and output is allowed, as an update in place.
    r = run({"render", "good.dll", "--frames", "1", "--chunk-in", chunk, "--chunk-out", chunk});
    EXPECT_EQ(r.status, 0) << r.err;
    std::remove(chunk.c_str());
    std::remove(midi.c_str());
}
