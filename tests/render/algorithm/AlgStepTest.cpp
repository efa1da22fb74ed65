#include "render/algorithm/AlgStep.h"

#include "SIMD/BuildDispatch.h"
#include "records/AlgTopology.h"
#include "render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using RenderTest::KernelCall;
using Field = RenderTest::KernelCall::Field;
using Synth::AlgRenderer;
using Synth::AlgVoiceLanes;
using Synth::VoiceBatch;

namespace {

// A voice as the step reads it: six operator records of four 8-float fields, the feedback
// memory and the pan, all inside the voice.
struct FakeVoice
{
    alignas(32) float operators[6][32] = {};
    alignas(32) float feedback[8] = {};
    alignas(32) float pan[8] = {};
    AlgVoiceLanes lanes{};

    FakeVoice()
    {
        for (int n = 0; n < 6; ++n)
            lanes.pOperator[n] = operators[n];
        lanes.pFeedback = feedback;
        lanes.pPan = pan;
    }
    FakeVoice(const FakeVoice&) = delete;

    float& field(int op, Field f, int frame) { return operators[op][static_cast<int>(f) * 8 + frame]; }

    void randomise(std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int op = 0; op < 6; ++op)
            for (int frame = 0; frame < 8; ++frame) {
                field(op, Field::FeedbackAmount, frame) = unit(random);
                field(op, Field::Phase, frame) = 40.0f * unit(random) - 20.0f;
                field(op, Field::Depth, frame) = unit(random);
                field(op, Field::Amplitude, frame) = unit(random);
            }
        for (int op = 0; op < 6; ++op)
            feedback[op] = 2.0f * unit(random) - 1.0f;
        for (float& p : pan)
            p = 2.0f * unit(random) - 1.0f;
    }
};

// `count` voices with random inputs.
struct RandomVoices
{
    RandomVoices(int count, std::mt19937& random)
    {
        for (int v = 0; v < count; ++v) {
            owned.push_back(std::make_unique<FakeVoice>());
            owned.back()->randomise(random);
            voices.push_back(owned.back().get());
        }
    }

    std::vector<std::unique_ptr<FakeVoice>> owned;
    std::vector<FakeVoice*> voices;
};

struct StepResult
{
    float left[8] = {};
    float right[8] = {};
};

StepResult runStep(int level, const AlgRenderer& renderer, const VoiceBatch& batch)
{
    StepResult result;
    const auto run =
        Synth::pickBuild(level, &AlgRenderer::runSSE, &AlgRenderer::runAVX, &AlgRenderer::runAVX2);
    (renderer.*run)(batch, result.left, result.right);
    return result;
}

VoiceBatch batchOf(std::vector<FakeVoice*> voices, int count)
{
    VoiceBatch batch{};
    for (std::size_t v = 0; v < voices.size(); ++v)
        batch.voices[v] = &voices[v]->lanes;
    batch.count = static_cast<std::int8_t>(count);
    return batch;
}

class AlgStep : public RenderTest::LevelTest
{
protected:
    // The kernel alone, fed the first `count` voices in their lanes and zeros in the others.
    KernelCall referenceCall(const std::vector<FakeVoice*>& voices, int count)
    {
        KernelCall call(level());
        for (int v = 0; v < count; ++v) {
            for (int frame = 0; frame < lanes(); ++frame)
                for (int op = 0; op < 6; ++op)
                    for (int f = 0; f < 4; ++f)
                        call.at(frame, op, static_cast<Field>(f), v) =
                            voices[v]->field(op, static_cast<Field>(f), frame);
            for (int op = 0; op < 6; ++op)
                call.memory(op, v) = voices[v]->feedback[op];
        }
        call.run(_part.renderer, _part.renderer.getAlgorithm().algorithm);
        return call;
    }

    void useAlgorithm(int algorithm)
    {
        _part.renderer.setAlgorithm(Synth::AlgID{static_cast<std::int8_t>(algorithm), -1});
    }

    RenderTest::PartFixture _part;
};

