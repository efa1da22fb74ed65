// The algorithm step around the kernel (gather, feedback write-back, pan mix) for a full batch,
// and one channel's decimation step, per build. Items are voice frames for the step and host
// frames for the decimation.
#include "SIMD/BuildDispatch.h"
#include "SIMD/CpuFeatures.h"
#include "records/PartData.h"
#include "render/algorithm/AlgRenderer.h"
#include "render/algorithm/AlgStep.h"
#include "render/oversampling/DecimationStep.h"
#include "render/oversampling/OversamplingFilterCache.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <memory>
#include <random>

namespace {

// Owns the memory of one voice. `lanes` holds only pointers into the arrays beside it, so a filled
// voice must stay where it is while a batch refers to it.
struct BenchVoice
{
    alignas(32) float operators[6][32];
    alignas(32) float feedback[8] = {};
    alignas(32) float pan[8];
    Synth::AlgVoiceLanes lanes;
};

void AlgStep(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int algorithm = static_cast<int>(state.range(1));
    if (!Synth::CpuFeatures::get(0).canRun(level)) {
        state.SkipWithError("this processor does not run the level");
        return;
    }
    // The SSE build takes 4 voices, the two AVX builds 8.
    const int lanes = level == 1 ? 4 : 8;
    Synth::PartData part;
    const Synth::AlgRenderer renderer(part.operators, &part,
                                      Synth::AlgID{static_cast<std::int8_t>(algorithm), -1});
    // Eight voices are allocated at each level; at level 1 only the first four are filled and put
    // in the batch.
    auto pVoices = std::make_unique<BenchVoice[]>(8);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Synth::VoiceBatch batch{};
    for (int v = 0; v < lanes; ++v) {
        BenchVoice& voice = pVoices[v];
        // Each operator's 32 floats get three ranges: 0 to 7 up to 0.2, 8 to 15 a phase within one
        // turn in radians, 16 to 31 up to 0.3.
        for (auto& op : voice.operators)
            for (int i = 0; i < 32; ++i)
                op[i] = i < 8    ? 0.2f * unit(random)
                        : i < 16 ? 6.2831855f * unit(random)
                                 : 0.3f * unit(random);
        for (float& p : voice.pan)
            p = 2.0f * unit(random) - 1.0f;
        for (int n = 0; n < 6; ++n)
            voice.lanes.pOperator[n] = voice.operators[n];
        voice.lanes.pFeedback = voice.feedback;
        voice.lanes.pPan = voice.pan;
        batch.voices[v] = &voice.lanes;
    }
    batch.count = static_cast<std::int8_t>(lanes);
    const auto run = Synth::pickBuild(level, &Synth::AlgRenderer::runSSE, &Synth::AlgRenderer::runAVX,
                                      &Synth::AlgRenderer::runAVX2);
    const unsigned csr = _mm_getcsr();
    // Masks the floating-point exceptions and turns on flush-to-zero and denormals-are-zero, so
    // that denormals cannot slow the loop and distort the times.
    _mm_setcsr(0x1F80 | 0x8000 | 0x0040);
    alignas(32) float left[8];
    alignas(32) float right[8];
    for (auto _ : state) {
        (renderer.*run)(batch, left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    // The control register belongs to the thread, so the benchmarks that run after this one would
    // inherit the changed mode.
    _mm_setcsr(csr);
    // A call covers as many frames as voices: 4 x 4 = 16 items for SSE, 8 x 8 = 64 for AVX.
    state.SetItemsProcessed(state.iterations() * lanes * lanes);
}
BENCHMARK(AlgStep)->ArgsProduct({{1, 2, 3}, {0, 4, 31}});

void DecimationStep(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int factor = static_cast<int>(state.range(1));
    if (!Synth::CpuFeatures::get(0).canRun(level)) {
        state.SkipWithError("this processor does not run the level");
        return;
    }
    const int lanes = level == 1 ? 4 : 8;
    Synth::OversamplingFilterCache cache(0, 1, 2);
    // Done before the loop, so the filter's setup is not timed.
    cache.update(44100, factor, 2);
    // Room for the largest case: 8 host frames at factor 4 take 32 input samples.
    alignas(32) float input[32];
    alignas(32) float output[8];
    for (int i = 0; i < 32; ++i)
        input[i] = static_cast<float>(i % 7) * 0.1f;
    const auto decimate =
        Synth::pickBuild(level, &Synth::decimateStepSSE, &Synth::decimateStepAVX, &Synth::decimateStepAVX2);
    for (auto _ : state) {
        decimate(cache, output, input, 0);
        benchmark::DoNotOptimize(output);
    }
    // Counts output frames, not input samples, so the rates of different factors compare per host
    // frame.
    state.SetItemsProcessed(state.iterations() * lanes);
}
BENCHMARK(DecimationStep)->ArgsProduct({{1, 2, 3}, {2, 3, 4}});

}  // namespace
