// Notes as a host sends them: through processEvents, setParameter and processReplacing of the
// plug-in object, heard in its output.
#include "plugin/SynthPlugin.h"

#include "common/TempFolder.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

VstIntPtr notesHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::filesystem::path freshNotesFolder()
{
    return testsupport::freshFolderOfProcess("note-events");
}

class HostNoteEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SynthPlugin::setLogStream(&log);
        pPlugin = new SynthPlugin(&notesHostCallback, folder);
        pEffect = pPlugin->getAeffect();
    }
    void TearDown() override
    {
        pEffect->dispatcher(pEffect, effClose, 0, 0, nullptr, 0.0f);
        SynthPlugin::setLogStream(&std::cout);
        EXPECT_TRUE(log.str().empty()) << log.str();
    }

    void configure(VstInt32 block)
    {
        if (blockSize != 0)
            pEffect->dispatcher(pEffect, effMainsChanged, 0, 0, nullptr, 0.0f);
        blockSize = block;
        pEffect->dispatcher(pEffect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        pEffect->dispatcher(pEffect, effSetBlockSize, 0, block, nullptr, 0.0f);
        pEffect->dispatcher(pEffect, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    // One MIDI event of the coming block.
    void send(std::uint8_t status, std::uint8_t key, std::uint8_t velocity, VstInt32 offset)
    {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = offset;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(key);
        event.midiData[2] = static_cast<char>(velocity);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        pEffect->dispatcher(pEffect, effProcessEvents, 0, 0, &events, 0.0f);
    }
    // Renders `seconds` of host blocks and answers the peak of both channels.
    float play(float seconds)
    {
        std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left);
        float* outputs[2] = {left.data(), right.data()};
        float peak = 0.0f;
        for (int n = static_cast<int>(std::ceil(seconds * 44100.0f / static_cast<float>(blockSize))); n > 0;
             --n) {
            pEffect->processReplacing(pEffect, nullptr, outputs, blockSize);
            for (std::size_t i = 0; i < left.size(); ++i)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        return peak;
    }
    void setPartParameter(const ParameterBase& param, float value)
    {
        pEffect->setParameter(pEffect, param.getHostIndex(), value);
    }
    Synth::PartParams& part() { return *pPlugin->getParams().getPart(0); }

    std::ostringstream log;
    std::filesystem::path folder = freshNotesFolder();
    SynthPlugin* pPlugin = nullptr;
    AEffect* pEffect = nullptr;
    VstInt32 blockSize = 0;
};

// A note-off stamped at or past the end of its block (a host's fault) still ends its note, on the
// block's last frame, whether or not the block is a whole number of engine steps.
TEST_F(HostNoteEvents, ANoteOffStampedPastItsBlockStillEndsTheNote)
{
    const struct
    {
        VstInt32 block;
        VstInt32 offset;
    } cases[] = {{64, 63}, {64, 64}, {64, 71}, {64, 72}, {64, 100}, {100, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", note-off at " << c.offset);
        configure(c.block);
        send(0x90, 60, 100, 0);
        ASSERT_GT(play(0.1f), 0.01f);
        send(0x80, 60, 64, c.offset);
        play(static_cast<float>(c.block) / 44100.0f);
        EXPECT_TRUE(pPlugin->getPart(0)->getAllocator().allReleased());
        play(2.0f);
        EXPECT_LT(play(0.1f), 1e-5f);
    }
}

// A part silenced by "Mute" takes no new note, but a note-off sent while it is silent still ends
// its note: once heard again the part does not play the released note forever.
TEST_F(HostNoteEvents, AMutedPartStillTakesNoteOffsButNoNoteOns)
{
    configure(64);
    send(0x90, 60, 100, 10);
    ASSERT_GT(play(0.1f), 0.01f);
    setPartParameter(part().mute, 1.0f);
    play(0.05f);  // the level fades out within 1000 frames
    EXPECT_LT(play(0.1f), 1e-5f);
    send(0x80, 60, 64, 5);
    send(0x90, 67, 100, 6);
    EXPECT_LT(play(0.1f), 1e-5f);
    setPartParameter(part().mute, 0.0f);
    play(2.0f);
    EXPECT_LT(play(0.1f), 1e-5f);

    // Sustain taken while silent holds the note past its note-off, until the pedal lifts.
    send(0x90, 62, 100, 0);
    ASSERT_GT(play(0.1f), 0.01f);
    setPartParameter(part().mute, 1.0f);
    play(0.1f);
    send(0xB0, 64, 127, 0);
    send(0x80, 62, 64, 1);
    play(0.1f);
    setPartParameter(part().mute, 0.0f);
    EXPECT_GT(play(0.1f), 0.01f);
    send(0xB0, 64, 0, 0);
    play(2.0f);
    EXPECT_LT(play(0.1f), 1e-5f);
}

}  // namespace