// Three voices in a batch whose further slots hold voices that must not be touched: the three are
// rendered exactly as the kernel renders them in lanes 0 to 2, mixed by their pans, and get their
// memories back; nothing of the others is read, mixed or written.
TEST_P(AlgStep, RendersOnlyTheBatchsVoicesAndWritesTheirMemoriesBack)
{
    std::mt19937 random(7);
    std::vector<std::unique_ptr<FakeVoice>> owned;
    std::vector<FakeVoice*> voices;
    for (int v = 0; v < 8; ++v) {
        owned.push_back(std::make_unique<FakeVoice>());
        owned.back()->randomise(random);
        owned.back()->feedback[6] = 99.0f;
        owned.back()->feedback[7] = 99.0f;
        voices.push_back(owned.back().get());
    }
    for (int algorithm : {0, 4, 21, 31}) {
        SCOPED_TRACE(algorithm);
        useAlgorithm(algorithm);
        constexpr int count = 3;
        std::vector<std::vector<float>> untouched;
        for (int v = count; v < 8; ++v)
            untouched.emplace_back(voices[v]->feedback, voices[v]->feedback + 8);
        KernelCall reference = referenceCall(voices, count);

        const StepResult result = runStep(level(), _part.renderer, batchOf(voices, count));

        for (int frame = 0; frame < lanes(); ++frame) {
            float left = 0.0f;
            float right = 0.0f;
            for (int v = 0; v < count; ++v) {
                const float r = 0.5f * voices[v]->pan[frame] + 0.5f;
                left += (1.0f - r) * reference.output(frame, v);
                right += r * reference.output(frame, v);
            }
            EXPECT_NEAR(result.left[frame], left, 1e-5f) << "frame " << frame;
            EXPECT_NEAR(result.right[frame], right, 1e-5f) << "frame " << frame;
        }
        for (int v = 0; v < count; ++v) {
            for (int op = 0; op < 6; ++op)
                EXPECT_EQ(voices[v]->feedback[op], reference.memory(op, v)) << "voice " << v << " op " << op;
            // The 8-lane builds clear the two spare floats; the 4-lane build leaves them.
            EXPECT_EQ(voices[v]->feedback[6], level() == 1 ? 99.0f : 0.0f);
        }
        for (int v = count; v < 8; ++v)
            EXPECT_EQ(std::vector<float>(voices[v]->feedback, voices[v]->feedback + 8), untouched[v - count]);
    }
}

// Fields the batch shares reach every voice's lane from the batch: the result is that of the
// voices with those values in their own records, whatever stale values the records hold.
TEST_P(AlgStep, ReadsSharedFieldsFromTheBatchForEveryVoice)
{
    // Fewer voices than lanes: the empty lanes read the shared fields too, and stay silent.
    constexpr int count = 3;
    std::mt19937 random(11);
    RandomVoices set(count, random);
    std::vector<FakeVoice*>& voices = set.voices;
    alignas(32) float feedback[8];
    alignas(32) float depth[8];
    for (int frame = 0; frame < 8; ++frame) {
        feedback[frame] = 0.6f;
        depth[frame] = 0.1f * static_cast<float>(frame);
    }
    useAlgorithm(21);
    // Operator 2's feedback and operator 5's depth are shared (waves with a depth read it).
    _part.part.operators[5].wave = 3;
    std::vector<float> memories[count];
    for (int v = 0; v < count; ++v) {
        for (int frame = 0; frame < 8; ++frame) {
            voices[v]->field(2, Field::FeedbackAmount, frame) = feedback[frame];
            voices[v]->field(5, Field::Depth, frame) = depth[frame];
        }
        memories[v].assign(voices[v]->feedback, voices[v]->feedback + 8);
    }
    KernelCall reference = referenceCall(voices, count);
    for (int v = 0; v < count; ++v) {
        std::copy(memories[v].begin(), memories[v].end(), voices[v]->feedback);
        for (int frame = 0; frame < 8; ++frame) {
            voices[v]->field(2, Field::FeedbackAmount, frame) = std::nanf("");
            voices[v]->field(5, Field::Depth, frame) = std::nanf("");
        }
    }
    VoiceBatch batch = batchOf(voices, count);
    batch.shared[2][static_cast<int>(Field::FeedbackAmount)] = feedback;
    batch.shared[5][static_cast<int>(Field::Depth)] = depth;

    const StepResult result = runStep(level(), _part.renderer, batch);

    for (int frame = 0; frame < lanes(); ++frame) {
        float left = 0.0f;
        for (int v = 0; v < count; ++v)
            left += (1.0f - (0.5f * voices[v]->pan[frame] + 0.5f)) * reference.output(frame, v);
        ASSERT_TRUE(std::isfinite(result.left[frame]));
        EXPECT_NEAR(result.left[frame], left, 1e-5f) << "frame " << frame;
    }
    for (int v = 0; v < count; ++v)
        for (int op = 0; op < 6; ++op)
            EXPECT_EQ(voices[v]->feedback[op], reference.memory(op, v)) << "voice " << v << " op " << op;
}

