/*
 * Tests the plug-in from the host's side: its dispatcher and function pointers are called as a
 * host calls them, and the answers, the log and the calls back are compared. One global FakeHost
 * both sets what hostCallback answers and records what it is told, so it is reset before a test
 * makes its plug-in. The fixture makes one instance per test; tests that need prepared folders,
 * editor hooks or several instances make their own. Instances end through effClose and not through
 * delete. Process hooks and the log stream belong to the plug-in class, so a test that sets them
 * has to put them back.
 */
#include "plugin/SynthPlugin.h"

#include "common/PartCountBank.h"
#include "common/ProcessLog.h"
#include "common/TempFolder.h"
#include "patch/disk/TextFile.h"
#include "patch/state/GlobalPrefs.h"
#include "patch/state/PatchStateManager.h"
#include "plugin/LogLineMatch.h"
#include "plugin/VendorCalls.h"
#include "plugin/WindowlessEditor.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The host: answers the version, the process level and the time information, records edits and
// automation, and throws on the one call a test names.
struct FakeHost
{
    // At the user level the creating thread counts as synchronous, so a test's changes apply
    // directly unless it picks another level.
    VstInt32 processLevel = kVstProcessLevelUser;
    VstTimeInfo time{};
    bool bTimeInfo = true;
    // Host opcodes start at 0, so -1 matches none and nothing throws.
    VstInt32 throwOn = -1;
    // The host call the test is inside of, for the record of a call back ("" outside any).
    std::string inCall;
    std::vector<std::string> calls;
};
// There is no lock around it. hostCallback only reads it except when it records a call, so
// plug-ins running on several threads must not cause recorded calls at the same time.
FakeHost s_host;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    // Tested before the switch, so a call that the switch does not handle can be made to throw as
    // well, and a call that throws is not recorded.
    if (opcode == s_host.throwOn)
        throw std::runtime_error("host failed");
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetCurrentProcessLevel:
        return s_host.processLevel;
    case audioMasterGetTime:
        // The plug-in gets the address of the global's own time record, so a test changes the
        // tempo just by writing to `s_host.time` between blocks. Without time information the
        // answer is a null pointer.
        return s_host.bTimeInfo ? reinterpret_cast<VstIntPtr>(&s_host.time) : 0;
    case audioMasterAutomate:
        s_host.calls.push_back("automate " + std::to_string(index));
        return 0;
    case audioMasterBeginEdit:
        s_host.calls.push_back("beginEdit " + std::to_string(index));
        return 1;
    case audioMasterEndEdit:
        s_host.calls.push_back("endEdit " + std::to_string(index));
        return 1;
    // The record names the host call that the request came from, as in "updateDisplay inside
    // effGetChunk", so a failed comparison shows which query called back.
    case audioMasterUpdateDisplay:
        s_host.calls.push_back(s_host.inCall.empty() ? "updateDisplay"
                                                     : "updateDisplay inside " + s_host.inCall);
        return 1;
    default:
        return 0;
    }
}

// A host call, recorded as the call that any call back happens inside of.
VstIntPtr callAsHost(AEffect* pEffect, const char* name, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr)
{
    // Set only for the length of the dispatcher call. A test that uses the dispatcher directly
    // leaves it empty, and an update is then recorded as plain "updateDisplay".
    s_host.inCall = name;
    const VstIntPtr result = pEffect->dispatcher(pEffect, opcode, index, value, ptr, 0.0f);
    s_host.inCall.clear();
    return result;
}

std::filesystem::path freshFolder(const char* name)
{
    return testsupport::freshFolderOfProcess(std::string("plugin-") + name);
}

// Atomic because the hooks run on whichever thread creates or closes an instance. The tests that
// compare these counts set them to 0 first.
std::atomic<int> s_comInits{0};
std::atomic<int> s_lastGone{0};

// Gives each test one live instance in a folder of its own. A test that closes the instance itself
// has to set `pEffect` to null, or TearDown closes it a second time.
class SynthPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_host = FakeHost{};
        s_host.time.tempo = 120.0;
        // The flag marks the tempo field as valid; a plug-in that follows the standard ignores the
        // 120 without it.
        s_host.time.flags = kVstTempoValid;
        // Hooks and log stream come before the constructor, which already runs the first hook and
        // may log.
        SynthPlugin::setProcessHooks({[] { ++s_comInits; }, [] { ++s_lastGone; }});
        SynthPlugin::setLogStream(&log);
        pPlugin = new SynthPlugin(&hostCallback, folder);
        pEffect = pPlugin->getAeffect();
    }
    void TearDown() override
    {
        // Closed while the test's stream is still in place, so that anything logged on the way out
        // has somewhere to go. The class must then be pointed away from `log`, which dies with the
        // fixture.
        if (pEffect != nullptr)
            dispatch(effClose);
        SynthPlugin::setLogStream(&Solvane::ProcessLog::stream());
        SynthPlugin::setProcessHooks({});
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0)
    {
        return pEffect->dispatcher(pEffect, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0)
    {
        char buffer[256];
        // The filling tells an empty answer from no answer: a call that writes nothing gives 255
        // '#' characters. The zero in the last byte ends the text even if the plug-in writes no
        // terminator.
        std::memset(buffer, '#', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    void configure(float rate, VstInt32 block)
    {
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, block);
        dispatch(effMainsChanged, 0, 1);
    }
    std::vector<float> process(VstInt32 frames)
    {
        // The 7.0 lies outside the range of -1 to 1 that the tests accept, so a frame left
        // unwritten is noticed. The result is twice as long as the block: for 3 frames, items 0 to
        // 2 are left and 3 to 5 are right.
        std::vector<float> left(static_cast<std::size_t>(frames), 7.0f), right(left);
        float* outputs[2] = {left.data(), right.data()};
        pEffect->processReplacing(pEffect, nullptr, outputs, frames);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    std::ostringstream log;
    std::filesystem::path folder = freshFolder("plugin");
    SynthPlugin* pPlugin = nullptr;
    AEffect* pEffect = nullptr;
};

}  // namespace

TEST_F(SynthPluginTest, IdentityCountsAndFlags)
{
    EXPECT_EQ(pEffect->magic, kEffectMagic);
    EXPECT_EQ(pEffect->uniqueID, vstFourCharCode("TQX7"));
    EXPECT_EQ(pEffect->numInputs, 0);
    EXPECT_EQ(pEffect->numOutputs, 2);
    // The plug-in's fresh folder holds no patches; the host sees 256 programs all the same.
    EXPECT_EQ(pEffect->numPrograms, 256);
    EXPECT_EQ(pEffect->numParams, pPlugin->getParams().getHostParamCount());
    // Strictly greater, because the synth's own parameters come on top of the four part blocks.
    EXPECT_GT(pEffect->numParams, 4 * pPlugin->getParams().getPart(0)->getParamCount());
    const VstInt32 flags = effFlagsIsSynth | effFlagsHasEditor | effFlagsProgramChunks | effFlagsCanReplacing;
    // Masked first, so all four flags must be set while others may be set too.
    EXPECT_EQ(pEffect->flags & flags, flags);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(dispatch(effGetVendorVersion), 1);

    EXPECT_EQ(text(effGetEffectName), "Solvane FM");
    EXPECT_EQ(text(effGetProductString), "Solvane FM");
    EXPECT_EQ(text(effGetVendorString), "Brindlecove");

    // The editor object exists but opens no window yet.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, pPlugin), 0);
    // An address no rectangle has. It is only passed in and never read through; the check is on
    // the answer 0.
    ERect* pRect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &pRect), 0);
}

