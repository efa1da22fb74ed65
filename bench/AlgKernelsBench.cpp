// One algorithm kernel call per iteration, for every algorithm and build, at full bit depth and
// with the phase reduction of 8 bits. Items are voice-lane frames (lanes x frames of one call), so
// the rate shows the cost per voice-lane per frame; divide by 6 for the cost per operator-sample.
#include "SIMD/CpuFeatures.h"
#include "records/PartData.h"
#include "render/algorithm/AlgKernels.h"
#include "render/algorithm/AlgRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Every operator sounds with some feedback, as in a busy patch; the inputs stay the same from call
// to call, the feedback memories carry on.
template <class InputT> std::unique_ptr<InputT> busyInput()
{
    auto pInput = std::make_unique<InputT>();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto& frame : pInput->frames)
        for (auto& op : frame)
            for (int lane = 0; lane < InputT::s_laneCount; ++lane) {
                op.feedbackAmount[lane] = 0.2f * unit(random);
                op.phase[lane] = 6.2831855f * unit(random);
                op.depth[lane] = unit(random);
                op.amplitude[lane] = 0.3f * unit(random);
            }
    return pInput;
}

void AlgKernel(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int algorithm = static_cast<int>(state.range(1));
    const int bits = static_cast<int>(state.range(2));
    if (!Synth::CpuFeatures::get(0).canRun(level)) {
        state.SkipWithError("this processor does not run the level");
        return;
    }
    Synth::PartData part;
    part.outputBitDepth = static_cast<std::uint8_t>(bits);
    for (int op = 0; op < 6; ++op)
        part.operators[op].fbInOp = static_cast<std::uint8_t>(op);
    const Synth::AlgRenderer renderer(part.operators, &part,
                                      Synth::AlgID{static_cast<std::int8_t>(algorithm), -1});
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(0x1F80 | 0x8000 | 0x0040);
    int lanes = 4;
    if (level == 1) {
        const auto pInput = busyInput<Synth::sse::AlgInputBlock>();
        auto pMemory = std::make_unique<Synth::sse::FeedbackMemory>();
        for (auto _ : state) {
            Synth::sse::AlgOutputBlock out =
                renderer.getKernelSSE()(renderer, *pInput, *pMemory, Synth::s_allFeedback);
            benchmark::DoNotOptimize(out);
        }
    } else {
        lanes = 8;
        const auto pInput = busyInput<Synth::avx::AlgInputBlock>();
        auto pMemory = std::make_unique<Synth::avx::FeedbackMemory>();
        auto pOut = std::make_unique<Synth::avx::AlgOutputBlock>();
        Synth::AlgKernelAVX* pKernel = level == 2 ? renderer.getKernelAVX() : renderer.getKernelAVX2();
        for (auto _ : state) {
            benchmark::DoNotOptimize(&pKernel(renderer, *pOut, *pInput, *pMemory, Synth::s_allFeedback));
            benchmark::ClobberMemory();
        }
    }
    _mm_setcsr(csr);
    state.SetItemsProcessed(state.iterations() * lanes * lanes);
    state.SetLabel(std::string(level == 1   ? "SSE "
                               : level == 2 ? "AVX "
                                            : "AVX2+FMA ") +
                   renderer.getAlgorithm().getName() + (bits < 24 ? " 8-bit" : ""));
}

void allKernels(benchmark::internal::Benchmark* pBench)
{
    for (int bits : {24, 8})
        for (int level = 1; level <= 3; ++level)
            for (int algorithm = 0; algorithm < Synth::AlgTopology::s_algorithmCount; ++algorithm)
                pBench->Args({level, algorithm, bits});
}

}  // namespace

BENCHMARK(AlgKernel)->Apply(allKernels);