// A single sine carrier at full amplitude: pan -1 puts it all left, +1 all right, 0 half each.
TEST_P(AlgStep, PansEachVoiceByItsOwnPosition)
{
    useAlgorithm(31);  // six carriers
    struct Case
    {
        float pan;
        float leftShare;
    };
    for (const Case& c : {Case{-1.0f, 1.0f}, Case{0.0f, 0.5f}, Case{1.0f, 0.0f}, Case{0.5f, 0.25f}}) {
        SCOPED_TRACE(c.pan);
        FakeVoice voice;
        for (int frame = 0; frame < 8; ++frame) {
            voice.field(0, Field::Phase, frame) = 0.3f * static_cast<float>(frame + 1);
            voice.field(0, Field::Amplitude, frame) = 1.0f;
            voice.pan[frame] = c.pan;
        }
        KernelCall reference = referenceCall({&voice}, 1);
        const StepResult result = runStep(level(), _part.renderer, batchOf({&voice}, 1));
        for (int frame = 0; frame < lanes(); ++frame) {
            const float out = reference.output(frame, 0);
            ASSERT_GT(std::fabs(out), 0.1f);
            EXPECT_FLOAT_EQ(result.left[frame], c.leftShare * out);
            EXPECT_FLOAT_EQ(result.right[frame], (1.0f - c.leftShare) * out);
        }
    }
}

TEST_P(AlgStep, AnEmptyBatchOrNoAlgorithmGivesSilenceAndTouchesNoVoice)
{
    std::mt19937 random(3);
    FakeVoice voice;
    voice.randomise(random);
    const std::vector<float> memory(voice.feedback, voice.feedback + 8);

    const StepResult empty = runStep(level(), _part.renderer, batchOf({&voice}, 0));

    Synth::PartData part;
    const AlgRenderer unbound(part.operators, &part, Synth::AlgID{-1, -1});
    const StepResult none = runStep(level(), unbound, batchOf({&voice}, 1));

    for (int frame = 0; frame < lanes(); ++frame) {
        EXPECT_EQ(empty.left[frame], 0.0f);
        EXPECT_EQ(empty.right[frame], 0.0f);
        EXPECT_EQ(none.left[frame], 0.0f);
        EXPECT_EQ(none.right[frame], 0.0f);
    }
    EXPECT_EQ(std::vector<float>(voice.feedback, voice.feedback + 8), memory);
}