TEST_F(SynthPluginTest, CapabilitiesAndOutputPins)
{
    const struct
    {
        const char* what;
        VstIntPtr answer;
    } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1},
                 {"sendVstEvents", 1},    {"receiveVstTimeInfo", 1},
                 {"bypass", 0},           {"", 0}};
    for (const auto& c : cases) {
        // The dispatcher takes a plain void pointer, so the literal is copied into a buffer that
        // may be written to.
        char what[64];
        std::strcpy(what, c.what);
        EXPECT_EQ(dispatch(effCanDo, 0, 0, what), c.answer) << c.what;
    }

    VstPinProperties pin{};
    ASSERT_EQ(dispatch(effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Stereo Out L");
    // In VST the stereo flag marks the first pin of a pair, so the left pin carries it for both
    // and the right pin is merely active.
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo | kVstPinUseSpeaker);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
    ASSERT_EQ(dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Stereo Out R");
    EXPECT_EQ(pin.flags, kVstPinIsActive);
    // With two outputs the valid pins are 0 and 1, so 2 and -1 are the nearest indices outside.
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetOutputProperties, -1, 0, &pin), 0);
}

TEST_F(SynthPluginTest, PartBlocksShareTheFirstPartsNamesAndProperties)
{
    const Synth::SynthParams& params = pPlugin->getParams();
    const int synthCount = params.getSynthParamCount();
    const int perPart = params.getPart(0)->getParamCount();
    // The host's list holds the synth's own parameters and then four blocks of equal size, whether
    // or not the parts exist. If there were 20 and 100 of them, item 5 of block 2 would be 20 +
    // 200 + 5 = 225.
    ASSERT_EQ(pEffect->numParams, synthCount + 4 * perPart);

    const ParameterBase* pFirst = params.getHostParam(0);
    // A synth parameter is listed with the name of the group that owns it in front of its own.
    EXPECT_EQ(text(effGetParamName, 0), std::string(pFirst->getOwner()->getName()) + " " + pFirst->getName());
    // The first two items, the middle one and the last stand for the block, so a wrong block size
    // or offset shows at its edges.
    for (int item : {0, 1, perPart / 2, perPart - 1}) {
        const std::string first = text(effGetParamName, synthCount + item);
        EXPECT_LE(first.size(), 32u);
        VstParameterProperties firstProps{};
        ASSERT_EQ(dispatch(effGetParameterProperties, synthCount + item, 0, &firstProps), 1);
        for (int block = 1; block < 4; ++block) {
            const int index = synthCount + block * perPart + item;
            EXPECT_EQ(text(effGetParamName, index), first) << index;
            VstParameterProperties props{};
            ASSERT_EQ(dispatch(effGetParameterProperties, index, 0, &props), 1);
            EXPECT_STREQ(props.label, firstProps.label);
            EXPECT_STREQ(props.categoryLabel, firstProps.categoryLabel);
            EXPECT_EQ(props.category, firstProps.category);
            EXPECT_EQ(props.numParametersInCategory, firstProps.numParametersInCategory);
            // The display index is the exception among these properties: it follows the host
            // index, so it differs from block to block.
            EXPECT_EQ(props.displayIndex, index);
            // 48 is 16 + 32, and the comparison demands both bits, where a plain test for non-zero
            // would pass with one.
            EXPECT_EQ(props.flags & 48, 48);
        }
    }

    // Only part 0 exists: the other blocks have names but no values, and the host's buffer still
    // gets a terminated, empty text.
    EXPECT_FALSE(text(effGetParamDisplay, synthCount).empty());
    EXPECT_LE(text(effGetParamDisplay, synthCount).size(), 7u);
    // The first item of block 1, one within block 2 and the last of block 3, which is also the
    // last parameter of the whole list.
    for (int index : {synthCount + perPart, synthCount + 2 * perPart + 7, synthCount + 4 * perPart - 1})
        EXPECT_EQ(text(effGetParamDisplay, index), "") << index;
    EXPECT_EQ(pEffect->getParameter(pEffect, synthCount + 2 * perPart), 0.0f);
}

TEST_F(SynthPluginTest, NamesOutliveTheFirstPart)
{
    const int synthCount = pPlugin->getParams().getSynthParamCount();
    const std::string before = text(effGetParamName, synthCount + 7);
    VstParameterProperties propsBefore{};
    ASSERT_EQ(dispatch(effGetParameterProperties, synthCount + 7, 0, &propsBefore), 1);

    // The second part is added and selected before the first goes, so the engine keeps one part
    // throughout. The survivor then takes index 0, while the part that was there when the names
    // were first read is gone.
    Synth::PartSlots& slots = pPlugin->getPartSlots();
    slots.addPartAt(1);
    slots.selectFromEditor(1);
    slots.removePartAt(0, nullptr);
    ASSERT_EQ(pPlugin->getPartCount(), 1);

    // Would fail, or read freed memory, if the answers still pointed into the removed part.
    EXPECT_EQ(text(effGetParamName, synthCount + 7), before);
    VstParameterProperties props{};
    ASSERT_EQ(dispatch(effGetParameterProperties, synthCount + 7, 0, &props), 1);
    EXPECT_STREQ(props.label, propsBefore.label);
    EXPECT_EQ(props.maxInteger, propsBefore.maxInteger);
}

