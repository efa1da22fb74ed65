#include "SIMD/CpuFeatures.h"
#include "synth/EditorNotifier.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartStepContext.h"

#include "Parameters/ParamChangeContext.h"
#include "render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Synth::Engine;
using Synth::PartStepContext;

namespace {

constexpr unsigned s_renderMxcsr = 0x8000u | 0x0040u | 0x1F80u;

// What one part saw of one step.
struct StepRecord
{
    const Synth::PartEngine* pPart;
    int frame;
    PartStepContext context;
    unsigned mxcsr;
};

// The part render step is replaced by one that records its calls and runs the test's action,
// which writes what the parts would have rendered.
struct Recorder
{
    std::vector<StepRecord> steps;
    std::function<void(float* const*, int, float* const*, PartStepContext*)> action;
};
Recorder* s_pRecorder = nullptr;

bool recordingStep(Synth::PartEngine& part, float* const* ppOut, int frame, float* const* ppSends,
                   PartStepContext* pContext)
{
    s_pRecorder->steps.push_back({&part, frame, *pContext, _mm_getcsr()});
    if (s_pRecorder->action)
        s_pRecorder->action(ppOut, frame, ppSends, pContext);
    return false;
}

class RecordingEngine : public Engine
{
public:
    explicit RecordingEngine(int level) : Engine(2, level) { setPartStep(&recordingStep); }
};

struct NotifierRecorder final : Synth::EditorNotifier
{
    std::vector<int> blocks;
    float* const* ppLast = nullptr;
    void processingStarted() override {}
    void processingStopped() override {}
    void blockOutput(int frames, int zero, float* const* ppChannels) override
    {
        EXPECT_EQ(zero, 0);
        blocks.push_back(frames);
        ppLast = ppChannels;
    }
    void partStepOutput() override {}
    void midiActivity() override {}
    void voicesChanged() override {}
};

// Each build of the driver on an engine of that level, configured and running, with a recording
// part step.
class EngineBlock : public testing::TestWithParam<int>
{
protected:
    static constexpr int s_blockSize = 64;

    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        s_pRecorder = &recorder;
        pEngine = std::make_unique<RecordingEngine>(GetParam());
        pEngine->setup(48000, s_blockSize, 2, 64);
        pEngine->resume();
    }
    void TearDown() override { s_pRecorder = nullptr; }

    int lanes() const { return GetParam() == 1 ? 4 : 8; }
    Engine& engine() { return *pEngine; }
    float out(int channel, int frame) { return engine().getOutputBuffers()[channel][frame]; }

    // Flags and ticks of the first part's steps, in order.
    std::vector<std::uint8_t> flags() const
    {
        std::vector<std::uint8_t> result;
        for (const StepRecord& r : recorder.steps)
            result.push_back(r.context.partFlags);
        return result;
    }

    Recorder recorder;
    std::unique_ptr<RecordingEngine> pEngine;
};

}  // namespace

TEST_P(EngineBlock, TwoStepsWithThePartFlagsInTheFirstOnly)
{
    engine().requestPatchReset();
    engine().requestVoicesOff();
    engine().render(2 * lanes(), false, false);
    ASSERT_EQ(recorder.steps.size(), 2u);
    EXPECT_EQ(recorder.steps[0].frame, 0);
    EXPECT_EQ(recorder.steps[1].frame, lanes());
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{3, 0}));
    EXPECT_EQ(recorder.steps[0].context.eventOffset, 0);

    // Each request is acted on once; a transport start restarts the sources alone.
    recorder.steps.clear();
    engine().render(lanes(), false, false);
    engine().render(lanes(), true, true);
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{0, PartStepContext::s_resetModSources}));
    // Carried frames were served first: the offset is the lane count.
    EXPECT_EQ(recorder.steps[1].context.eventOffset, lanes());
}

TEST_P(EngineBlock, EveryPreparedPartRendersEachStepWithItsOwnContext)
{
    engine().getPartSlots().getOrCreate(1, nullptr);
    recorder.action = [](float* const*, int, float* const*, PartStepContext* pContext) {
        // A part that changes its copy must not change what the next part sees.
        pContext->partFlags = 0x40;
    };
    engine().requestVoicesOff();
    engine().render(lanes(), false, false);
    ASSERT_EQ(recorder.steps.size(), 2u);
    EXPECT_EQ(recorder.steps[0].pPart, engine().getPart(0));
    EXPECT_EQ(recorder.steps[1].pPart, engine().getPart(1));
    EXPECT_EQ(recorder.steps[1].context.partFlags, PartStepContext::s_killVoices);
}

TEST_P(EngineBlock, RequestMadeDuringABlockTakesEffectAtTheNext)
{
    recorder.action = [this](float* const*, int frame, float* const*, PartStepContext*) {
        if (frame == 0 && recorder.steps.size() == 1)
            engine().requestPatchReset();
    };
    for (int i = 0; i < 3; ++i)
        engine().render(lanes(), false, false);
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{0, PartStepContext::s_resetModSources, 0}));
}

TEST_P(EngineBlock, ControlTickEveryControlPeriodAcrossBlocks)
{
    const int blocks = 2 * Engine::s_controlPeriod / s_blockSize + 1;
    for (int i = 0; i < blocks; ++i)
        engine().render(s_blockSize, false, false);
    std::vector<int> tickSteps;
    for (std::size_t i = 0; i < recorder.steps.size(); ++i)
        if (recorder.steps[i].context.controlTick)
            tickSteps.push_back(static_cast<int>(i));
    const int period = Engine::s_controlPeriod / lanes();  // 32 steps at 8 lanes, 64 at 4
    EXPECT_EQ(tickSteps, (std::vector<int>{0, period, 2 * period}));

    // Resuming starts a new period.
    engine().render(lanes(), false, false);
    engine().resume();
    recorder.steps.clear();
    engine().render(lanes(), false, false);
    EXPECT_TRUE(recorder.steps[0].context.controlTick);
}