// What a few steps of a batch give: the left and right sums of every step, then the voices'
// memories (all 8 floats), as bit patterns.
std::vector<std::uint32_t> renderSteps(int level, AlgRenderer& renderer,
                                       const std::vector<FakeVoice*>& sources,
                                       const float* const (&shared)[6][4], int voiceKernelLimit)
{
    std::vector<std::unique_ptr<FakeVoice>> voices;
    for (const FakeVoice* pSource : sources) {
        voices.push_back(std::make_unique<FakeVoice>());
        std::copy_n(&pSource->operators[0][0], 6 * 32, &voices.back()->operators[0][0]);
        std::copy_n(pSource->feedback, 8, voices.back()->feedback);
        std::copy_n(pSource->pan, 8, voices.back()->pan);
    }
    VoiceBatch batch{};
    for (std::size_t v = 0; v < voices.size(); ++v)
        batch.voices[v] = &voices[v]->lanes;
    batch.count = static_cast<std::int8_t>(voices.size());
    std::copy(&shared[0][0], &shared[0][0] + 6 * 4, &batch.shared[0][0]);
    renderer.setVoiceKernelLimit(voiceKernelLimit);

    std::vector<float> values;
    for (int step = 0; step < 3; ++step) {
        const StepResult result = runStep(level, renderer, batch);
        values.insert(values.end(), result.left, result.left + 8);
        values.insert(values.end(), result.right, result.right + 8);
        // The phases move on, so each step starts from the memories the last one left.
        for (auto& pVoice : voices)
            for (int op = 0; op < 6; ++op)
                for (int frame = 0; frame < 8; ++frame)
                    pVoice->field(op, Field::Phase, frame) += 0.7f * static_cast<float>(op + 1);
    }
    for (auto& pVoice : voices)
        values.insert(values.end(), pVoice->feedback, pVoice->feedback + 8);
    renderer.setVoiceKernelLimit(AlgRenderer::s_defaultVoiceKernelLimit);
    std::vector<std::uint32_t> bits;
    for (float value : values)
        bits.push_back(std::bit_cast<std::uint32_t>(value));
    return bits;
}