TEST_F(SynthPluginTest, DiscreteParametersReportTheirIntegerRange)
{
    const Synth::SynthParams& params = pPlugin->getParams();
    int checked = 0;
    for (VstInt32 index = 0; index < pEffect->numParams && checked < 3; ++index) {
        const ParameterBase* pParam = params.getHostParam(index);
        // A position whose part does not exist has no parameter object, so null is skipped along
        // with the continuous parameters.
        if (pParam == nullptr || !pParam->isDiscrete())
            continue;
        VstParameterProperties props{};
        ASSERT_EQ(dispatch(effGetParameterProperties, index, 0, &props), 1);
        // 0x0A is 8 + 2; both bits must be set for the integer fields below to be worth reading.
        EXPECT_EQ(props.flags & 0x0A, 0x0A) << index;
        EXPECT_EQ(props.minInteger, pParam->getDisplayRange().first);
        EXPECT_EQ(props.maxInteger, pParam->getDisplayRange().second);
        EXPECT_EQ(props.stepInteger, 1);
        // Compared in both directions: a switch must carry the flag and any other discrete
        // parameter must not.
        EXPECT_EQ((props.flags & kVstParameterIsSwitch) != 0, pParam->isSwitch());
        ++checked;
    }
    // Without this the test would pass even if the loop had found no discrete parameter at all.
    EXPECT_EQ(checked, 3);
}

TEST_F(SynthPluginTest, AnIndexOutOfRangeAnswersAnEmptyText)
{
    // The nearest index on each side of the valid range, one well past the end, and the lowest
    // integer, which would upset arithmetic done before the range check.
    for (VstInt32 index :
         {-1, pEffect->numParams, pEffect->numParams + 100, std::numeric_limits<VstInt32>::min()}) {
        EXPECT_EQ(text(effGetParamName, index), "") << index;
        EXPECT_EQ(text(effGetParamDisplay, index), "") << index;
        EXPECT_EQ(text(effGetParamLabel, index), "") << index;
    }
    VstParameterProperties props{};
    EXPECT_EQ(dispatch(effGetParameterProperties, -1, 0, &props), 0);
    // A set outside the range is dropped quietly: it throws nothing, and the log stays empty.
    pEffect->setParameter(pEffect, -1, 0.5f);
    EXPECT_EQ(pEffect->getParameter(pEffect, -1), 0.0f);
    EXPECT_TRUE(log.str().empty());
}

TEST_F(SynthPluginTest, HostAutomationSetsTheParameterWithoutAnEcho)
{
    const VstInt32 index = pPlugin->getParams().getSynthParamCount() + 3;
    pEffect->setParameter(pEffect, index, 0.25f);
    // Compared with the parameter's own value and not with 0.25, so the check holds even for a
    // parameter that rounds to steps.
    EXPECT_FLOAT_EQ(pEffect->getParameter(pEffect, index),
                    pPlugin->getParams().getHostParam(index)->getNormValue());
    EXPECT_TRUE(s_host.calls.empty());

    // setParameterAutomated only tells the host.
    const float before = pEffect->getParameter(pEffect, index);
    // The value is taken from the other side of 0.5, so it surely differs from the current one:
    // 0.25 would be announced as 0.9. Reading the old value afterwards then proves that nothing
    // was set.
    pPlugin->setParameterAutomated(index, before < 0.5f ? 0.9f : 0.1f);
    EXPECT_EQ(pEffect->getParameter(pEffect, index), before);
    EXPECT_EQ(s_host.calls, (std::vector<std::string>{"automate " + std::to_string(index)}));
}

TEST_F(SynthPluginTest, ThreadTestFollowsTheHostsProcessLevel)
{
    const struct
    {
        VstInt32 level;
        bool bAsync;
    } cases[] = {{kVstProcessLevelUser, false},
                 {kVstProcessLevelOffline, false},
                 {kVstProcessLevelRealtime, true},
                 {kVstProcessLevelUnknown, true},
                 {kVstProcessLevelPrefetch, true}};
    // All of these are asked on the creating thread, so the process level alone decides: user and
    // offline count as synchronous, the other levels as asynchronous.
    for (const auto& c : cases) {
        s_host.processLevel = c.level;
        EXPECT_EQ(pPlugin->isAsync(), c.bAsync) << c.level;
    }
    // Back to the level that answered false above, so that a true answer from the new thread can
    // only come from the thread. The join comes before the read, so the plain bool needs no lock.
    s_host.processLevel = kVstProcessLevelUser;
    bool bOtherThread = false;
    std::thread([&] { bOtherThread = pPlugin->isAsync(); }).join();
    EXPECT_TRUE(bOtherThread) << "only the creating thread changes state directly";
}

TEST_F(SynthPluginTest, BlocksOfAnyLengthAreServedFromTheEngine)
{
    configure(44100.0f, 100);
    const int lanes = pPlugin->getLaneCount();
    // The host's block is rounded up to a whole number of lanes. With 8 lanes, 100 gives 107 / 8 =
    // 13 in integers, and 13 * 8 = 104; with 4 lanes it stays at 100.
    EXPECT_EQ(pPlugin->getBlockServer().getEngineBlock(), (100 + lanes - 1) / lanes * lanes);
    EXPECT_EQ(pPlugin->Synth::Engine::getBlockSize(), pPlugin->getBlockServer().getEngineBlock());
    // Shorter than, equal to and longer than the 100 that was announced, in an order that makes
    // the block server carry rendered frames from one call to the next.
    for (VstInt32 frames : {1, 37, 100, 100, 3, 250}) {
        const std::vector<float> out = process(frames);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f) << frames;
    }
    EXPECT_TRUE(log.str().empty()) << log.str();

    // A restart drops the carried frames, so none from before it are played.
    dispatch(effStartProcess);
    EXPECT_EQ(pPlugin->getBlockServer().getCarriedFrames(), 0);
    EXPECT_EQ(pPlugin->getBlockServer().getCarriedReadOffset(), 0);
}