TEST_P(EngineBlock, DcBlockerDecaysAConstantAndClampsToFullScale)
{
    float input = 0.5f;
    recorder.action = [&input, this](float* const* ppOut, int frame, float* const*, PartStepContext*) {
        for (int k = 0; k < lanes(); ++k) {
            ppOut[0][frame + k] += input;
            ppOut[1][frame + k] += -input;
        }
    };
    engine().render(2 * lanes(), false, false);
    EXPECT_FLOAT_EQ(out(0, 0), 0.4995f);
    EXPECT_FLOAT_EQ(out(1, 0), -0.4995f);
    float expected = 0.4995f;
    for (int k = 1; k < 2 * lanes(); ++k) {
        expected *= 0.999f;
        EXPECT_NEAR(out(0, k), expected, 1e-6f) << "frame " << k;
        EXPECT_NEAR(out(1, k), -expected, 1e-6f) << "frame " << k;
    }

    // A step far beyond full scale comes out as exactly +1 and -1.
    input = 3.0f;
    engine().render(lanes(), false, false);
    EXPECT_EQ(out(0, 0), 1.0f);
    EXPECT_EQ(out(1, 0), -1.0f);
}

TEST_P(EngineBlock, OutputIsClearedEachBlockAndSendsNeverReachItWhileTheReverbIsOff)
{
    // The reverb is off from the start; it notices in its first pass and fades out its output.
    for (int i = 0; i < 100 && engine().getReverb().isActive(); ++i)
        engine().render(s_blockSize, false, false);
    ASSERT_FALSE(engine().getReverb().isActive());

    bool bWrite = true;
    recorder.action = [&bWrite, this](float* const* ppOut, int frame, float* const* ppSends,
                                      PartStepContext*) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < lanes(); ++k) {
                EXPECT_EQ(ppSends[c][k], 0.0f) << "sends are cleared every step";
                // Alternating, so that the DC blocker would let it through.
                ppSends[c][k] = k % 2 == 0 ? 0.25f : -0.25f;
                if (bWrite)
                    ppOut[c][frame + k] += 0.5f;
            }
    };
    engine().render(s_blockSize, false, false);
    bWrite = false;
    engine().render(s_blockSize, false, false);
    // Only the DC blocker's memory of the first block remains: a small negative tail, neither the
    // previous block's output nor the sends.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < s_blockSize; ++k)
            EXPECT_NEAR(out(c, k), -0.025f, 0.01f) << "channel " << c << ", frame " << k;
}

TEST_P(EngineBlock, ActiveReverbAddsItsWetSignal)
{
    SwitchParam& on = engine().getReverb().params().on;
    const ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    on.setNormalised(1.0f, &context);
    engine().getReverb().params().level.setNormalised(1.0f, &context);
    recorder.action = [this](float* const*, int frame, float* const* ppSends, PartStepContext*) {
        if (frame == 0)
            ppSends[0][0] = ppSends[1][0] = 1.0f;
    };
    float peak = 0.0f;
    for (int i = 0; i < 100; ++i) {
        engine().render(s_blockSize, false, false);
        for (int k = 0; k < s_blockSize; ++k)
            peak = std::max(peak, std::abs(out(0, k)));
    }
    EXPECT_GT(peak, 0.0f);
}

TEST_P(EngineBlock, FloatModeIsTheRenderSettingInsideAndTheCallersAfter)
{
    const unsigned callers = _mm_getcsr();
    // Round toward zero, no flush-to-zero: unlike the render setting in every part.
    _mm_setcsr(0x1F80u | 0x6000u);
    engine().render(lanes(), false, false);
    EXPECT_EQ(_mm_getcsr(), 0x1F80u | 0x6000u);
    ASSERT_EQ(recorder.steps.size(), 1u);
    EXPECT_EQ(recorder.steps[0].mxcsr & ~0x3Fu, s_renderMxcsr);

    // A part render that throws leaves the float mode and the engine mutex as they were before.
    recorder.action = [](float* const*, int, float* const*, PartStepContext*) {
        throw std::runtime_error("part failed");
    };
    EXPECT_THROW(engine().render(lanes(), false, false), std::runtime_error);
    EXPECT_EQ(_mm_getcsr(), 0x1F80u | 0x6000u);
    _mm_setcsr(callers);
    recorder.action = nullptr;
    engine().selectPart(0);  // would wait for ever on a mutex left locked
    engine().render(lanes(), false, false);
}

TEST_P(EngineBlock, EndOfBlockFeedsTheEditorEmptiesTheQueueAndClearsTheTempoFlag)
{
    NotifierRecorder notifier;
    engine().setEditorNotifier(&notifier);
    engine().getMidiQueue().push({0x90, 60, 100, 0});
    engine().getParams().setHostTempo(140.0);
    ASSERT_TRUE(engine().getParams().getTempo().isDirty());
    engine().render(2 * lanes(), false, false);
    EXPECT_EQ(notifier.blocks, (std::vector<int>{2 * lanes()}));
    EXPECT_EQ(notifier.ppLast, engine().getOutputBuffers());
    EXPECT_TRUE(engine().getMidiQueue().getEvents().empty());
    EXPECT_FALSE(engine().getParams().getTempo().isDirty());
    engine().setEditorNotifier(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Builds, EngineBlock, testing::Values(1, 2, 3), RenderTest::levelName);