// An operator whose feedback amount is 0 (or -0) in every lane and frame may read no memory; one
// amount above 0 in one voice and frame is enough to read it. Either way every voice's outputs
// and memories are the kernel's when it is told that every operator may feed back.
TEST_P(AlgStep, LeavesOutTheFeedbackTermOnlyWhereEveryAmountIsZero)
{
    std::mt19937 random(5);
    useAlgorithm(26);
    for (int op = 0; op < 6; ++op)
        _part.part.operators[op].fbInOp = static_cast<std::uint8_t>(op);
    const int count = lanes() - 1;
    RandomVoices set(count, random);
    std::vector<FakeVoice*>& voices = set.voices;
    for (int v = 0; v < count; ++v) {
        for (int frame = 0; frame < 8; ++frame) {
            // Operators 1 and 2: 0 everywhere, -0 in some voices; operator 3: 0 but for one
            // value, in the last frame the SSE build reads.
            voices[v]->field(0, Field::FeedbackAmount, frame) = 0.0f;
            voices[v]->field(1, Field::FeedbackAmount, frame) = v % 2 == 0 ? 0.0f : -0.0f;
            voices[v]->field(2, Field::FeedbackAmount, frame) =
                v == count - 1 && frame == lanes() - 1 ? 0.25f : 0.0f;
        }
    }
    alignas(32) float zeros[8] = {};
    alignas(32) float lastFrame[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    lastFrame[lanes() - 1] = 0.5f;
    struct Case
    {
        const char* name;
        const float* pShared4;  // operator 4's amount from the batch, or null
        const float* pShared5;  // operator 5's
    };
    for (const Case& c :
         {Case{"amounts in the voices", nullptr, nullptr}, Case{"shared amounts", zeros, lastFrame}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> memories;
        for (FakeVoice* pVoice : voices) {
            memories.emplace_back(pVoice->feedback, pVoice->feedback + 8);
            for (int frame = 0; frame < 8; ++frame) {
                if (c.pShared4 != nullptr)
                    pVoice->field(3, Field::FeedbackAmount, frame) = c.pShared4[frame];
                if (c.pShared5 != nullptr)
                    pVoice->field(4, Field::FeedbackAmount, frame) = c.pShared5[frame];
            }
        }
        KernelCall reference = referenceCall(voices, count);
        VoiceBatch batch = batchOf(voices, count);
        batch.shared[3][static_cast<int>(Field::FeedbackAmount)] = c.pShared4;
        batch.shared[4][static_cast<int>(Field::FeedbackAmount)] = c.pShared5;
        for (int v = 0; v < count; ++v)
            std::copy(memories[v].begin(), memories[v].end(), voices[v]->feedback);

        runStep(level(), _part.renderer, batch);

        for (int v = 0; v < count; ++v)
            for (int op = 0; op < 6; ++op)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(voices[v]->feedback[op]),
                          std::bit_cast<std::uint32_t>(reference.memory(op, v)))
                    << "voice " << v << " op " << op;
    }
}

// Batches of one and two voices go through the per-voice kernels, which run across the frames.
// Their sums and memories must be those of the voices-in-lanes kernel to the bit, step after
// step, whichever operators feed back (none, one or several; from themselves, from downstream or
// from a source the settings should not allow), with zero amounts shared by the batch or in the
// voices' own records, waveforms whose depth is exactly 1 in some frames (shared or not), and the
// phase reduction.
TEST_P(AlgStep, SmallBatchesGiveTheVoicesInLanesResultToTheBit)
{
    struct Case
    {
        const char* name;
        std::vector<int> algorithms;
        int bits;
        bool bWaves;
        unsigned silentFeedback;     // operators whose feedback amount is 0 in every frame
        bool bSharedFeedback;        // those amounts come from the batch
        bool bSharedDepth;           // operators 2, 4 and 6 take their depths from the batch
        bool bSelfFeedback = false;  // every operator feeds back from itself
    };
    // Each algorithm's per-voice kernel has a body for reduced phases of its own.
    std::vector<int> everyAlgorithm(Synth::AlgTopology::s_algorithmCount);
    std::iota(everyAlgorithm.begin(), everyAlgorithm.end(), 0);
    const Case cases[] = {
        {"no feedback anywhere", {0, 26, 38}, 24, false, 0x3F, true, false},
        {"operator 6 feeds back", {26, 5, 21}, 24, true, 0x1F, true, true},
        {"two feed back, zeros in the voices", {13, 21, 33}, 24, true, 0x1A, false, true},
        {"every operator feeds back, reduced phase", {3, 17, 30}, 11, true, 0x00, false, false},
        {"some feed back, reduced phase", {8, 24, 36}, 9, false, 0x2C, true, false},
        {"every algorithm, reduced phase", everyAlgorithm, 12, true, 0x2C, false, true},
        {"operator 6 feeds back from itself", {26, 5, 21}, 24, true, 0x1F, true, true, true},
        {"operator 1 feeds back from itself, reduced phase", {1, 13, 29}, 10, true, 0x3E, false, false, true},
    };
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
        for (int algorithm : c.algorithms) {
            SCOPED_TRACE(testing::Message() << c.name << ", algorithm " << algorithm);
            useAlgorithm(algorithm);
            const Synth::AlgID id = _part.renderer.getAlgorithm();
            _part.part.outputBitDepth = static_cast<std::uint8_t>(c.bits);
            for (int op = 0; op < 6; ++op) {
                std::vector<int> sources{op};
                for (int target : id.getModulatedOperators(op))
                    sources.push_back(target);
                // Operator 1 may also read an operator that modulates it, which the settings
                // never offer but the kernels must still render alike.
                for (int modulator : id.getModulatorMask(op))
                    if (op == 0)
                        sources.push_back(modulator);
                _part.part.operators[op].fbInOp =
                    static_cast<std::uint8_t>(c.bSelfFeedback ? op : sources[random() % sources.size()]);
                _part.part.operators[op].wave =
                    c.bWaves ? static_cast<std::uint8_t>((random() % 13) << 4 | (random() % 8)) : 0;
            }
            FakeVoice voices[2];
            for (FakeVoice& voice : voices) {
                voice.randomise(random);
                for (int op = 0; op < 6; ++op)
                    for (int frame = 0; frame < 8; ++frame) {
                        if (((c.silentFeedback >> op) & 1) != 0)
                            voice.field(op, Field::FeedbackAmount, frame) =
                                c.bSharedFeedback ? std::nanf("") : 0.0f;
                        if (frame % 3 == 0)
                            voice.field(op, Field::Depth, frame) = 1.0f;
                    }
            }
            alignas(32) float zeros[8] = {};
            alignas(32) float depth[8];
            for (int frame = 0; frame < 8; ++frame)
                depth[frame] = frame % 2 == 0 ? 1.0f : unit(random);
            const float* shared[6][4] = {};
            for (int op = 0; op < 6; ++op) {
                if (c.bSharedFeedback && ((c.silentFeedback >> op) & 1) != 0)
                    shared[op][static_cast<int>(Field::FeedbackAmount)] = zeros;
                if (c.bSharedDepth && op % 2 == 1)
                    shared[op][static_cast<int>(Field::Depth)] = depth;
            }
            for (const std::vector<FakeVoice*>& batch :
                 {std::vector<FakeVoice*>{&voices[0]}, std::vector<FakeVoice*>{&voices[0], &voices[1]}}) {
                SCOPED_TRACE(testing::Message() << batch.size() << " voices");
                EXPECT_EQ(renderSteps(level(), _part.renderer, batch, shared,
                                      AlgRenderer::s_defaultVoiceKernelLimit),
                          renderSteps(level(), _part.renderer, batch, shared, 0));
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, AlgStep, testing::Values(1, 2, 3), RenderTest::levelName);

// The same voices through each build: AVX and AVX2 over 8 frames, SSE over the first 4. The
// wide builds render 8 voices, the narrow one the first 4, so the wide builds are compared on a
// batch of those 4 as well.
TEST(AlgStepBuilds, AgreeOnRandomInputs)
{
    const Synth::CpuFeatures& cpu = Synth::CpuFeatures::get(0);
    if (!cpu.canRun(2))
        GTEST_SKIP() << "only the SSE build runs here";
    RenderTest::ScopedRenderFloatMode mode;
    RenderTest::PartFixture fixture;
    std::mt19937 random(11);
    float largest = 0.0f;
    for (int algorithm = 0; algorithm < Synth::AlgID::s_algorithmCount; algorithm += 5) {
        SCOPED_TRACE(algorithm);
        fixture.renderer.setAlgorithm(Synth::AlgID{static_cast<std::int8_t>(algorithm), -1});
        FakeVoice voices[3][4];
        for (int v = 0; v < 4; ++v) {
            voices[0][v].randomise(random);
            for (int build = 1; build < 3; ++build) {
                std::copy_n(&voices[0][v].operators[0][0], 6 * 32, &voices[build][v].operators[0][0]);
                std::copy_n(voices[0][v].feedback, 8, voices[build][v].feedback);
                std::copy_n(voices[0][v].pan, 8, voices[build][v].pan);
            }
        }
        StepResult results[3];
        for (int build = 0; build < 3; ++build) {
            if (!cpu.canRun(build + 1))
                continue;
            results[build] = runStep(
                build + 1, fixture.renderer,
                batchOf({&voices[build][0], &voices[build][1], &voices[build][2], &voices[build][3]}, 4));
        }
        for (int frame = 0; frame < 8; ++frame)
            for (int build = 0; build < 3; ++build) {
                if (!cpu.canRun(build + 1) || (build == 0 && frame >= 4))
                    continue;
                largest = std::max({largest, std::fabs(results[build].left[frame] - results[1].left[frame]),
                                    std::fabs(results[build].right[frame] - results[1].right[frame])});
            }
        // The memories after 8 frames (AVX, AVX2) agree; SSE's are 4 frames in.
        if (cpu.canRun(3))
            for (int v = 0; v < 4; ++v)
                for (int op = 0; op < 6; ++op)
                    largest =
                        std::max(largest, std::fabs(voices[2][v].feedback[op] - voices[1][v].feedback[op]));
    }
    RecordProperty("largestDifference", testing::PrintToString(largest));
    EXPECT_LT(largest, 1e-3f);
}

}  // namespace