TEST_F(SynthPluginTest, ProcessingBeforeConfigurationGivesSilence)
{
    const std::vector<float> out = process(16);
    // 16 frames on two channels make 32 samples. They start at 7.0, so the zeros show that silence
    // was written and the buffers were not merely left alone.
    EXPECT_EQ(out, std::vector<float>(32, 0.0f));
    EXPECT_TRUE(log.str().empty()) << log.str();
}

TEST_F(SynthPluginTest, HostTempoReachesTheHiddenTempoParameter)
{
    configure(48000.0f, 64);
    const struct
    {
        double host;
        // 600 arrives halved as 300, while 480 is taken as it is.
        float tempo;
    } cases[] = {{600.0, 300.0f}, {480.0, 480.0f}, {97.5, 97.5f}};
    for (const auto& c : cases) {
        s_host.time.tempo = c.host;
        // The tempo is fetched during the audio call, so a block has to run before the parameter
        // can show it.
        process(64);
        EXPECT_FLOAT_EQ(pPlugin->getParams().getTempo().getValue(), c.tempo) << c.host;
    }
    // A host without time information leaves the tempo alone and the block still renders.
    s_host.bTimeInfo = false;
    process(64);
    EXPECT_FLOAT_EQ(pPlugin->getParams().getTempo().getValue(), 97.5f);
}

TEST_F(SynthPluginTest, OnlyChannelMessagesOtherThanProgramChangeAreQueued)
{
    configure(48000.0f, 64);
    std::vector<VstMidiEvent> midi;
    auto add = [&](std::uint8_t status, VstInt32 offset) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = 60;
        e.midiData[2] = 100;
        midi.push_back(e);
    };
    add(0x90, 5);   // note on
    add(0xC3, 6);   // program change
    add(0xF8, 7);   // clock
    add(0x7F, 8);   // no status byte
    add(0xE1, 9);   // pitch bend
    add(0xB0, 10);  // controller
    VstEvent sysex{};
    // Its type is all that is filled in, so it must be passed over by type and not read as a MIDI
    // event.
    sysex.type = kVstSysExType;

    std::vector<VstEvent*> pointers;
    // The pointers are collected only after the last event has been added, because adding may move
    // the earlier ones.
    for (auto& e : midi)
        pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    // Placed between the MIDI events and not at the end, so the queue has to go on after skipping
    // it.
    pointers.insert(pointers.begin() + 2, &sysex);
    std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* pEvents = reinterpret_cast<VstEvents*>(storage.data());
    pEvents->numEvents = static_cast<VstInt32>(pointers.size());
    std::memcpy(pEvents->events, pointers.data(), pointers.size() * sizeof(VstEvent*));

    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, pEvents), 1);
    std::vector<std::int32_t> offsets;
    for (const auto& e : pPlugin->getMidiQueue().getEvents())
        offsets.push_back(e.frameOffset);
    // Each event has its own offset, which serves as its name here: 5 is the note on, 9 the pitch
    // bend and 10 the controller, still in the order sent.
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{5, 9, 10}));
}

TEST_F(SynthPluginTest, ChunkAndProgramsReachThePatchState)
{
    void* pData = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &pData);
    ASSERT_GE(size, 3);
    const std::string chunk(static_cast<const char*>(pData), static_cast<std::size_t>(size));
    // The chunk is the patch text followed by a marker with the program number between two '#';
    // here that is program 0, which comes back as the restored program below.
    EXPECT_EQ(chunk.substr(chunk.size() - 3), "#0#");

    EXPECT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), const_cast<char*>(chunk.data())),
              1);
    EXPECT_EQ(pPlugin->getProgramWindow().getRestoredProgram(), 0);
    EXPECT_NE(pPlugin->getProgramWindow().getChunkTime(), 0);

    EXPECT_TRUE(log.str().empty()) << log.str();

    // A chunk the patch state cannot read is refused, and the refusal is logged.
    char junk[] = "no patch here#4#";
    EXPECT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(std::strlen(junk)), junk), 0);
    EXPECT_NE(log.str().find("\tException!\t"), std::string::npos) << log.str();
    // The log line repeats the arguments of the failed call: opcode 24, which is effSetChunk,
    // index 0 and value 16, the length of the junk text with its marker.
    EXPECT_NE(log.str().find("\tdispatcher:\t24\t0\t16\t"), std::string::npos) << log.str();

    EXPECT_EQ(text(effGetProgramNameIndexed, 255), "edit");
    // Starts with a text of its own, so finding it empty shows that the refused query still wrote
    // a terminator.
    char name[kVstMaxProgNameLen + 1] = "unwritten";
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, -1, 0, name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(dispatch(effBeginSetProgram), 1);
    EXPECT_EQ(dispatch(effEndSetProgram), 1);
}

