#include "render/algorithm/AlgKernels.h"

#include "SIMD/FastMathBlocks.h"
#include "records/AlgID.h"
#include "render/RenderTestSupport.h"
#include "render/algorithm/WaveShape.h"
#include "AlgIdOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

using RenderTest::KernelCall;
using Field = RenderTest::KernelCall::Field;
using Synth::AlgID;

namespace {

constexpr float s_twoPi = 6.2831855f;
constexpr double s_twoPiD = 6.283185307179586;

class AlgKernels : public RenderTest::LevelTest
{
protected:
    float sine(float x) const
    {
        float out = 0.0f;
        Synth::fastMathBlocks(level()).sin(&x, &out, 1);
        return out;
    }

    // Only operator `op` sounds: amplitude 1 at `phase`, the others silent.
    void soloOperator(KernelCall& call, int op, float phase) const
    {
        for (int other = 0; other < 6; ++other)
            call.fill(other, Field::Amplitude, other == op ? 1.0f : 0.0f);
        call.fill(op, Field::Phase, phase);
    }

    // Renders `frameCount` frames, asking `setFrame`(call, frame in call, frame from the start) for
    // each frame's inputs; the result is frame-major, one float per lane.
    std::vector<float> render(int algorithm, int frameCount,
                              const std::function<void(KernelCall&, int, int)>& setFrame)
    {
        KernelCall call(level());
        std::vector<float> out;
        for (int start = 0; start < frameCount; start += call.frames()) {
            for (int frame = 0; frame < call.frames(); ++frame)
                setFrame(call, frame, start + frame);
            call.run(_part.renderer, algorithm);
            out.insert(out.end(), call.outputs().begin(), call.outputs().end());
        }
        out.resize(static_cast<std::size_t>(frameCount) * call.lanes());
        return out;
    }

    Synth::PartData& part() { return _part.part; }
    const Synth::AlgRenderer& renderer() { return _part.renderer; }

