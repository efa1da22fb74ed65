#pragma once

#include "synth/params/ParamsTestSupport.h"

#include "SIMD/CpuFeatures.h"
#include "records/ModProvider.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/params/groups/LfoParams.h"
#include "synth/params/groups/ModEnvParams.h"
#include "synth/params/groups/SnHParams.h"
#include "synth/voice/Note.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace ModSourceTest {

// A provider whose source values and destination sums the test sets, lane by lane, and which
// records what it was asked.
struct FakeProvider : Synth::ModProvider
{
    struct SourceRequest
    {
        int source;
        int polarity;
        bool bStepLevel;
    };

    Synth::Note& getNote() override { return note; }
    float getVelocityScale(int op) override { return velocityScale[op]; }

    void getSourceValueSSE(int source, int polarity, bool bStepLevel, float* pOut) override
    {
        source_(source, polarity, bStepLevel, pOut, 4);
    }
    void getSourceValueAVX(int source, int polarity, bool bStepLevel, float* pOut) override
    {
        source_(source, polarity, bStepLevel, pOut, 8);
    }
    void getSourceValueAVX2(int source, int polarity, bool bStepLevel, float* pOut) override
    {
        source_(source, polarity, bStepLevel, pOut, 8);
    }
    void getDestinationSumSSE(int destination, float* pOut) override { sum_(destination, pOut, 4); }
    void getDestinationSumAVX(int destination, float* pOut) override { sum_(destination, pOut, 8); }
    void getDestinationSumAVX2(int destination, float* pOut) override { sum_(destination, pOut, 8); }

    // Sets a source's bipolar value in every lane.
    void setSource(int source, float value) { sources[source].fill(value); }

    Synth::Note note;
    std::array<float, 7> velocityScale{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<std::array<float, 8>, 18> sources{};  // bipolar values per lane
    std::array<float, 9> destinationSums{};
    std::vector<SourceRequest> sourceRequests;
    std::vector<int> destinationRequests;

private:
    void source_(int source, int polarity, bool bStepLevel, float* pOut, int lanes)
    {
        sourceRequests.push_back({source, polarity, bStepLevel});
        for (int i = 0; i < lanes; ++i) {
            const float v = sources[source][i];
            pOut[i] = polarity == 0 ? v : polarity == 1 ? 0.5f * v + 0.5f : std::abs(v);
        }
    }
    void sum_(int destination, float* pOut, int lanes)
    {
        destinationRequests.push_back(destination);
        for (int i = 0; i < lanes; ++i)
            pOut[i] = destinationSums[destination];
    }
};

// A part's modulator groups, bound to an engine part that records source uses, and its rate
// record at 48 kHz without oversampling.
struct ModulatorGroups
{
    TestRoot root;
    ParameterFloatPos sampleRate{
        &root, "SR - NON-PUBLIC!", {.init = 48000.0f, .min = 1.0f, .max = 400000.0f}};
    RecordingEngine engine;
    Synth::LfoParams lfo1{&root, 0, &root.tempo, &sampleRate, &engine};
    Synth::LfoParams lfo2{&root, 1, &root.tempo, &sampleRate, &engine};
    Synth::SnHParams snh{&root, lfo1, lfo2, &root.tempo, &sampleRate, &engine};
    Synth::ModEnvParams modEnv{&root, &root.tempo, &engine};
    Synth::OversamplingFilterCache rateRecord{48000, 1, 2};
};

// A test run once per build; a build the processor cannot run is skipped (the emulator run,
// without AVX, runs the SSE build only).
class AtLevel : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }
    int level() const { return GetParam(); }
    int lanes() const { return GetParam() == 1 ? 4 : 8; }
};

inline const char* levelName(const testing::TestParamInfo<int>& info)
{
    return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
}

inline Synth::Note makeNote(int key, int velocity, Synth::Note::StartKind kind = Synth::Note::StartKind::New)
{
    return Synth::Note(
        Synth::NoteEvent{0, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)}, 0, 1, kind,
        nullptr);
}

}  // namespace ModSourceTest