// A host filling its program table must not be called back from inside its own queries (one
// crashes half-way through): the display update that a finished scan asks for waits for the
// host's idle or audio call, and any number of requests make one update there.
TEST(SynthPluginHost, ProgramQueriesNeverCallBackAndTheDisplayUpdateWaitsForASafePoint)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("callback");
    ASSERT_TRUE(Patch::replaceTextFile(folder / "Lead.svp", "Patch=Lead\nVer=8\nParts=1\n"));
    auto* pPlugin = new SynthPlugin(&hostCallback, folder);
    AEffect* pEffect = pPlugin->getAeffect();
    auto call = [pEffect](const char* name, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr) { return callAsHost(pEffect, name, opcode, index, value, ptr); };
    char name[256];
    // The second round asks the same questions again after a chunk has been set, when the plug-in
    // has more reason to want an update.
    for (int round = 0; round < 2; ++round) {
        call("effGetProgram", effGetProgram);
        call("effGetProgramName", effGetProgramName, 0, 0, name);
        for (VstInt32 p = 0; p < pEffect->numPrograms; ++p)
            call("effGetProgramNameIndexed", effGetProgramNameIndexed, p, -1, name);
        void* pData = nullptr;
        const VstIntPtr size = call("effGetChunk", effGetChunk, 0, 0, &pData);
        // Copied before it is handed back, because the memory behind `pData` is the plug-in's own
        // and setting a chunk may replace it.
        const std::string chunk(static_cast<const char*>(pData), static_cast<std::size_t>(size));
        call("effSetChunk", effSetChunk, 0, size, const_cast<char*>(chunk.data()));
    }
    EXPECT_EQ(s_host.calls, std::vector<std::string>{});
    // The last name asked for was that of program 255, so the buffer still holds it.
    EXPECT_EQ(std::string(name, 4), "edit");

    pPlugin->updateHostDisplay();
    pPlugin->updateHostDisplay();
    // Cleared after both requests, so the one entry expected below comes from the idle call
    // itself. That call goes straight to the dispatcher, hence the record without "inside".
    s_host.calls.clear();
    pEffect->dispatcher(pEffect, effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(s_host.calls, std::vector<std::string>{"updateDisplay"});

    // The audio call is a safe point too.
    s_host.calls.clear();
    pPlugin->updateHostDisplay();
    float left[16], right[16];
    float* outputs[2] = {left, right};
    pEffect->processReplacing(pEffect, nullptr, outputs, 16);
    EXPECT_EQ(s_host.calls, std::vector<std::string>{"updateDisplay"});
    pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
}

// A host's own program change or chunk is no edit of the user's: with an init patch of three parts,
// whose applying mutes the parts it adds, the host hears no gesture and no automation (it would
// record them and mark its project changed), only a display update at its next safe point.
TEST(SynthPluginHost, ProgramsAndChunksTheHostSetsAreNoEditsOfTheUser)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("hostprograms");
    // Three initial parts make program 0 differ from the one-part program of the bank, so each
    // switch between them adds or removes parts.
    ASSERT_TRUE(Patch::replaceTextFile(folder / "Solvane FM.cfg", "NumInitParts=3\n"));
    testbank::writePartCountBank(folder / "Counts.svpb", "Counts");
    auto* pPlugin = new SynthPlugin(&hostCallback, folder);
    AEffect* pEffect = pPlugin->getAeffect();
    auto call = [pEffect](const char* name, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr) { return callAsHost(pEffect, name, opcode, index, value, ptr); };
    char name[64] = {};
    // Makes sure that number 1 is the bank's one-part program before the rest of the test relies
    // on it.
    call("effGetProgramNameIndexed", effGetProgramNameIndexed, 1, -1, name);
    ASSERT_STREQ(name, "One");
    // Lists the mute values of the parts that exist, so its length is the part count: {0} is one
    // audible part, {0, 1, 1} three parts with the added two muted.
    auto mutes = [&] {
        std::vector<int> muted;
        for (int p = 0; p < 4; ++p)
            if (const Synth::PartEngine* pPart = pPlugin->getPart(p))
                muted.push_back(pPart->getParams().mute.getValue());
        return muted;
    };

    for (int round = 0; round < 2; ++round) {
        call("effSetProgram", effSetProgram, 0, 1);
        EXPECT_EQ(mutes(), (std::vector<int>{0}));
        call("effSetProgram", effSetProgram, 0, 0);
        EXPECT_EQ(mutes(), (std::vector<int>{0, 1, 1})) << "the init patch mutes the parts it adds";
    }
    // Taken while the three-part patch is loaded. Program 1 then brings the count down to one, so
    // the three parts seen afterwards must come from the chunk.
    void* pData = nullptr;
    const VstIntPtr size = call("effGetChunk", effGetChunk, 0, 0, &pData);
    const std::string chunk(static_cast<const char*>(pData), static_cast<std::size_t>(size));
    call("effSetProgram", effSetProgram, 0, 1);
    EXPECT_EQ(call("effSetChunk", effSetChunk, 0, size, const_cast<char*>(chunk.data())), 1);
    EXPECT_EQ(mutes(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(s_host.calls, std::vector<std::string>{});

    pEffect->dispatcher(pEffect, effEditIdle, 0, 0, nullptr, 0.0f);
    // All the program changes and the chunk together owe the host a single update.
    EXPECT_EQ(s_host.calls, std::vector<std::string>{"updateDisplay"});
    pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
}

// The host sees 256 programs however far the scan got: the library's patches, "Init" for
// numbers it does not hold (yet), which load the init patch, and 255 "edit". Outside them a
// name query writes an empty text and answers 0.
TEST_F(SynthPluginTest, TheProgramListHasAFixedSizeAndDefinedAnswersOutsideTheLibrary)
{
    EXPECT_EQ(pEffect->numPrograms, 256);
    EXPECT_EQ(text(effGetProgramNameIndexed, 0), "Init");
    EXPECT_EQ(text(effGetProgramNameIndexed, 17), "Init");
    EXPECT_EQ(text(effGetProgramNameIndexed, 255), "edit");
    for (VstInt32 outside : {-1, 256, 1000}) {
        char buffer[64];
        // Without the filling, a buffer that happened to start with zero would pass for a written
        // empty text.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(dispatch(effGetProgramNameIndexed, outside, -1, buffer), 0) << outside;
        EXPECT_EQ(buffer[0], '\0') << outside;
    }
    // 17 is not in the library, so the init patch is loaded and the current program reads back as
    // 0, not as the number that was asked for.
    dispatch(effSetProgram, 0, 17);
    EXPECT_EQ(dispatch(effGetProgram), 0);
    EXPECT_EQ(text(effGetProgramName), "Init");
}

// A host may ask whether the rate and block size it set are served: the answer follows the last
// ones set, a refused rate is logged as before, and an unknown vendor call gets the usual 0, as
// does the question whether the editor has caught up while there is no editor window.
TEST_F(SynthPluginTest, AHostAsksWhetherItsRateIsServed)
{
    const auto served = [&] { return dispatch(effVendorSpecific, VendorCalls::s_rateServed); };
    EXPECT_EQ(served(), VendorCalls::s_notServed) << "nothing set yet";
    configure(48000.0f, 64);
    EXPECT_EQ(served(), VendorCalls::s_served);
    configure(1000.0f, 64);
    EXPECT_EQ(served(), VendorCalls::s_notServed);
    EXPECT_NE(log.str().find("sample rate not served: 1000"), std::string::npos) << log.str();
    // A served rate after a refused one shows that the refusal does not stick.
    configure(1000000.0f, 64);
    EXPECT_EQ(served(), VendorCalls::s_served);
    // The rate is still the served one, so the block size of 0 alone turns the answer.
    dispatch(effSetBlockSize, 0, 0);
    EXPECT_EQ(served(), VendorCalls::s_notServed) << "no block size";
    EXPECT_EQ(dispatch(effVendorSpecific, VendorCalls::s_rateServed + 1), 0);
    EXPECT_EQ(dispatch(effVendorSpecific, VendorCalls::s_editorCaughtUp), 0) << "no editor window";
}

// A patch folder named by the preferences, four patches in three levels: the deeper levels are
// read after the first look, and the host is told once their names are there. The folder's name
// has letters no single code page holds, and the file names it in UTF-8, as a user's editor saves
// it.
TEST(SynthPluginHost, APatchFolderOfSeveralLevelsListsEveryPatch)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("patchdir");
    const std::filesystem::path patches =
        folder / u8"\u0431\u0438\u0431\u043b\u0438\u043e\u0442\u0435\u043a\u0430 \u97f3";
    const std::filesystem::path files[] = {patches / "A.svp", patches / "one" / "B.svp",
                                           patches / "one" / "two" / "C.svp",
                                           patches / "one" / "two" / "D.svp"};
    for (const std::filesystem::path& file : files) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(Patch::replaceTextFile(file, "Patch=" + file.stem().string() + "\nVer=8\nParts=1\n"));
    }
    // The plug-in's own folder lies beside the patches and holds none, so the four names can only
    // be found through the preference.
    const std::filesystem::path pluginFolder = folder / "plugin";
    std::filesystem::create_directories(pluginFolder);
    const std::u8string patchDir = patches.u8string();
    // The UTF-8 bytes are copied one by one, because a u8string does not convert to std::string;
    // no character set conversion takes place.
    ASSERT_TRUE(Patch::replaceTextFile(pluginFolder / "Solvane FM.cfg",
                                       "PatchDir=" + std::string(patchDir.begin(), patchDir.end()) + "\n"));
    auto* pPlugin = new SynthPlugin(&hostCallback, pluginFolder);
    AEffect* pEffect = pPlugin->getAeffect();
    EXPECT_EQ(pEffect->numPrograms, 256);
    std::vector<std::string> names;
    bool bUpdated = false;
    // Polls, since the deeper levels are read in the background: up to 3000 rounds with 10 ms
    // between them, so some 30 seconds before the checks below fail.
    for (int i = 0; i < 3000; ++i) {
        s_host.calls.clear();
        pEffect->dispatcher(pEffect, effEditIdle, 0, 0, nullptr, 0.0f);
        // Kept once true. The record is emptied in each round, and the update may come in an
        // earlier round than the one that sees all four names.
        bUpdated = bUpdated || !s_host.calls.empty();
        names.clear();
        for (VstInt32 p = 1; p <= 4; ++p) {
            char name[64] = {};
            pEffect->dispatcher(pEffect, effGetProgramNameIndexed, p, -1, name, 0.0f);
            names.push_back(name);
        }
        // The order in which the levels are listed is not part of the check, so the names are
        // sorted before they are compared.
        std::sort(names.begin(), names.end());
        if (names == std::vector<std::string>{"A", "B", "C", "D"} && bUpdated)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(bUpdated);
    pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
}

