// The fast maths of each build over a block of 1024 floats, against the run time's scalar
// functions on the same block. Items are floats.
#include "SIMD/CpuFeatures.h"
#include "SIMD/FastMathBlocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int s_blockSize = 1024;

// Evenly spaced values from `from` up to, but not including, `to`: for -10..10 the step is 20 /
// 1024, about 0.02, and the last value is about 9.98.
std::vector<float> inputs(float from, float to)
{
    std::vector<float> v(s_blockSize);
    for (int i = 0; i < s_blockSize; ++i)
        v[i] = from + (to - from) * static_cast<float>(i) / s_blockSize;
    return v;
}

// Times one function of the build chosen by the benchmark's argument; `op` is a pointer to the
// member that holds it.
void runBuild(benchmark::State& state, Synth::FastMathBlocks::BlockFn Synth::FastMathBlocks::*op, float from, float to)
{
    const int level = static_cast<int>(state.range(0));
    // Tested before any call into the build, since instructions the processor lacks would end the
    // whole program.
    if (!Synth::CpuFeatures::get(0).canRun(level)) {
        state.SkipWithError("this processor does not run the level");
        return;
    }
    const Synth::FastMathBlocks& maths = Synth::fastMathBlocks(level);
    const std::vector<float> in = inputs(from, to);
    std::vector<float> out(s_blockSize);
    for (auto _ : state) {
        (maths.*op)(in.data(), out.data(), s_blockSize);
        // These two make the results count as used, so the compiler cannot drop the work as dead.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counted in floats, as in the scalar runs, so that the rates compare directly.
    state.SetItemsProcessed(state.iterations() * s_blockSize);
    state.SetLabel(level == 1 ? "SSE" : level == 2 ? "AVX" : "AVX2+FMA");
}

// The function comes as a template parameter with its own type, so a lambda can be inlined into
// the loop.
template <class FnT>
void runScalar(benchmark::State& state, FnT fn, float from, float to)
{
    const std::vector<float> in = inputs(from, to);
    std::vector<float> out(s_blockSize);
    for (auto _ : state) {
        for (int i = 0; i < s_blockSize; ++i)
            out[i] = fn(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s_blockSize);
}

void FastSin(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::sin, -10.0f, 10.0f); }
void FastCos(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::cos, -10.0f, 10.0f); }
void FastExp2(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::exp2, -20.0f, 20.0f); }
void FastPow2Bits(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::pow2Bits, -20.0f, 20.0f); }
// The range starts above 0, where the logarithm is finite. With steps of about 0.98, nearly all
// inputs lie above 1.
void FastLog2(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::log2, 0.001f, 1000.0f); }
void FastLog2Bits(benchmark::State& state) { runBuild(state, &Synth::FastMathBlocks::log2Bits, 0.001f, 1000.0f); }

void StdSin(benchmark::State& state) { runScalar(state, [](float x) { return std::sin(x); }, -10.0f, 10.0f); }
void StdExp2(benchmark::State& state) { runScalar(state, [](float x) { return std::exp2(x); }, -20.0f, 20.0f); }
void StdLog2(benchmark::State& state) { runScalar(state, [](float x) { return std::log2(x); }, 0.001f, 1000.0f); }

}  // namespace

// Runs levels 1, 2 and 3 in turn; the scalar benchmarks below take no level.
BENCHMARK(FastSin)->DenseRange(1, 3);
BENCHMARK(FastCos)->DenseRange(1, 3);
BENCHMARK(FastExp2)->DenseRange(1, 3);
BENCHMARK(FastPow2Bits)->DenseRange(1, 3);
BENCHMARK(FastLog2)->DenseRange(1, 3);
BENCHMARK(FastLog2Bits)->DenseRange(1, 3);
BENCHMARK(StdSin);
BENCHMARK(StdExp2);
BENCHMARK(StdLog2);
