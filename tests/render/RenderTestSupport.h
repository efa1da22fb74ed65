#pragma once

#include "SIMD/CpuFeatures.h"
#include "records/PartData.h"
#include "render/algorithm/AlgKernels.h"
#include "render/algorithm/AlgRenderer.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cstring>
#include <memory>
#include <vector>

namespace RenderTest {

// The processor's float mode while rendering: flush-to-zero, denormals-are-zero, rounding to
// nearest and every exception masked, as the block driver sets it; the caller's mode comes back
// at the end of the scope.
class ScopedRenderFloatMode
{
public:
    ScopedRenderFloatMode() : _saved(_mm_getcsr()) { _mm_setcsr(0x1F80 | 0x8000 | 0x0040); }
    ~ScopedRenderFloatMode() { _mm_setcsr(_saved); }
    ScopedRenderFloatMode(const ScopedRenderFloatMode&) = delete;
    ScopedRenderFloatMode& operator=(const ScopedRenderFloatMode&) = delete;

private:
    unsigned _saved;
};

// A test that runs once per build in the render's float mode; a build the processor cannot run
// is skipped (the emulator run, without AVX, runs the SSE build only).
class LevelTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        _pMode = std::make_unique<ScopedRenderFloatMode>();
    }
    void TearDown() override { _pMode.reset(); }

    int level() const { return GetParam(); }
    int lanes() const { return GetParam() == 1 ? 4 : 8; }

private:
    std::unique_ptr<ScopedRenderFloatMode> _pMode;
};

inline const char* levelName(const testing::TestParamInfo<int>& info)
{
    return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
}

// One kernel call of any build, over plain arrays: the input as frames x operators x fields x
// lanes, the feedback memory as operators x lanes (carried from call to call), the output as
// frames x lanes.
class KernelCall
{
public:
    enum class Field
    {
        FeedbackAmount,
        Phase,
        Depth,
        Amplitude
    };

    explicit KernelCall(int level)
        : _level(level), _lanes(level == 1 ? 4 : 8), _input(_lanes * 6 * 4 * _lanes, 0.0f),
          _memory(6 * _lanes, 0.0f), _output(_lanes * _lanes, 0.0f)
    {}

    // The same inputs and memory for the other build of the same lane count.
    KernelCall forLevel(int level) const
    {
        KernelCall other = *this;
        other._level = level;
        EXPECT_EQ(other._lanes, level == 1 ? 4 : 8);
        return other;
    }

    int lanes() const { return _lanes; }
    int frames() const { return _lanes; }

    float& at(int frame, int op, Field field, int lane)
    {
        return _input[((frame * 6 + op) * 4 + static_cast<int>(field)) * _lanes + lane];
    }
    float& memory(int op, int lane) { return _memory[op * _lanes + lane]; }
    float output(int frame, int lane) const { return _output[frame * _lanes + lane]; }
    const std::vector<float>& outputs() const { return _output; }

    // Sets one field of an operator in every frame and lane.
    void fill(int op, Field field, float value)
    {
        for (int frame = 0; frame < frames(); ++frame)
            for (int lane = 0; lane < _lanes; ++lane)
                at(frame, op, field, lane) = value;
    }

    // The operators the kernel is told may feed back (every one unless set).
    void setFeedbackOperators(std::uint8_t operators) { _feedbackOperators = operators; }

    void run(const Synth::AlgRenderer& renderer, int algorithm)
    {
        if (_level == 1)
            runBuild<Synth::sse::AlgInputBlock, Synth::sse::FeedbackMemory>(
                [&](auto& in, auto& memory, float* pOut) {
                    const Synth::sse::AlgOutputBlock out =
                        Synth::s_algKernelsSSE[algorithm](renderer, in, memory, _feedbackOperators);
                    copyOut(&out.frames[0][0], pOut);
                });
        else
            runBuild<Synth::avx::AlgInputBlock, Synth::avx::FeedbackMemory>(
                [&](auto& in, auto& memory, float* pOut) {
                    auto pBlock = std::make_unique<Synth::avx::AlgOutputBlock>();
                    if (_level == 2)
                        Synth::s_algKernelsAVX[algorithm](renderer, *pBlock, in, memory, _feedbackOperators);
                    else
                        Synth::s_algKernelsAVX2[algorithm](renderer, *pBlock, in, memory, _feedbackOperators);
                    copyOut(&pBlock->frames[0][0], pOut);
                });
    }

private:
    void copyOut(const float* pFrom, float* pTo) const
    {
        std::memcpy(pTo, pFrom, sizeof(float) * _lanes * _lanes);
    }

    // The blocks live on the heap, aligned by their own alignment.
    template <class InputT, class MemoryT, class CallT> void runBuild(CallT call)
    {
        auto pIn = std::make_unique<InputT>();
        auto pMemory = std::make_unique<MemoryT>();
        static_assert(sizeof(InputT) % sizeof(float) == 0 && sizeof(MemoryT) % sizeof(float) == 0);
        std::memcpy(pIn.get(), _input.data(), sizeof(InputT));
        std::memcpy(pMemory.get(), _memory.data(), sizeof(MemoryT));
        call(*pIn, *pMemory, _output.data());
        std::memcpy(_memory.data(), pMemory.get(), sizeof(MemoryT));
    }

    int _level;
    int _lanes;
    std::uint8_t _feedbackOperators = Synth::s_allFeedback;
    std::vector<float> _input;
    std::vector<float> _memory;
    std::vector<float> _output;
};

// A part's records with a renderer bound to them.
struct PartFixture
{
    Synth::PartData part;
    Synth::AlgRenderer renderer{part.operators, &part, Synth::AlgID{38, -1}};
};

}  // namespace RenderTest