// Hosts print parameter names and texts literally: sample-and-hold is "S&H" there, although the
// editor's controls write it with the escape their labels need.
TEST_F(SynthPluginTest, HostTextsShowNoMenuEscapes)
{
    // The synth's own parameters and the first part block are enough, as the other blocks repeat
    // the names of the first.
    const int count =
        pPlugin->getParams().getSynthParamCount() + pPlugin->getParams().getPart(0)->getParamCount();
    bool bSampleAndHoldShown = false;
    for (VstInt32 index = 0; index < count; ++index) {
        const std::string name = text(effGetParamName, index);
        EXPECT_EQ(name.find("&&"), std::string::npos) << name;
        int choices = 0;
        {
            // The lookup object lives only while the parameter is read. It is gone before
            // setParameter and the text queries below run; only the number of choices is carried
            // out of the scope.
            Synth::SynthParams::HostLookup lookup;
            const ParameterBase* pParam = pPlugin->getParams().getHostParam(index);
            if (pParam != nullptr && pParam->isDiscrete())
                choices = pParam->getNumChoices();
        }
        if (choices == 0 || choices > 64)
            continue;
        // Four steps per choice, both ends included, reach every choice however the value is
        // rounded. Three choices give k from 0 to 12, so values from 0 to 1 in steps of 1/12.
        for (int k = 0; k <= 4 * choices; ++k) {
            pEffect->setParameter(pEffect, index, static_cast<float>(k) / static_cast<float>(4 * choices));
            const std::string display = text(effGetParamDisplay, index);
            ASSERT_EQ(display.find("&&"), std::string::npos) << name << ": " << display;
            bSampleAndHoldShown = bSampleAndHoldShown || display.find("S&H") != std::string::npos;
        }
    }
    // Proves that the sweep came across the text in question, since the checks in the loop would
    // also hold if it never appeared.
    EXPECT_TRUE(bSampleAndHoldShown);
}