    RenderTest::PartFixture _part;
};

// ---------------------------------------------------------------------------------------------
// The scalar reference: each network evaluated from AlgID's tables, operator by operator and lane
// by lane, deepest operators first, with the operator step written out in scalar floats and the
// build's own fast sine and waveform on single values. It shares no code with the kernels'
// generation, so an agreement to the bit shows that the kernels step, route, group and sum
// exactly as the rules say.

// The sum of terms grouped as the rule lists: a + b, (a + b) + c, (a + b) + (c + d),
// ((a + b) + (c + d)) + e, ((a + b) + (c + d)) + (e + f).
float groupedSum(const std::vector<float>& t)
{
    switch (t.size()) {
    case 1:
        return t[0];
    case 2:
        return t[0] + t[1];
    case 3:
        return (t[0] + t[1]) + t[2];
    case 4:
        return (t[0] + t[1]) + (t[2] + t[3]);
    case 5:
        return ((t[0] + t[1]) + (t[2] + t[3])) + t[4];
    case 6:
        return ((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]);
    default:
        ADD_FAILURE() << "no sum of " << t.size() << " terms";
        return 0.0f;
    }
}

// a x b + c with one rounding, as the AVX2 build's instruction does (the C library's fmaf of some
// toolchains rounds twice); called only where the processor has FMA, and named like the AVX2
// build's entries, the only code the linked-code check lets hold FMA instructions.
__attribute__((target("fma"))) float fusedMulAddAVX2(float a, float b, float c)
{
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

float reducePhaseScalar(float p, int bits)
{
    const float x = p * 0.15915494f;
    const float r = x - static_cast<float>(_mm_cvtss_si32(_mm_set_ss(x - 0.5f)));
    const std::uint32_t kept = std::bit_cast<std::uint32_t>(r + 1.0f) & (0xFFFFFFFFu << (24 - bits));
    return (std::bit_cast<float>(kept) - 1.0f) * s_twoPi;
}

class ScalarReference
{
public:
    ScalarReference(int level, const Synth::PartData& part, int algorithm)
        : _level(level), _part(part), _id(alg(algorithm)), _order{0, 1, 2, 3, 4, 5}
    {
        const std::uint8_t* pDepths = _id.getOperatorDepths();
        std::stable_sort(_order.begin(), _order.end(), [&](int a, int b) { return pDepths[a] > pDepths[b]; });
    }

    // One call: the outputs frame-major, the memory updated in place (operators x lanes).
    std::vector<float> run(KernelCall& in, std::vector<float>& memory) const
    {
        std::vector<float> out;
        for (int frame = 0; frame < in.frames(); ++frame)
            for (int lane = 0; lane < in.lanes(); ++lane)
                out.push_back(frameOfLane(in, frame, lane, memory));
        return out;
    }

private:
    float frameOfLane(KernelCall& in, int frame, int lane, std::vector<float>& memory) const
    {
        const int lanes = in.lanes();
        float y[6] = {};
        for (int op : _order) {
            const Synth::OperatorData& data = _part.operators[op];
            const int source = std::min<int>(data.fbInOp.load(), 5);
            const float scaled = (source == op ? 4.5f : 1.5f) * in.at(frame, op, Field::FeedbackAmount, lane);
            const float m = memory[source * lanes + lane];
            const float phase = in.at(frame, op, Field::Phase, lane);
            float p = _level == 3 ? fusedMulAddAVX2(scaled, m, phase) : scaled * m + phase;
            if (_part.outputBitDepth.load() < 24)
                p = reducePhaseScalar(p, _part.outputBitDepth.load());
            std::vector<float> terms;
            for (int modulator : _id.getModulatorMask(op))
                terms.push_back(14.0f * y[modulator]);
            if (!terms.empty())
                p = p + groupedSum(terms);
            float w = 0.0f;
            const float depth = in.at(frame, op, Field::Depth, lane);
            if (data.wave.load() == 0)
                Synth::fastMathBlocks(_level).sin(&p, &w, 1);
            else
                Synth::waveShapeBlock(_level)(data.wave.load(), &p, &depth, &w, 1);
            y[op] = w * in.at(frame, op, Field::Amplitude, lane);
            memory[op * lanes + lane] = (y[op] + memory[op * lanes + lane]) * 0.5f;
        }
        std::vector<float> carriers;
        for (int op : _id.getCarrierMask())
            carriers.push_back(y[op]);
        return groupedSum(carriers);
    }

    int _level;
    const Synth::PartData& _part;
    AlgID _id;
    std::vector<int> _order;
};

// Random inputs within the ranges the voices produce; the depths never reach exactly 1, so the
// waveform blends in every lane, as it does for a single value.
void randomInputs(KernelCall& call, const AlgID& id, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), phase(-s_twoPi, 2.0f * s_twoPi);
    const std::uint8_t* pDepths = id.getOperatorDepths();
    for (int frame = 0; frame < call.frames(); ++frame)
        for (int op = 0; op < 6; ++op)
            for (int lane = 0; lane < call.lanes(); ++lane) {
                call.at(frame, op, Field::FeedbackAmount, lane) = unit(random);
                call.at(frame, op, Field::Phase, lane) = phase(random);
                call.at(frame, op, Field::Depth, lane) = unit(random);
                call.at(frame, op, Field::Amplitude, lane) = unit(random) * (pDepths[op] == 0 ? 1.0f : 0.4f);
            }
}

// Each operator feeds back from itself or from an operator downstream of it, chosen at random.
void randomSettings(Synth::PartData& part, const AlgID& id, bool bWaves, std::mt19937& random)
{
    for (int op = 0; op < 6; ++op) {
        std::vector<int> sources{op};
        for (int target : id.getModulatedOperators(op))
            sources.push_back(target);
        part.operators[op].fbInOp = static_cast<std::uint8_t>(sources[random() % sources.size()]);
        const int family = static_cast<int>(random() % 13);
        const int groups[5] = {0, 1, 2, 6, 7};
        const int group = groups[random() % 5];
        part.operators[op].wave =
            bWaves ? static_cast<std::uint8_t>(family << 4 | group << 1 | static_cast<int>(random() % 2)) : 0;
    }
}

struct ReferenceCase
{
    int bits;
    bool bWaves;
};

TEST_P(AlgKernels, EveryKernelMatchesTheScalarReferenceToTheBit)
{
    const ReferenceCase cases[] = {{24, false}, {8, false}, {24, true}, {13, true}};
    std::mt19937 random(1234);
    for (const ReferenceCase& c : cases)
        for (int algorithm = 0; algorithm < AlgID::s_algorithmCount; ++algorithm) {
            SCOPED_TRACE(testing::Message() << "algorithm " << alg(algorithm).getName() << ", " << c.bits
                                            << " bits" << (c.bWaves ? ", waveforms" : ""));
            part().outputBitDepth = static_cast<std::uint8_t>(c.bits);
            randomSettings(part(), alg(algorithm), c.bWaves, random);
            const ScalarReference reference(level(), part(), algorithm);
            KernelCall call(level());
            std::vector<float> memory(6 * call.lanes(), 0.0f);
            // Three calls, so the memories carry from call to call.
            for (int n = 0; n < 3; ++n) {
                randomInputs(call, alg(algorithm), random);
                const std::vector<float> expected = reference.run(call, memory);
                call.run(renderer(), algorithm);
                for (int i = 0; i < call.frames() * call.lanes(); ++i) {
                    ASSERT_TRUE(std::isfinite(call.outputs()[i]));
                    ASSERT_EQ(call.outputs()[i], expected[i]) << "call " << n << ", value " << i;
                }
                for (int op = 0; op < 6; ++op)
                    for (int lane = 0; lane < call.lanes(); ++lane)
                        ASSERT_EQ(call.memory(op, lane), memory[op * call.lanes() + lane])
                            << "memory of operator " << op + 1 << ", lane " << lane;
            }
        }
}

// Each operator alone: a carrier's output reaches the sum with weight 1, a modulator's output
// does not reach it at all.
TEST_P(AlgKernels, CarriersAloneReachTheOutput)
{
    const float quarter = 1.5707964f;
    for (int algorithm = 0; algorithm < AlgID::s_algorithmCount; ++algorithm)
        for (int op = 0; op < 6; ++op) {
            KernelCall call(level());
            soloOperator(call, op, quarter);
            call.run(renderer(), algorithm);
            const float expected = op < alg(algorithm).getCarrierCount() ? sine(quarter) : 0.0f;
            for (float y : call.outputs())
                ASSERT_EQ(y, expected) << alg(algorithm).getName() << ", operator " << op + 1;
        }
}

// A lane that holds no voice reads all-zero inputs: it stays silent and its memory stays 0, in
// every algorithm, whatever the waveforms and the bit depth.
TEST_P(AlgKernels, LanesWithoutVoicesStaySilent)
{
    std::mt19937 random(7);
    for (int bits : {24, 8})
        for (int algorithm = 0; algorithm < AlgID::s_algorithmCount; ++algorithm) {
            part().outputBitDepth = static_cast<std::uint8_t>(bits);
            randomSettings(part(), alg(algorithm), true, random);
            KernelCall call(level());
            randomInputs(call, alg(algorithm), random);
            for (int frame = 0; frame < call.frames(); ++frame)
                for (int op = 0; op < 6; ++op)
                    for (int f = 0; f < 4; ++f)
                        for (int lane = 2; lane < call.lanes(); ++lane)
                            call.at(frame, op, static_cast<Field>(f), lane) = 0.0f;
            call.run(renderer(), algorithm);
            for (int frame = 0; frame < call.frames(); ++frame)
                for (int lane = 2; lane < call.lanes(); ++lane)
                    ASSERT_EQ(call.output(frame, lane), 0.0f) << alg(algorithm).getName();
            for (int op = 0; op < 6; ++op)
                for (int lane = 2; lane < call.lanes(); ++lane)
                    ASSERT_EQ(call.memory(op, lane), 0.0f);
        }
}

// Algorithm "5-3" (operator 6 modulates operator 5) with the other operators silent is the
// two-operator formula A sin(wc t + 14 B sin(wm t)).
TEST_P(AlgKernels, TwoOperatorsFollowTheClosedFormula)
{
    const double rate = 48000.0, carrierHz = 440.0, modulatorHz = 660.0, a = 0.8, b = 0.1;
    const auto cyclePhase = [&](double hz, int n) {
        return static_cast<float>(s_twoPiD * std::fmod(hz * n / rate, 1.0));
    };
    const std::vector<float> out = render(35, 4800, [&](KernelCall& call, int frame, int n) {
        for (int lane = 0; lane < call.lanes(); ++lane)
            for (int op = 0; op < 6; ++op) {
                call.at(frame, op, Field::Amplitude, lane) = op == 4 ? a : op == 5 ? b : 0.0f;
                call.at(frame, op, Field::Phase, lane) =
                    op == 5 ? cyclePhase(modulatorHz, n) : cyclePhase(carrierHz, n);
            }
    });
    const int lanes = this->lanes();
    for (int n = 0; n < 4800; ++n) {
        const double t = n / rate;
        const double expected =
            a * std::sin(s_twoPiD * carrierHz * t + 14.0 * b * std::sin(s_twoPiD * modulatorHz * t));
        for (int lane = 0; lane < lanes; ++lane)
            ASSERT_NEAR(out[n * lanes + lane], expected, 5e-4) << "frame " << n;
    }
}

// A 440 Hz carrier at amplitude 0.5 for one second: 880 zero crossings and a level of
// 20 log10(0.5 / sqrt 2) dBFS.
TEST_P(AlgKernels, SinePitchAndLevel)
{
    const double rate = 48000.0;
    const std::vector<float> out = render(38, 48000, [&](KernelCall& call, int frame, int n) {
        call.fill(0, Field::Amplitude, 0.5f);
        for (int lane = 0; lane < call.lanes(); ++lane)
            call.at(frame, 0, Field::Phase, lane) =
                static_cast<float>(s_twoPiD * std::fmod(440.0 * n / rate, 1.0) + 0.1);
    });
    int crossings = 0;
    double energy = 0.0;
    const int lanes = this->lanes();
    for (int n = 0; n < 48000; ++n) {
        const float y = out[n * lanes];
        energy += static_cast<double>(y) * y;
        if (n > 0 && (out[(n - 1) * lanes] < 0.0f) != (y < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(crossings, 880, 1);
    EXPECT_NEAR(10.0 * std::log10(energy / 48000.0), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.01);
}

// At 8 bits the phase before the modulation input is a whole multiple of 2 pi / 128, rounded down
// within the cycle; at 24 bits it passes untouched, even beyond one cycle.
TEST_P(AlgKernels, PhaseReductionFollowsTheBitDepth)
{
    // A phase whose cycle count is exactly 1: its fraction is 1 and its reduced phase 2 pi.
    float wholeCycle = s_twoPi;
    while (wholeCycle * 0.15915494f != 1.0f)
        wholeCycle = std::nextafter(wholeCycle, 7.0f);
    struct Row
    {
        int bits;
        float phase;
        float reduced;
    };
    const Row rows[] = {
        {8, 1.0f, 0.15625f * s_twoPi},     // 20/128 of a cycle: 0.98174775
        {8, -1.0f, 0.8359375f * s_twoPi},  // 107/128: 5.2523503
        {8, 0.999f * s_twoPi, (127.0f / 128.0f) * s_twoPi},
        {8, wholeCycle, s_twoPi},
        {8, 0.0f, 0.0f},
        {23, 1.0f, 0.0f},  // filled below: 2^22 steps per cycle
        {24, 20.0f, 20.0f},
    };
    for (Row row : rows) {
        if (row.bits == 23)
            row.reduced = (std::floor(0.15915494f * 4194304.0f) / 4194304.0f) * s_twoPi;
        part().outputBitDepth = static_cast<std::uint8_t>(row.bits);
        KernelCall call(level());
        soloOperator(call, 0, row.phase);
        call.run(renderer(), 38);
        EXPECT_EQ(call.output(0, 0), sine(row.reduced)) << row.bits << " bits, phase " << row.phase;
    }
    // A sweep over one cycle meets only the sines of the 128 steps.
    part().outputBitDepth = 8;
    std::set<float> steps;
    for (int j = 0; j <= 128; ++j)
        steps.insert(sine((static_cast<float>(j) / 128.0f) * s_twoPi));
    for (float y : render(38, 1000, [](KernelCall&call, int frame, int n) {
             call.fill(0, Field::Amplitude, 1.0f);
             for (int lane = 0; lane < call.lanes(); ++lane)
                 call.at(frame, 0, Field::Phase, lane) = s_twoPi * static_cast<float>(n) / 1000.0f;
         }))
        ASSERT_EQ(steps.count(y), 1u) << y;
}

// The modulation input is added after the reduction, so the smallest modulation still moves an
// 8-bit operator.
TEST_P(AlgKernels, ModulationIsNeverReduced)
{
    part().outputBitDepth = 8;
    const auto carrierWith = [&](float modulatorAmplitude) {
        KernelCall call(level());
        soloOperator(call, 4, 1.0f);
        call.fill(5, Field::Amplitude, modulatorAmplitude);
        call.fill(5, Field::Phase, 1.5707964f);
        call.run(renderer(), 35);
        return call.output(0, 0);
    };
    const float modulation = 14.0f * (sine(1.5707964f) * 1e-5f);
    EXPECT_EQ(carrierWith(0.0f), sine(0.98174775f));
    EXPECT_EQ(carrierWith(1e-5f), sine(0.98174775f + modulation));
    EXPECT_NE(carrierWith(1e-5f), carrierWith(0.0f));
}

// The feedback term: (scale x amount) x memory + phase, the scale 4.5 from the operator itself and
// 1.5 from another, the memory as the previous frame left it; a source beyond the six operators is
// operator 6.
TEST_P(AlgKernels, FeedbackReadsTheScaledMemoryOfItsSource)
{
    struct Row
    {
        int source;
        float scale;
        int memoryOf;
    };
    const Row rows[] = {{0, 4.5f, 0}, {1, 1.5f, 1}, {5, 1.5f, 5}, {200, 1.5f, 5}};
    for (const Row& row : rows) {
        part().operators[0].fbInOp = static_cast<std::uint8_t>(row.source);
        KernelCall call(level());
        soloOperator(call, 0, 0.25f);
        call.fill(0, Field::FeedbackAmount, 0.75f);
        for (int lane = 0; lane < call.lanes(); ++lane)
            call.memory(row.memoryOf, lane) = 0.2f;
        call.run(renderer(), 38);
        const float scaled = row.scale * 0.75f;
        const float phase = level() == 3 ? fusedMulAddAVX2(scaled, 0.2f, 0.25f) : scaled * 0.2f + 0.25f;
        EXPECT_EQ(call.output(0, 0), sine(phase)) << "source " << row.source;
    }
    // No feedback amount, no feedback, whatever the memory holds.
    part().operators[0].fbInOp = 0;
    KernelCall call(level());
    soloOperator(call, 0, 0.25f);
    for (int lane = 0; lane < call.lanes(); ++lane)
        call.memory(0, lane) = 0.7f;
    call.run(renderer(), 38);
    EXPECT_EQ(call.output(0, 0), sine(0.25f));
}

// The memory of a silent operator halves at every frame and becomes exactly 0 after 127 frames
// from 1.0, never passing through the denormal range.
TEST_P(AlgKernels, SilentMemoryDecaysToZeroWithoutDenormals)
{
    KernelCall call(level());
    for (int lane = 0; lane < call.lanes(); ++lane)
        call.memory(0, lane) = 1.0f;
    for (int frames = call.frames(); frames <= 160; frames += call.frames()) {
        call.run(renderer(), 38);
        const float m = call.memory(0, 0);
        EXPECT_NE(std::fpclassify(m), FP_SUBNORMAL);
        EXPECT_EQ(m, frames <= 126 ? std::ldexp(1.0f, -frames) : 0.0f) << frames << " frames";
    }
}

// Self-feedback turns the sine toward a sawtooth: the second harmonic grows from nothing, and the
// output stays bounded.
TEST_P(AlgKernels, SelfFeedbackAddsHarmonics)
{
    const double rate = 48000.0, hz = 375.0;  // 128 frames per cycle
    const auto secondHarmonic = [&](float amount) {
        part().operators[0].fbInOp = 0;
        const std::vector<float> out = render(38, 4096, [&](KernelCall& call, int frame, int n) {
            call.fill(0, Field::Amplitude, 1.0f);
            call.fill(0, Field::FeedbackAmount, amount);
            for (int lane = 0; lane < call.lanes(); ++lane)
                call.at(frame, 0, Field::Phase, lane) =
                    static_cast<float>(s_twoPiD * std::fmod(hz * n / rate, 1.0));
        });
        double re = 0.0, im = 0.0, peak = 0.0;
        for (int n = 1024; n < 4096; ++n) {
            const double y = out[static_cast<std::size_t>(n) * lanes()];
            EXPECT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::fabs(y));
            re += y * std::cos(2.0 * s_twoPiD * hz * n / rate);
            im += y * std::sin(2.0 * s_twoPiD * hz * n / rate);
        }
        EXPECT_LE(peak, 1.0);
        return std::hypot(re, im) / 1536.0;  // amplitude of the harmonic
    };
    EXPECT_LT(secondHarmonic(0.0f), 1e-3);
    EXPECT_GT(secondHarmonic(0.5f), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Levels, AlgKernels, testing::Values(1, 2, 3), RenderTest::levelName);

// The three builds compute the same values in the same order: SSE and AVX agree to the bit, lane
// for lane and frame for frame; AVX2 fuses the feedback term and the fast maths' multiply-adds, so
// it agrees within a small tolerance.
TEST(AlgKernelBuilds, AgreeOnRandomInputs)
{
    const Synth::CpuFeatures& cpu = Synth::CpuFeatures::get(0);
    if (!cpu.canRun(2))
        GTEST_SKIP() << "only the SSE build runs here";
    RenderTest::ScopedRenderFloatMode mode;
    RenderTest::PartFixture fixture;
    std::mt19937 random(99);
    float largest = 0.0f;
    for (int bits : {24, 10})
        for (int algorithm = 0; algorithm < AlgID::s_algorithmCount; ++algorithm) {
            SCOPED_TRACE(testing::Message() << alg(algorithm).getName() << ", " << bits << " bits");
            fixture.part.outputBitDepth = static_cast<std::uint8_t>(bits);
            randomSettings(fixture.part, alg(algorithm), true, random);
            KernelCall wide(2);
            randomInputs(wide, alg(algorithm), random);
            KernelCall wideFma = wide.forLevel(3);
            wide.run(fixture.renderer, algorithm);
            if (cpu.canRun(3))
                wideFma.run(fixture.renderer, algorithm);
            // The SSE build renders the same 8 frames of 8 lanes in four calls of 4 x 4.
            for (int half = 0; half < 2; ++half) {
                KernelCall narrow(1);
                for (int call = 0; call < 2; ++call) {
                    for (int frame = 0; frame < 4; ++frame)
                        for (int op = 0; op < 6; ++op)
                            for (int f = 0; f < 4; ++f)
                                for (int lane = 0; lane < 4; ++lane)
                                    narrow.at(frame, op, static_cast<Field>(f), lane) =
                                        wide.at(call * 4 + frame, op, static_cast<Field>(f), half * 4 + lane);
                    narrow.run(fixture.renderer, algorithm);
                    for (int frame = 0; frame < 4; ++frame)
                        for (int lane = 0; lane < 4; ++lane) {
                            const float sse = narrow.output(frame, lane);
                            ASSERT_EQ(sse, wide.output(call * 4 + frame, half * 4 + lane));
                            if (cpu.canRun(3)) {
                                const float fused = wideFma.output(call * 4 + frame, half * 4 + lane);
                                largest = std::max(largest, std::fabs(fused - sse));
                            }
                        }
                }
            }
        }
    RecordProperty("largestDifference", testing::PrintToString(largest));
    EXPECT_LT(largest, 1e-3f);
}

}  // namespace
