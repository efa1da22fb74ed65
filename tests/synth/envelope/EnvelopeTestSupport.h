#pragma once

#include "synth/modulation/ModSourceTestSupport.h"

#include "records/PartData.h"
#include "synth/envelope/EnvelopeCore.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace EnvelopeTest {

using namespace Synth;
using namespace ModSourceTest;

// What a run of steps produced: every frame's value and the stage each frame was rendered in.
struct Trace
{
    std::vector<float> values;
    std::vector<int> stages;

    // Frames rendered in `stage` (all of its visits).
    int framesIn(int stage) const
    {
        return static_cast<int>(std::count(stages.begin(), stages.end(), stage));
    }
    // The first frame rendered in `stage`, or -1.
    int firstIn(int stage) const
    {
        const auto it = std::find(stages.begin(), stages.end(), stage);
        return it == stages.end() ? -1 : static_cast<int>(it - stages.begin());
    }
    // The stages in the order they were visited, each visit once.
    std::vector<int> visits() const
    {
        std::vector<int> v;
        for (int s : stages)
            if (v.empty() || v.back() != s)
                v.push_back(s);
        return v;
    }
    float maxJump() const
    {
        float m = 0.0f;
        for (std::size_t i = 1; i < values.size(); ++i)
            m = std::max(m, std::fabs(values[i] - values[i - 1]));
        return m;
    }
};

// An operator envelope of a voice run at one build, with the envelope settings at hand.
struct OperatorRig : private EnvelopeOwner
{
    // level: the build step() runs (1 SSE, 2 AVX, 3 AVX2).
    explicit OperatorRig(int level = 3) : rigLevel(level) {}

    const LevelDbParam& getAmplitudeParam() const override { return amplitude; }
    const OperatorRole& getRole() const override { return role; }
    EnvelopeGroup* getOperatorEnvelope(int) override { return &group; }
    bool isPartFlagSet() const override { return false; }

    // Free times in seconds (delay, attack, decay 1, decay 2) and the four levels.
    void setTimes(float delay, float attack, float decay1, float decay2)
    {
        group.delayTime.setValue(delay, &editContext());
        group.attackTime.setValue(attack, &editContext());
        group.decay1Time.setValue(decay1, &editContext());
        group.decay2Time.setValue(decay2, &editContext());
    }
    void setLevels(float attack, float decay1, float sustain, float release)
    {
        group.attackLevel.setValue(attack, &editContext());
        group.decay1Level.setValue(decay1, &editContext());
        group.sustainLevel.setValue(sustain, &editContext());
        group.releaseLevel.setValue(release, &editContext());
    }
    void setSlopes(int slope)
    {
        for (auto* p : {&group.attackSlope, &group.decay1Slope, &group.decay2Slope, &group.releaseSlope})
            p->setInt(slope, &editContext());
    }
    void setLoop(int start, int end)
    {
        group.loopStart.setInt(start, &editContext());
        group.loopEnd.setInt(end, &editContext());
        group.looping.setInt(1, &editContext());
    }

    void noteOn(int key = 60, int velocity = 64, Note::StartKind kind = Note::StartKind::New)
    {
        voice.note = makeNote(key, velocity, kind);
        core.noteOn(voice.note, true);
    }
    void noteOff()
    {
        voice.note.setRelease(64);
        core.release(voice.note);
    }

    void step(Trace& t, int steps, bool bTick = true)
    {
        alignas(32) float out[8];
        for (int i = 0; i < steps; ++i) {
            switch (rigLevel) {
            case 1:
                core.stepOperatorSSE(bTick, out);
                break;
            case 2:
                core.stepOperatorAVX(bTick, out);
                break;
            default:
                core.stepOperatorAVX2(bTick, out);
                break;
            }
            const EnvelopeCore::StageState& st = core.stageState();
            if (st.fadeLeft > 0) {
                ASSERT_GE(st.fadeExponent, 3);
                ASSERT_LE(st.fadeExponent, 8);
            }
            for (int k = 0; k < (rigLevel == 1 ? 4 : 8); ++k) {
                t.values.push_back(out[k]);
                t.stages.push_back(core.getStage());
            }
        }
    }
    // Steps until the envelope renders `stage` no more (at most `limit` frames).
    void stepThrough(Trace& t, int stage, int limit = 1 << 20)
    {
        while (static_cast<int>(t.values.size()) < limit) {
            step(t, 1);
            if (core.getStage() > stage)
                return;
        }
    }

    int rigLevel;
    TestRoot root;
    RecordingEngine engine;
    PartData data;
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    OperatorRole role{&data.algorithm, 0};
    LevelDbParam amplitude{&root, role, {&data.operators[0].amplitude, nullptr}};
    EnvelopeGroup group{&root, 0, "Op1 Env", this, &root.tempo, &engine};
    OversamplingFilterCache rateRecord{48000, 1, 2};
    FakeProvider voice;
    EnvelopeCore core{0, group, rateRecord, &voice};
};

}  // namespace EnvelopeTest