TEST_F(SynthPluginTest, AThrowingHostEntryLogsOneLineAndAnswersZero)
{
    // The part that both expected lines share: the instance number and the text of the exception
    // that hostCallback throws. The date in front of it is cut off by afterDateTime.
    const std::string head =
        "\t" + std::to_string(pPlugin->getInstanceNumber()) + "\tException!\thost failed\t";
    s_host.throwOn = audioMasterGetCurrentProcessLevel;
    // setParameter asks the host nothing (its change gathers for the editor on any thread), so a
    // host that throws from every call still gets its value set and nothing logged.
    pEffect->setParameter(pEffect, 5, 0.25f);
    EXPECT_EQ(log.str(), "");
    EXPECT_FLOAT_EQ(pEffect->getParameter(pEffect, 5), 0.25f);

    // effGetProgram needs none of these arguments; they are odd on purpose to show up in the log
    // in order: opcode 3, index 7, value -3, the null pointer as 16 zeros, and 0.5.
    EXPECT_EQ(dispatch(effGetProgram, 7, -3, nullptr, 0.5f), 0);
    EXPECT_EQ(LogLineMatch::afterDateTime(log.str()), head + "dispatcher:\t3\t7\t-3\t0000000000000000\t0.5\n")
        << log.str();

    // Emptied because afterDateTime strips the date of the first line only, so the comparison
    // needs a log of exactly one line.
    log.str("");
    // The audio call is the one that asks for the time, so configure() passes without a line and
    // only the block itself is logged, with its frame count.
    s_host.throwOn = audioMasterGetTime;
    configure(48000.0f, 64);
    process(64);
    EXPECT_EQ(LogLineMatch::afterDateTime(log.str()), head + "processReplacing:\t64\n") << log.str();
}

TEST(SynthPluginProcess, InstancesAreCountedAndTheLastOneReleasesTheProcess)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("instances");
    s_comInits = 0;
    s_lastGone = 0;
    SynthPlugin::setProcessHooks({[] { ++s_comInits; }, [] { ++s_lastGone; }});
    // Counts are compared with this number and not with 0, so the test holds even if another
    // instance is alive in the process.
    const std::int32_t before = SynthPlugin::getInstanceCount();

    auto* pFirst = new SynthPlugin(&hostCallback, folder);
    auto* pSecond = new SynthPlugin(&hostCallback, folder);
    EXPECT_EQ(pFirst->getInstanceNumber(), before);
    EXPECT_EQ(pSecond->getInstanceNumber(), before + 1);
    // Plain `new` must honour the alignment of the class; each instance has to start on a 32-byte
    // boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pFirst) % 32, 0u);
    // The first hook runs for each instance made, whereas the second waits until no instance is
    // left.
    EXPECT_EQ(s_comInits, 2);

    pFirst->getAeffect()->dispatcher(pFirst->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(s_lastGone, 0);
    pSecond->getAeffect()->dispatcher(pSecond->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(SynthPlugin::getInstanceCount(), before);
    EXPECT_EQ(s_lastGone, before == 0 ? 1 : 0);
    SynthPlugin::setProcessHooks({});
}

namespace {

// An editor object that counts its lives.
struct HookEditor : EditorObject
{
    // Runs while the plug-in is still being constructed, so its patch state and settings must be
    // ready before the hook is called.
    HookEditor(SynthPlugin& plugin) : EditorObject(&plugin), prefs(plugin.getPatchState().getSettings())
    {
        ++s_live;
    }
    ~HookEditor() override { --s_live; }
    bool getRect(ERect** ppRect) override
    {
        *ppRect = &rect;
        return true;
    }
    GlobalPrefs& getPrefs() override { return prefs; }
    GlobalPrefs prefs;
    // ERect is ordered top, left, bottom, right, so this is 668 high and 1169 wide; the test below
    // recognises the rectangle by its right edge.
    ERect rect{0, 0, 668, 1169};
    static int s_live;
};
int HookEditor::s_live = 0;

}  // namespace

// The editor the process hook makes is the one the host opens, its preferences are the ones read
// from the plug-in's folder, and it goes with the instance.
TEST(SynthPluginProcess, TheHookMakesTheEditorTheHostGets)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("hook_editor");
    ASSERT_TRUE(Patch::replaceTextFile(folder / "Solvane FM.cfg", "Theme=3\n"));
    SynthPlugin::setProcessHooks({nullptr, nullptr, [](SynthPlugin& plugin) -> std::unique_ptr<EditorObject> {
                                      return std::make_unique<HookEditor>(plugin);
                                  }});
    auto* pPlugin = new SynthPlugin(&hostCallback, folder);
    // The instance has its editor by now. Clearing the hooks here keeps later instances from
    // getting a HookEditor.
    SynthPlugin::setProcessHooks({});
    AEffect* pEffect = pPlugin->getAeffect();
    EXPECT_EQ(HookEditor::s_live, 1);
    EXPECT_NE(pEffect->flags & effFlagsHasEditor, 0);
    ERect* pRect = nullptr;
    EXPECT_EQ(pEffect->dispatcher(pEffect, effEditGetRect, 0, 0, &pRect, 0.0f), 1);
    ASSERT_NE(pRect, nullptr);
    EXPECT_EQ(pRect->right, 1169);
    // The 3 comes from the file written above, through the settings that the hook's editor was
    // built with.
    EXPECT_EQ(pPlugin->getEditorObject().getPrefs().getThemeParam().getInt(), 3);
    pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(HookEditor::s_live, 0);
}

