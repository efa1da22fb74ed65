// A state the host saves as a chunk and restores into a new instance plays the same samples: every
// live value reads back from its stored text exactly as it was.
#include "common/TempFolder.h"
#include "plugin/SynthPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every opcode but the version query is answered with 0, so the instance gets nothing from its
// host except kVstVersion.
VstIntPtr chunkHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One plug-in instance as a host drives it: configured, fed a chord, rendered in host blocks.
class HostedInstance
{
public:
    // The object made with new is kept only through its AEffect. The destructor sends effClose and
    // does not touch the effect again.
    explicit HostedInstance(const std::filesystem::path& folder)
        : _pEffect((new SynthPlugin(&chunkHostCallback, folder))->getAeffect())
    {}
    ~HostedInstance() { dispatch(effClose); }
    // A copy would hold the same AEffect, and the two destructors would send effClose to it twice.
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    }

    std::string getChunk()
    {
        void* pData = nullptr;
        // The plug-in sets pData to its own memory. The bytes are copied out by size, so the
        // returned string outlives the instance and may contain zeros.
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &pData);
        return size > 0 ? std::string(static_cast<const char*>(pData), static_cast<std::size_t>(size))
                        : std::string();
    }
    // Taken by value because data() of a non-const string gives the writable pointer that the
    // void* parameter needs.
    bool setChunk(std::string chunk)
    {
        return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 1;
    }

    // A chord held for the whole render, then the left and the right channel one after the other.
    std::vector<float> renderChord(VstInt32 blocks)
    {
        constexpr VstInt32 s_block = 128;
        // Rate and block size come before effMainsChanged switches processing on, the usual VST
        // order.
        dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(effSetBlockSize, 0, s_block);
        dispatch(effMainsChanged, 0, 1);

        std::vector<VstMidiEvent> notes;
        for (const char key : {48, 55, 64, 71}) {
            VstMidiEvent& e = notes.emplace_back();
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            // Keys 48, 55, 64 and 71 start at frames 8, 15, 24 and 31, all inside the first block
            // of 128 but none on the same frame.
            e.deltaFrames = key - 40;
            e.midiData[0] = static_cast<char>(0x90);
            e.midiData[1] = key;
            e.midiData[2] = 100;
        }
        // The extra bytes give the pointer array behind numEvents room for every note. Pointers
        // are taken only after the notes vector is complete, since its growth would move the
        // events.
        std::vector<char> storage(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
        auto* pEvents = reinterpret_cast<VstEvents*>(storage.data());
        pEvents->numEvents = static_cast<VstInt32>(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i)
            pEvents->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
        dispatch(effProcessEvents, 0, 0, pEvents);

        std::vector<float> left, right;
        std::vector<float> blockLeft(s_block), blockRight(s_block);
        for (VstInt32 b = 0; b < blocks; ++b) {
            float* outputs[2] = {blockLeft.data(), blockRight.data()};
            _pEffect->processReplacing(_pEffect, nullptr, outputs, s_block);
            left.insert(left.end(), blockLeft.begin(), blockLeft.end());
            right.insert(right.end(), blockRight.begin(), blockRight.end());
        }
        // With 80 blocks of 128 frames the result holds 20480 samples: an index from 10240 on
        // belongs to the right channel.
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

private:
    AEffect* _pEffect;
};

// Compares bit patterns, so 0 and -0 differ while equal NaN patterns match. When one vector is the
// beginning of the other, the answer is the shorter length; npos means identical.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

}  // namespace

TEST(ChunkRoundTrip, ARestoredStateRendersTheSameSamples)
{
    const testsupport::ScopedTempFolder scoped("solvane_chunk_round_trip");
    const std::filesystem::path& folder = scoped.path();
    std::string chunk;
    std::vector<float> original;
    {
        // The first instance is closed before the second one opens the same folder. Its chunk is
        // taken before the chord, so it holds the state from which the render started.
        HostedInstance first(folder);
        chunk = first.getChunk();
        original = first.renderChord(80);
    }
    HostedInstance restored(folder);
    ASSERT_TRUE(restored.setChunk(chunk));
    // The same text up to the program marker the host calls add at its end.
    const std::string again = restored.getChunk();
    // Cutting at the last line break leaves the marker out of the comparison, so the two instances
    // may name different current programs.
    EXPECT_TRUE(again.substr(0, again.rfind('\n')) == chunk.substr(0, chunk.rfind('\n')))
        << "the restored state writes another text";
    const std::vector<float> rendered = restored.renderChord(80);

    float peak = 0.0f;
    for (float s : original)
        peak = std::max(peak, std::abs(s));
    // Two silent renders would also be identical, so the match counts only if the chord is heard.
    ASSERT_GT(peak, 0.01f) << "the chord sounds";
    const std::size_t at = firstDifference(original, rendered);
    // This has to stop the test first: with unequal sizes, `at` could lie past the end of one
    // vector. The message below indexes with it, but is evaluated only on failure, so npos is
    // never used as an index.
    ASSERT_EQ(original.size(), rendered.size());
    EXPECT_EQ(at, std::string::npos) << "sample " << at << ": " << original[at] << " against "
                                     << rendered[at];
}