// Hosts create and close instances on several threads at once: the count, the hooks and the
// instance numbers stay consistent (and free of data races under the thread sanitizer).
TEST(SynthPluginProcess, InstancesMadeAndClosedOnSeveralThreadsAtOnce)
{
    s_host = FakeHost{};
    s_comInits = 0;
    s_lastGone = 0;
    SynthPlugin::setProcessHooks({[] { ++s_comInits; }, [] { ++s_lastGone; }});
    const std::int32_t before = SynthPlugin::getInstanceCount();
    constexpr int s_threads = 4;
    constexpr int s_perThread = 3;

    // Made before any thread starts, one for each thread, so two instances alive at once never
    // share a folder.
    std::vector<std::filesystem::path> folders;
    for (int t = 0; t < s_threads; ++t)
        folders.push_back(freshFolder(("threads" + std::to_string(t)).c_str()));
    std::atomic<bool> bGo{false};
    std::atomic<int> badNumbers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < s_threads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread waits for the common start, so that the first instances are made as
            // nearly together as possible.
            while (!bGo.load())
                std::this_thread::yield();
            for (int i = 0; i < s_perThread; ++i) {
                auto* pPlugin = new SynthPlugin(&hostCallback, folders[static_cast<std::size_t>(t)]);
                // Each thread closes its instance before it makes the next, so at most 4 live at
                // once and the numbers run from `before` to `before` + 3.
                if (pPlugin->getInstanceNumber() < before ||
                    pPlugin->getInstanceNumber() >= before + s_threads)
                    ++badNumbers;
                pPlugin->getAeffect()->dispatcher(pPlugin->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
            }
        });
    }
    bGo = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(SynthPlugin::getInstanceCount(), before);
    EXPECT_EQ(badNumbers, 0) << "a number counts the instances living at its creation";
    // 4 threads with 3 instances each make 12 runs of the first hook.
    EXPECT_EQ(s_comInits, s_threads * s_perThread);
    // How often the count falls to zero depends on how the threads interleave, so only a lower
    // bound holds. With another instance alive it never gets there.
    if (before == 0)
        EXPECT_GE(s_lastGone, 1);
    else
        EXPECT_EQ(s_lastGone, 0);
    SynthPlugin::setProcessHooks({});
}

TEST(SynthPluginProcess, PreferencesAreReadAtConstructionAndWrittenAtTheEnd)
{
    s_host = FakeHost{};
    const std::filesystem::path folder = freshFolder("prefs");
    // One value that is too high, one that is no number and one that is good.
    ASSERT_TRUE(
        Patch::replaceTextFile(folder / "Solvane FM.cfg", "Theme=7\nMeterRefreshRate=abc\nNumInitParts=3\n"));

    auto* pPlugin = new SynthPlugin(&hostCallback, folder);
    GlobalPrefs& prefs = pPlugin->getEditorObject().getPrefs();
    // The 7 is brought down to 4, and the text that is no number leaves the refresh rate at 15.
    EXPECT_EQ(prefs.getThemeParam().getInt(), 4);
    EXPECT_EQ(prefs.getMeterRefreshRateParam().getValue(), 15);
    EXPECT_EQ(pPlugin->getPatchState().getSettings().getInitPartCount(), 3);
    // With no patch folder named in the file, the plug-in's own folder is the library.
    EXPECT_EQ(pPlugin->getPatchState().getLibraryRoot(), folder);

    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    prefs.getThemeParam().setInt(2, &edit);
    // The file is written when the instance closes, so it is read back only after this call.
    // `prefs` refers into the closed instance and must not be used from here on.
    pPlugin->getAeffect()->dispatcher(pPlugin->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
    const std::string written = Patch::readTextFile(folder / "Solvane FM.cfg");
    EXPECT_NE(written.find("\nTheme=2\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nNumInitParts=3\n"), std::string::npos) << written;
    // The value in use is written, so the unreadable text in the file is replaced by 15.
    EXPECT_NE(written.find("\nMeterRefreshRate=15\n"), std::string::npos) << written;
}

// A four-part chunk through the host's calls: every cut of it short of its program marker is
// refused, logged and changes nothing; the whole chunk restores four parts that each sound.
TEST_F(SynthPluginTest, AFourPartChunkIsTakenWholeOrNotAtAll)
{
    configure(48000.0f, 64);
    // A bare engine that only supplies chunks. It is separate from the plug-in, so muting its
    // parts does not touch the instance under test.
    Synth::Engine source;
    source.getPatchState().startOnce({});
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
    for (int p = 1; p < 4; ++p)
        source.getPartSlots().getOrCreate(p, &load);
    // Mutes every part but `solo`, writes the state and adds the program marker that a host chunk
    // ends with.
    auto chunkSoloing = [&](int solo) {
        const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
        for (int p = 0; p < 4; ++p)
            source.getPart(p)->getParams().mute.setValue(p == solo ? 0 : 1, &edit);
        std::ostringstream os;
        source.getPatchState().writeState(os);
        return os.str() + "#0#";
    };
    const std::string chunk = chunkSoloing(0);
    const std::size_t body = chunk.size() - 3;
    // Cuts at a quarter and at half, in the middle of the last "Part=" key, right before the last
    // "Size=" and one character short of the full body.
    for (std::size_t length :
         {body / 4, body / 2, chunk.rfind("Part=") + 2, chunk.rfind("Size="), body - 1}) {
        SCOPED_TRACE(length);
        // Emptied for each cut, so an earlier refusal cannot stand in for a missing one.
        log.str("");
        std::string cut = chunk.substr(0, length);
        EXPECT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(cut.size()), cut.data()), 0);
        EXPECT_NE(log.str().find("Patch or Part is invalid/corrupt and can't be loaded:\t"),
                  std::string::npos);
        EXPECT_EQ(pPlugin->getPartCount(), 1);
        EXPECT_EQ(pPlugin->getProgramWindow().getChunkTime(), 0) << "no window for a refused chunk";
    }

    const VstInt32 noteOn = static_cast<VstInt32>(0x90), noteOff = static_cast<VstInt32>(0x80);
    auto sendNote = [&](VstInt32 status) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = 69;
        e.midiData[2] = 100;
        VstEvents events{};
        // One event fits into the array that VstEvents declares, so no extra storage is needed.
        // Both objects live on the stack and serve only until the dispatch returns.
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&e);
        dispatch(effProcessEvents, 0, 0, &events);
    };
    for (int solo = 0; solo < 4; ++solo) {
        SCOPED_TRACE(solo);
        std::string whole = chunkSoloing(solo);
        ASSERT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(whole.size()), whole.data()), 1);
        ASSERT_EQ(pPlugin->getPartCount(), 4);
        sendNote(noteOn);
        float peak = 0.0f;
        // 40 blocks of 64 are 2560 frames, about 53 ms at 48000, in which the only unmuted part
        // has to become audible.
        for (int block = 0; block < 40; ++block)
            for (float v : process(64))
                peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f);
        sendNote(noteOff);
        // 12800 frames, about 267 ms, let the released note fade before the next chunk is loaded,
        // so that its sound is not taken for the next part's.
        for (int block = 0; block < 200; ++block)
            process(64);
    }
}
